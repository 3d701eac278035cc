// The briefing page as undoable steps.

#include "editor/Editor.h"

#include "core/document/moodboard/BriefingPage.h"
#include "core/model/Briefing.h"

namespace pelto {

std::optional<NodeID> Editor::briefingPage() const {
    return pelto::briefingPage(document_);
}

void Editor::openBriefing() {
    if (const std::optional<NodeID> page = briefingPage()) {
        setCurrentPage(*page);
        return;
    }
    const std::int64_t refused = refusals_;
    std::optional<NodeID> made;
    quietEdit([&](Document& d) { made = ensureBriefingPage(d); });
    (void)commit("Add briefing page", false);
    if (refusals_ != refused || !made || !document_.contains(*made))
        return;
    setCurrentPage(*made);
    clearSelection();
}

void Editor::makeBriefingPage(NodeID page) {
    if (briefingPage())
        return;
    const Node* n = document_.find(page);
    if (!n || n->kind != NodeKind::page)
        return;
    update("Use as briefing page", std::vector<NodeID>{page},
           [](Node& node) { node.briefing = Cow<Briefing>(Briefing{}); });
}

void Editor::removeBriefing(NodeID id) {
    const Node* n = document_.find(id);
    if (!n || !n->briefing)
        return;
    update("Remove briefing", std::vector<NodeID>{id}, [](Node& node) { node.briefing.reset(); });
}

void Editor::editBriefing(const std::string& name, bool live, const std::function<void(Briefing&)>& body) {
    const std::optional<NodeID> page = briefingPage();
    if (!page)
        return;
    updateLive(std::vector<NodeID>{*page}, [&](Node& node) {
        if (!node.briefing)
            return;
        Briefing copy = **node.briefing;
        body(copy);
        if (!live)
            copy.version += 1;
        node.briefing = Cow<Briefing>(std::move(copy));
    });
    if (!live)
        (void)commit(name, false);
}

} // namespace pelto
