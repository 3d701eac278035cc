// The document tools: get_basic_info (an overview of one document) and documents (list, open, create,
// switch).

#include "mcp/MCPHost.h"
#include "mcp/NodeDescription.h"
#include "mcp/ToolBodies.h"

#include "core/document/file/DocumentFile.h"

#include <QDir>
#include <QFileInfo>

namespace pelto::ToolBodies {

namespace {

constexpr std::size_t maxTopLevel = 200;

Json rect(const Rect& r) {
    using NodeDescription::rounded;
    return {{"x", rounded(r.minX())},
            {"y", rounded(r.minY())},
            {"width", rounded(r.width())},
            {"height", rounded(r.height())}};
}

} // namespace

Json basicInfo(Editor& editor) {
    const Document doc = editor.document();
    const NodeID current = editor.currentPage();
    const Node* page = doc.find(current);
    Json out;
    out["document"] = {{"name", doc.name},
                       {"file", editor.filePath() ? Json(*editor.filePath()) : Json(nullptr)},
                       {"unsavedChanges", editor.hasUnsavedChanges()}};
    out["currentPage"] = {{"id", idText(current)},
                          {"name", page ? page->name : std::string()},
                          {"background", page ? hexString(page->background) : std::string()}};
    Json pages = Json::array();
    std::optional<NodeID> briefing;
    for (NodeID id : doc.pages()) {
        const Node* n = doc.find(id);
        Json row = {{"id", idText(id)}, {"name", n ? n->name : std::string()}};
        if (n && n->briefing) {
            row["briefing"] = true;
            if (!briefing)
                briefing = id;
        }
        pages.push_back(std::move(row));
    }
    out["pages"] = std::move(pages);
    Json top = Json::array();
    std::vector<NodeID> children = page ? std::vector<NodeID>(*page->children) : std::vector<NodeID>{};
    for (std::size_t i = children.size(); i > 0 && top.size() < maxTopLevel; --i)
        top.push_back(NodeDescription::summary(doc, children[i - 1]));
    out["topLevelLayers"] = std::move(top);
    Json selection = Json::array();
    for (NodeID id : editor.selection())
        selection.push_back(NodeDescription::summary(doc, id));
    out["selection"] = std::move(selection);
    out["variables"] = doc.variables->size();
    out["styles"] = doc.styles->size();
    if (children.size() > maxTopLevel)
        out["note"] = "Only the first 200 top-level layers are listed.";
    if (briefing)
        out["briefing"] = {{"pageId", idText(*briefing)},
                           {"version", (*doc.find(*briefing)->briefing)->version},
                           {"note", "This document has a brief: call get_briefing before designing."}};
    if (!children.empty()) {
        const Rect bounds = doc.absoluteBounds(std::span<const NodeID>(children));
        if (!bounds.isNull())
            out["contentBounds"] = rect(bounds);
    }
    return out;
}

ToolResult getBasicInfo(MCPHost* host, Editor& editor, const Args&) {
    Json out = basicInfo(editor);
    if (host) {
        out["document"] = host->describeDocument(&editor);
        Json open = Json::array();
        for (Editor* e : host->documents())
            open.push_back(host->describeDocument(e));
        out["openDocuments"] = std::move(open);
    }
    return ToolResult::json(out);
}

ToolResult documents(MCPHost& host, const Args& args) {
    Editor* target = nullptr;
    if (auto open = args.string("open")) {
        std::string path = *open;
        if (!path.empty() && path.front() == '~')
            path = QDir::homePath().toStdString() + path.substr(1);
        path = QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
        const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
        if (suffix != QLatin1String("pelt") && suffix != QLatin1String("pelto"))
            throw ToolError("open: only .pelt files");
        if (!QFileInfo::exists(QString::fromStdString(path)))
            throw ToolError("open: no file at " + path);
        Editor* opened = host.openDocument ? host.openDocument(path) : nullptr;
        if (!opened)
            throw ToolError("open: Pelto could not open " + path);
        target = opened;
    }
    if (auto create = args.string("create")) {
        Editor* made = host.newDocument ? host.newDocument() : nullptr;
        if (!made)
            throw ToolError("create: Pelto could not create a document");
        if (!create->empty())
            made->perform("Rename document", [name = *create](Document& d) { d.name = name; });
        target = made;
    }
    if (auto switchTo = args.string("switchTo")) {
        Editor* found = host.findDocument(*switchTo);
        if (!found)
            throw ToolError("switchTo: no open document \"" + *switchTo + "\"");
        if (host.showDocument)
            host.showDocument(found);
        target = found;
    }
    Json out;
    Json open = Json::array();
    for (Editor* e : host.documents())
        open.push_back(host.describeDocument(e));
    out["openDocuments"] = std::move(open);
    if (target)
        out["document"] = host.describeDocument(target);
    return ToolResult::json(out);
}

} // namespace pelto::ToolBodies
