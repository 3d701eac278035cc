#include "core/document/moodboard/BriefingPage.h"

#include "core/document/moodboard/MoodboardOperations.h"
#include "core/model/Briefing.h"
#include "core/model/MoodboardService.h"

namespace pelto {

std::optional<NodeID> briefingPage(const Document& doc) {
    for (NodeID page : doc.pages())
        if (const Node* n = doc.find(page); n && n->briefing)
            return page;
    return std::nullopt;
}

NodeID ensureBriefingPage(Document& doc) {
    if (const std::optional<NodeID> existing = briefingPage(doc))
        return *existing;
    const NodeID page = doc.addPage("Briefing");
    doc.mutate(page, [](Node& n) { n.briefing = Cow<Briefing>(Briefing()); });
    std::vector<NodeID> order{page};
    for (NodeID other : doc.pages())
        if (other != page)
            order.push_back(other);
    doc.setPages(std::move(order));
    return page;
}

std::vector<std::string> briefingSourceLines(const Document& doc) {
    std::vector<std::string> lines;
    const std::optional<NodeID> page = briefingPage(doc);
    if (!page)
        return lines;
    for (NodeID frame : moodboardFrames(doc, *page)) {
        const Node* n = doc.find(frame);
        if (!n || !n->moodboard)
            continue;
        const MoodboardSource& source = **n->moodboard;
        std::string line(displayName(source.link.service));
        line += " \u201C";
        line += source.title.empty() ? source.link.board : source.title;
        line += "\u201D (";
        line += std::to_string(moodboardItems(doc, frame).size());
        line += " images, layer ";
        line += std::to_string(frame.raw);
        line += ")";
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace pelto
