// The layer reading tools: get_selection, get_tree, get_node, find_nodes, select_nodes, get_pages.
// Each describes one copy of the document taken when it starts.

#include "mcp/AsciiText.h"
#include "mcp/MCPHost.h"
#include "mcp/MCPToolbox.h"
#include "mcp/NodeDescription.h"
#include "mcp/ToolBodies.h"

#include "core/coding/Utf16.h"
#include "core/document/file/NodeJsonObject.h"
#include "core/model/UnicodeText.h"

#include <algorithm>

namespace pelto::ToolBodies {

namespace {

constexpr std::int64_t treeBudget = 1500;
constexpr std::int64_t defaultDepth = 3;
constexpr std::int64_t maxDepth = 12;
constexpr std::int64_t defaultLimit = 100;
constexpr std::int64_t maxLimit = 1000;

std::optional<std::string> loweredArg(const Args& args, const char* key) {
    auto v = args.string(key);
    return v ? std::optional<std::string>(asciiLower(*v)) : std::nullopt;
}

} // namespace

ToolResult getSelection(Editor& editor, const Args&) {
    const Document doc = editor.document();
    Json list = Json::array();
    for (NodeID id : editor.selection())
        list.push_back(NodeDescription::detail(doc, id));
    return ToolResult::json({{"selection", std::move(list)}});
}

ToolResult getTree(Editor& editor, const Args& args) {
    const Document doc = editor.document();
    const NodeID root = args.nodeID("id").value_or(editor.currentPage());
    (void)requireNode(doc, root);
    const std::int64_t depth =
        std::clamp<std::int64_t>(args.integer("depth").value_or(defaultDepth), 0, maxDepth);
    std::int64_t budget = treeBudget;
    Json tree = NodeDescription::tree(doc, root, int(depth), budget, true);
    if (budget <= 0)
        tree["note"] = "Output capped at 1500 layers; ask for a subtree.";
    return ToolResult::json(tree);
}

ToolResult getNode(Editor& editor, const Args& args) {
    const std::vector<NodeID> ids = args.nodeIDs("ids");
    if (ids.empty())
        throw ToolError("ids: give at least one id");
    const Document doc = editor.document();
    Json list = Json::array();
    const bool raw = args.boolean("raw").value_or(false);
    for (NodeID id : ids) {
        if (!raw) {
            list.push_back(NodeDescription::detail(doc, id));
            continue;
        }
        const Node& n = requireNode(doc, id);
        try {
            list.push_back(jsonObject(n));
        } catch (const std::exception& e) {
            throw ToolError("Node " + idText(id) + " could not be written: " + e.what());
        }
    }
    return ToolResult::json({{"nodes", std::move(list)}});
}

ToolResult findNodes(Editor& editor, const Args& args) {
    const Document doc = editor.document();
    std::vector<NodeID> roots;
    if (auto within = args.string("within"); within && asciiLower(*within) == "all")
        roots = doc.pages();
    else
        roots.push_back(args.nodeID("within").value_or(editor.currentPage()));
    const std::optional<std::string> name = loweredArg(args, "name");
    const std::optional<std::string> type = loweredArg(args, "type");
    const std::optional<std::string> text = loweredArg(args, "text");
    const std::int64_t limit =
        std::clamp<std::int64_t>(args.integer("limit").value_or(defaultLimit), 1, maxLimit);

    Json found = Json::array();
    for (NodeID root : roots) {
        if (!doc.contains(root))
            continue;
        for (NodeID id : doc.descendants(root)) {
            const Node* n = doc.find(id);
            if (!n)
                continue;
            if (name && asciiLower(n->name).find(*name) == std::string::npos)
                continue;
            if (type && asciiLower(toString(n->kind)) != *type)
                continue;
            if (text &&
                (!n->text || asciiLower(toUtf8((*n->text)->characters)).find(*text) == std::string::npos))
                continue;
            Json row = NodeDescription::summary(doc, id);
            if (n->parent)
                row["parentId"] = idText(*n->parent);
            found.push_back(std::move(row));
            if (std::int64_t(found.size()) >= limit)
                return ToolResult::json({{"count", found.size()}, {"nodes", std::move(found)}});
        }
    }
    return ToolResult::json({{"count", found.size()}, {"nodes", std::move(found)}});
}

ToolResult selectNodes(MCPHost* host, Editor& editor, const Args& args) {
    if (host && host->activeDocument() != &editor && host->showDocument)
        host->showDocument(&editor);
    const std::vector<NodeID> given = args.nodeIDs("ids");
    const Document doc = editor.document();
    std::vector<NodeID> ids;
    for (NodeID id : given)
        if (doc.contains(id))
            ids.push_back(id);
    if (!ids.empty()) {
        if (auto page = doc.page(ids.front()); page && *page != editor.currentPage())
            editor.setCurrentPage(*page);
        std::erase_if(ids, [&](NodeID id) { return doc.page(id) != editor.currentPage(); });
    }
    editor.select(ids);
    if (args.boolean("zoom").value_or(true) && !ids.empty())
        editor.zoomToSelection();
    Json selected = Json::array();
    for (NodeID id : ids)
        selected.push_back(idText(id));
    return ToolResult::json({{"selected", std::move(selected)}});
}

ToolResult getPages(Editor& editor, const Args& args) {
    // The page to show is checked before a page is added: a call that fails must not leave a new page.
    std::optional<NodeID> switchTo;
    if (const Json* raw = args["switchTo"]) {
        switchTo = args.nodeID("switchTo");
        const Node* n = editor.document().find(*switchTo);
        if (!n || n->kind != NodeKind::page)
            throw ToolError((raw->is_string() ? raw->get<std::string>() : idText(*switchTo)) +
                            " is not a page");
    }
    if (auto create = args.string("create")) {
        NodeID added;
        MCPToolbox::transaction(editor, "Add page", [&](Document& d) { added = d.addPage(*create); });
        editor.setCurrentPage(added);
    }
    if (switchTo)
        editor.setCurrentPage(*switchTo);
    const Document doc = editor.document();
    Json pages = Json::array();
    for (NodeID page : doc.pages()) {
        const Node* n = doc.find(page);
        pages.push_back({{"id", idText(page)},
                         {"name", n ? n->name : std::string()},
                         {"layers", n ? n->children->size() : 0}});
    }
    return ToolResult::json({{"currentPage", idText(editor.currentPage())}, {"pages", std::move(pages)}});
}

} // namespace pelto::ToolBodies
