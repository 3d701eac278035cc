#include "ui/toolbar/ToolbarModel.h"

#include "editor/Editor.h"

#include <algorithm>
#include <array>

namespace pelto {
namespace ToolInfo {
namespace {

const std::array<Row, 16>& table() {
    static const std::array<Row, 16> rows{{
        {Tool::move, QStringLiteral("Move"), QStringLiteral("cursor-2"), QStringLiteral("V")},
        {Tool::scale, QStringLiteral("Scale"), QStringLiteral("expand-45"), QStringLiteral("K")},
        {Tool::hand, QStringLiteral("Hand tool"), QStringLiteral("hand-5-finger"), QStringLiteral("H")},
        {Tool::frame, QStringLiteral("Frame"), QStringLiteral("hashtag"), QStringLiteral("F")},
        {Tool::section, QStringLiteral("Section"), QStringLiteral("layout-top"), QStringLiteral("⇧S")},
        {Tool::slice, QStringLiteral("Slice"), QStringLiteral("slice"), QStringLiteral("S")},
        {Tool::rectangle, QStringLiteral("Rectangle"), QStringLiteral("square-placeholder"),
         QStringLiteral("R")},
        {Tool::line, QStringLiteral("Line"), QStringLiteral("line.diagonal"), QStringLiteral("L")},
        {Tool::arrow, QStringLiteral("Arrow"), QStringLiteral("arrow-up-right"), QStringLiteral("⇧L")},
        {Tool::ellipse, QStringLiteral("Ellipse"), QStringLiteral("circle-placeholder-on"),
         QStringLiteral("O")},
        {Tool::polygon, QStringLiteral("Polygon"), QStringLiteral("triangle"), QString()},
        {Tool::star, QStringLiteral("Star"), QStringLiteral("star"), QString()},
        {Tool::pen, QStringLiteral("Pen"), QStringLiteral("bezier-pointer"), QStringLiteral("P")},
        {Tool::pencil, QStringLiteral("Pencil"), QStringLiteral("pencil"), QStringLiteral("⇧P")},
        {Tool::text, QStringLiteral("Text"), QStringLiteral("text-2"), QStringLiteral("T")},
        {Tool::comment, QStringLiteral("Comment"), QStringLiteral("bubble-2"), QStringLiteral("C")},
    }};
    return rows;
}

} // namespace

const Row& info(Tool tool) {
    return table()[static_cast<std::size_t>(tool)];
}

const std::vector<std::vector<Tool>>& groups() {
    static const std::vector<std::vector<Tool>> all{
        {Tool::move, Tool::hand, Tool::scale},
        {Tool::frame, Tool::section, Tool::slice},
        {Tool::rectangle, Tool::line, Tool::arrow, Tool::ellipse, Tool::polygon, Tool::star},
        {Tool::pen, Tool::pencil},
        {Tool::text},
        {Tool::comment},
    };
    return all;
}

QString tooltip(const Row& row) {
    return row.shortcut.isEmpty() ? row.title : row.title + QStringLiteral("  ") + row.shortcut;
}

} // namespace ToolInfo

ToolbarSnapshot ToolbarSnapshot::make(const Editor& editor) {
    ToolbarSnapshot s;
    s.tool = editor.tool();
    s.zoom = editor.zoomPercent();
    s.canUndo = editor.canUndo();
    s.canRedo = editor.canRedo();
    s.undoName = QString::fromStdString(editor.undoName().value_or(std::string()));
    s.redoName = QString::fromStdString(editor.redoName().value_or(std::string()));
    const std::vector<NodeID>& selection = editor.selection();
    s.selectionCount = static_cast<int>(selection.size());
    if (!selection.empty()) {
        bool noForeign = true;
        bool noTextOrSlice = true;
        bool allMasks = true;
        bool allComponents = true;
        const Document& document = editor.document();
        const std::size_t scanned = std::min(selection.size(), scanLimit);
        for (std::size_t i = 0; i < scanned; ++i) {
            const std::optional<Node> node = document.node(selection[i]);
            if (!node)
                continue;
            if (node->sourceID && node->kind != NodeKind::instance)
                noForeign = false;
            if (node->kind == NodeKind::text || node->kind == NodeKind::slice)
                noTextOrSlice = false;
            if (!node->isMask)
                allMasks = false;
            if (node->kind != NodeKind::component)
                allComponents = false;
        }
        s.canComponent = noForeign;
        s.canBoolean = noForeign && noTextOrSlice;
        s.isMask = allMasks;
        s.allComponents = allComponents && selection.size() > 1;
    }
    s.pixelGrid = editor.showPixelGrid();
    s.rulers = editor.showRulers();
    s.layoutGrids = editor.showLayoutGrids();
    s.outline = editor.outlineMode();
    s.snapPixel = editor.snapToPixelGrid();
    s.snapObjects = editor.snapToObjects();
    s.vectorEditing = editor.vectorEditNode().has_value();
    s.vectorTool = editor.vectorTool();
    s.canEdit = editor.canEdit();
    return s;
}

} // namespace pelto
