// get_briefing and set_briefing.

#include "mcp/BriefingTools.h"

#include "mcp/AsciiText.h"
#include "mcp/MCPToolbox.h"
#include "mcp/NodeDescription.h"
#include "mcp/ToolBodies.h"

#include "core/document/moodboard/BriefingPage.h"
#include "core/document/moodboard/MoodboardOperations.h"
#include "core/model/MoodboardService.h"
#include "editor/Editor.h"

#include <algorithm>
#include <cmath>

namespace pelto::ToolBodies {

namespace {

Json nonEmpty(const std::vector<std::string>& texts) {
    Json out = Json::array();
    for (const std::string& t : texts)
        if (!t.empty())
            out.push_back(t);
    return out;
}

Json sources(const Document& doc, NodeID page) {
    Json out = Json::array();
    for (NodeID frame : moodboardFrames(doc, page)) {
        const Node* n = doc.find(frame);
        if (!n || !n->moodboard)
            continue;
        const MoodboardSource& source = **n->moodboard;
        out.push_back({{"id", idText(frame)},
                       {"service", std::string(displayName(source.link.service))},
                       {"title", source.title.empty() ? source.link.board : source.title},
                       {"link", source.link.pageURL()},
                       {"images", moodboardItems(doc, frame).size()}});
    }
    return out;
}

/// A list argument: its non-empty texts in order; nothing when the key is not a list.
std::optional<std::vector<std::string>> texts(const Args& args, const std::string& key) {
    const Json* list = args.array(key);
    if (!list)
        return std::nullopt;
    std::vector<std::string> out;
    for (const Json& element : *list)
        if (element.is_string() && !element.get_ref<const std::string&>().empty())
            out.push_back(element.get<std::string>());
    return out;
}

void applyFeel(Briefing& brief, const Json& feel) {
    for (auto it = feel.begin(); it != feel.end(); ++it) {
        const std::string& key = it.key();
        const std::optional<double> number = it->is_boolean() ? std::nullopt : JSONValue::number(*it);
        if (!number)
            throw ToolError("feel." + key + ": give a number 0\u20261");
        const std::string wanted = asciiLower(key);
        auto axis = std::find_if(brief.feel.begin(), brief.feel.end(), [&](const BriefingFeel& f) {
            return f.id == wanted || f.low == wanted || f.high == wanted;
        });
        if (axis == brief.feel.end()) {
            std::string known;
            for (const BriefingFeel& f : brief.feel)
                known += (known.empty() ? "" : ", ") + f.id;
            throw ToolError("feel." + key + ": unknown axis; use one of " + known);
        }
        const double value = std::clamp(*number, 0.0, 1.0);
        // A key that names the low pole leans towards it: {"warm": 0.8} is clearly warm. The mirrored
        // value is kept to millionths, so 1 - 0.8 is stored as 0.2 and not as 0.19999999999999996, which
        // would read as "very warm".
        axis->value = axis->id != wanted && axis->low == wanted ? std::round((1 - value) * 1e6) / 1e6 : value;
    }
}

} // namespace

Json briefingInfo(const Document& doc) {
    const std::optional<NodeID> page = briefingPage(doc);
    const Node* n = page ? doc.find(*page) : nullptr;
    if (!n || !n->briefing)
        return {{"briefing", nullptr},
                {"note",
                 "This document has no briefing page. The user can add one with + \u203A Briefing page "
                 "in the Pages list; set_briefing creates one too."}};
    const Briefing& brief = **n->briefing;
    Json feel = Json::array();
    for (const BriefingFeel& f : brief.feel)
        feel.push_back({{"id", f.id},
                        {"low", f.low},
                        {"high", f.high},
                        {"value", NodeDescription::rounded(f.value)},
                        {"leaning", f.leaning().value_or("no preference")}});
    Json found = sources(doc, *page);
    const bool anySource = !found.empty();
    return {{"page", {{"id", idText(*page)}, {"name", n->name}}},
            {"version", brief.version},
            {"goal", brief.goal},
            {"audience", brief.audience},
            {"success", brief.success},
            {"feel", std::move(feel)},
            {"musts", nonEmpty(brief.musts)},
            {"mustNots", nonEmpty(brief.mustNots)},
            {"sources", std::move(found)},
            {"summary", brief.summary(briefingSourceLines(doc))},
            {"next", anySource
                         ? "Look at every source with get_screenshot (its id) to take its colours, type and "
                           "mood, then design on another page than the briefing page."
                         : "Design on another page than the briefing page."}};
}

ToolResult setBriefing(Editor& editor, const Args& args) {
    const Json* feelArg = args.object("feel");
    const Json feel = feelArg ? *feelArg : Json::object();
    MCPToolbox::transaction(editor, "Briefing", [&](Document& doc) {
        const NodeID page = ensureBriefingPage(doc);
        const Node* n = doc.find(page);
        if (!n || !n->briefing)
            throw ToolError("Could not create the briefing page");
        Briefing brief = **n->briefing;
        static constexpr std::pair<const char*, std::string Briefing::*> fields[] = {
            {"goal", &Briefing::goal}, {"audience", &Briefing::audience}, {"success", &Briefing::success}};
        for (const auto& [key, field] : fields)
            if (auto text = args.string(key))
                brief.*field = *text;
        if (auto list = texts(args, "musts"))
            brief.musts = std::move(*list);
        if (auto list = texts(args, "mustNots"))
            brief.mustNots = std::move(*list);
        applyFeel(brief, feel);
        brief.version += 1;
        doc.mutate(page, [&](Node& node) { node.briefing = Cow<Briefing>(std::move(brief)); });
    });
    return ToolResult::json(briefingInfo(editor.document()));
}

std::vector<MCPTool> briefingTools() {
    std::vector<MCPTool> t;
    t.push_back(record(
        "get_briefing", "Briefing",
        "The document's brief from its briefing page: goal, audience, what success means, feel (positions "
        "between poles such as warm\u2026cool), musts, must-nots and the moodboards on the page (sources). "
        "Read it before designing and stay true to it; look at each source with get_screenshot. \"summary\" "
        "is the brief in plain language. Without a briefing page the result says so.",
        {{"type", "object"}, {"properties", Json::object()}}, true));
    t.back().run = [](Editor& e, const Args&) { return ToolResult::json(briefingInfo(e.document())); };

    t.push_back(record(
        "set_briefing", "Write the briefing",
        "Fills in or changes the brief (adds the briefing page at the top of the page list if there is "
        "none). "
        "Only the given fields change; musts and mustNots replace the lists. feel: {\"temperature\": 0.2} "
        "with "
        "0 = the low pole, 1 = the high pole, 0.5 = no preference; keys are the axis ids (temperature: "
        "warm\u2026cool, energy: calm\u2026loud, era: classic\u2026modern, tone: playful\u2026strict), or a "
        "pole "
        "name with how strongly to lean to it (\"warm\": 0.8 = clearly warm).",
        {{"type", "object"},
         {"properties",
          {{"goal", prop("string", "What is being designed")},
           {"audience", prop("string", "Who it is for")},
           {"success", prop("string", "How we know it works")},
           {"musts", MCPToolbox::ids("Points the design must meet (replaces the list)")},
           {"mustNots", MCPToolbox::ids("Things the design must avoid (replaces the list)")},
           {"feel",
            {{"type", "object"},
             {"description", "Axis id \u2192 0\u20261"},
             {"additionalProperties", {{"type", "number"}}}}}}}},
        false));
    t.back().run = setBriefing;
    return t;
}

} // namespace pelto::ToolBodies
