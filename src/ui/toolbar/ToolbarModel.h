#pragma once

// What the toolbar, its flyouts and its actions menu read: the fixed table of canvas tools with their
// titles, icons and key hints, the six tool groups the bar shows, and `ToolbarSnapshot`, one small
// comparable value folded from the editor so the bar redraws only when something it shows changed.
//
//     const ToolbarSnapshot now = ToolbarSnapshot::make(editor);
//     button->setToolTip(ToolInfo::tooltip(ToolInfo::info(now.tool)));

#include "editor/VectorTool.h"
#include "editor/Viewport.h"

#include <QString>

#include <vector>

namespace pelto {

class Editor;

namespace ToolInfo {

/// One row of the tool table. `shortcut` is a display text only; the table binds no keys.
struct Row {
    Tool tool = Tool::move;
    QString title;
    QString symbol;
    QString shortcut;
    friend bool operator==(const Row&, const Row&) = default;
    /// The tool's raw name ("move", "rectangle").
    [[nodiscard]] std::string_view id() const { return rawValue(tool); }
};

/// The row of `tool`; defined for every tool.
[[nodiscard]] const Row& info(Tool tool);
/// The groups the toolbar shows left to right, each in its flyout's order.
[[nodiscard]] const std::vector<std::vector<Tool>>& groups();
/// The title, two spaces and the shortcut; the title alone when the tool has no shortcut.
[[nodiscard]] QString tooltip(const Row& row);

} // namespace ToolInfo

struct ToolbarSnapshot {
    /// The most selected layers the selection flags look at, however many are selected.
    static constexpr std::size_t scanLimit = 256;

    Tool tool = Tool::move;
    int zoom = 100;
    bool canUndo = false;
    bool canRedo = false;
    QString undoName;
    QString redoName;
    int selectionCount = 0;
    bool canComponent = false;
    bool canBoolean = false;
    bool isMask = false;
    bool allComponents = false;
    bool pixelGrid = false;
    bool rulers = false;
    bool layoutGrids = false;
    bool outline = false;
    bool snapPixel = false;
    bool snapObjects = false;
    bool vectorEditing = false;
    VectorTool vectorTool = VectorTool::move;
    bool canEdit = true;

    friend bool operator==(const ToolbarSnapshot&, const ToolbarSnapshot&) = default;

    /// Reads `editor` now; no side effects.
    [[nodiscard]] static ToolbarSnapshot make(const Editor& editor);
};

} // namespace pelto
