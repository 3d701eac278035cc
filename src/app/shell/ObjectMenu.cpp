// The "Object" menu: the structural commands on the selected layers. Every row runs one editing
// command of src/commands, which makes it one undo step; the enabling tests below read the selection
// of the front tab's editor each time the menu opens or a shortcut matches.

#include "app/shell/DocumentMenus.h"
#include "app/shell/MenuRows.h"

#include "app/windows/EditorWindowController.h"
#include "commands/Align.h"
#include "commands/AutoLayoutInference.h"
#include "commands/ComponentCommands.h"
#include "commands/Grouping.h"
#include "commands/Nudge.h"
#include "commands/Order.h"
#include "commands/Removal.h"
#include "commands/Setters.h"
#include "commands/StyleCommands.h"
#include "commands/VectorOps.h"
#include "commands/ViewCommands.h"
#include "core/document/styles/Styles.h"
#include "core/model/BooleanOp.h"
#include "editor/Editor.h"

#include <algorithm>

namespace pelto {
namespace objectmenu {

using menurows::editorCmd;

using Tab = EditorWindowController;

// ---- Enabling tests of this menu

bool canUngroup(Tab& c) {
    return commands::canUngroup(c.editor());
}

/// Something is selected and no selected top-level layer lies inside an instance: masking regroups
/// the layers, which an instance's contents do not allow, and it takes all of them or none.
bool canMask(Tab& c) {
    const Editor& editor = c.editor();
    if (!commands::hasSelection(editor))
        return false;
    const std::vector<NodeID> top = editor.topLevelSelection();
    return commands::structurallyEditable(editor.document(), top).size() == top.size();
}

bool isMask(Tab& c) {
    const std::vector<Node> nodes = c.editor().selectedNodes();
    return !nodes.empty() && std::all_of(nodes.begin(), nodes.end(), [](const Node& n) { return n.isMask; });
}

template <class Test> bool anySelected(Tab& c, Test test) {
    const std::vector<Node> nodes = c.editor().selectedNodes();
    return std::any_of(nodes.begin(), nodes.end(), test);
}

bool hasRemovableAutoLayout(Tab& c) {
    return anySelected(c, [](const Node& n) { return n.isAutoLayout(); });
}

bool hasAnyAutoLayout(Tab& c) {
    return commands::selectionHasAutoLayout(c.editor());
}

bool hasComponent(Tab& c) {
    return anySelected(c, [](const Node& n) { return n.kind == NodeKind::component; });
}

bool hasInstance(Tab& c) {
    return commands::selectionHasInstance(c.editor());
}

bool hasVisibleStroke(Tab& c) {
    return anySelected(c, [](const Node& n) { return n.hasVisibleStroke(); });
}

bool hasInteractions(Tab& c) {
    return commands::selectionHasInteractions(c.editor());
}

bool canCarry(Tab& c, StyleSlot slot) {
    return anySelected(c, [slot](const Node& n) { return commands::supportsStyle(n, slot); });
}

bool linked(const Node& n, StyleSlot slot) {
    switch (slot) {
    case StyleSlot::fill:
        return n.fillStyle.has_value();
    case StyleSlot::stroke:
        return n.strokeStyle.has_value();
    case StyleSlot::text:
        return n.textStyle.has_value();
    case StyleSlot::effect:
        return n.effectStyle.has_value();
    case StyleSlot::grid:
        return n.gridStyle.has_value();
    }
    return false;
}

/// The slots in which some selected layer is linked to a style.
std::vector<StyleSlot> linkedSlots(Tab& c) {
    std::vector<StyleSlot> slots;
    const std::vector<Node> nodes = c.editor().selectedNodes();
    for (const StyleSlot slot :
         {StyleSlot::fill, StyleSlot::stroke, StyleSlot::text, StyleSlot::effect, StyleSlot::grid}) {
        if (std::any_of(nodes.begin(), nodes.end(), [slot](const Node& n) { return linked(n, slot); }))
            slots.push_back(slot);
    }
    return slots;
}

/// "Create … style": a style of the slot made from the first selected layer that carries it, linked
/// to it; its name is the overlay's placeholder, to be renamed in the styles list.
MenuItems createStyleRow(std::string_view title, StyleSlot slot, std::string name) {
    return cmd(
        title, "", [slot](Tab& c) { return canCarry(c, slot); }, {}, {},
        [slot, name](Tab& c) {
            menurows::runReporting(c, [&] {
                Editor& editor = c.editor();
                (void)commands::createStyle(editor, slot, name, std::string(), std::nullopt);
            });
        });
}

QAction* stylesMenu() {
    return submenu("Styles",
                   {
                       createStyleRow("Create color style", StyleSlot::fill, "New color style"),
                       createStyleRow("Create text style", StyleSlot::text, "New text style"),
                       createStyleRow("Create effect style", StyleSlot::effect, "New effect style"),
                       createStyleRow("Create guide style", StyleSlot::grid, "New guide style"),
                       separator,
                       cmd(
                           "Detach style", "", [](Tab& c) { return !linkedSlots(c).empty(); }, {}, {},
                           [](Tab& c) {
                               menurows::runReporting(c, [&] {
                                   for (const StyleSlot slot : linkedSlots(c))
                                       commands::applyStyle(c.editor(), std::nullopt, slot);
                               });
                           }),
                   });
}

bool hasContainer(Tab& c) {
    return commands::selectionHasContainer(c.editor());
}

// ---- Rows

QAction* moreLayoutOptions() {
    return submenu(
        "More layout options",
        {
            editorCmd("Suggest auto layout", "⌥⇧⌘A", menus::free, commands::suggestAutoLayout),
            editorCmd("Remove auto layout", "⌥⇧A", hasRemovableAutoLayout, commands::removeAutoLayout),
            editorCmd("Remove all auto layout", "", hasAnyAutoLayout, commands::removeAllAutoLayout),
        });
}

QAction* mainComponent() {
    return submenu("Main component",
                   {editorCmd("Go to main component", "", hasInstance, commands::goToMainComponent)});
}

QAction* booleanGroups() {
    return submenu("Boolean groups", {
                                         editorCmd("Union selection", "⌥⇧U", menus::free,
                                                   commands::booleanOperation, BooleanOp::union_),
                                         editorCmd("Subtract selection", "⌥⇧S", menus::free,
                                                   commands::booleanOperation, BooleanOp::subtract),
                                         editorCmd("Intersect selection", "⌥⇧I", menus::free,
                                                   commands::booleanOperation, BooleanOp::intersect),
                                         editorCmd("Exclude selection", "⌥⇧E", menus::free,
                                                   commands::booleanOperation, BooleanOp::exclude),
                                     });
}

} // namespace objectmenu

QAction* objectMenu(const MenuHooksPtr&) {
    using namespace objectmenu;
    using commands::Axis;
    using commands::StackMove;
    return submenu(
        "Object",
        {
            editorCmd("Frame selection", "⌥⌘G", menus::free, commands::frameSelection),
            editorCmd("Group selection", "⌘G", menus::free, commands::groupSelection),
            editorCmd("Ungroup selection", "⌘⌫", canUngroup, commands::ungroupSelection),
            hidden(editorCmd("Ungroup selection", "⇧⌘G", canUngroup, commands::ungroupSelection)),
            separator,
            editorCmd("Wrap in new section", "", menus::free, commands::wrapInNewSection),
            editorCmd(
                "Convert to section", "",
                [](Tab& c) { return commands::canConvert(c.editor(), NodeKind::section); },
                commands::convertSelection, NodeKind::section),
            editorCmd(
                "Convert to frame", "",
                [](Tab& c) { return commands::canConvert(c.editor(), NodeKind::frame); },
                commands::convertSelection, NodeKind::frame),
            separator,
            cmd("Use as mask", "⌥⌘M", canMask, isMask, {},
                [](Tab& c) { menurows::runReporting(c, [&] { commands::useAsMask(c.editor()); }); }),
            separator,
            editorCmd("Add auto layout", "⇧A", menus::free, commands::addAutoLayout),
            moreLayoutOptions(),
            separator,
            editorCmd("Create component", "⌥⌘K", menus::free, commands::createComponent),
            hidden(editorCmd("Create component from selection", "", menus::multi,
                             commands::createComponentFromSelection)),
            hidden(editorCmd("Combine as variants", "", hasComponent, commands::combineAsVariants)),
            editorCmd("Reset instance", "", hasInstance, commands::resetOverrides),
            editorCmd("Detach instance", "⌥⌘B", hasInstance, commands::detachInstances),
            mainComponent(),
            stylesMenu(),
            separator,
            editorCmd("Bring to front", "]", menus::free, commands::moveInStack, StackMove::front),
            hidden(editorCmd("Bring to front", "⌥⌘]", menus::free, commands::moveInStack, StackMove::front)),
            editorCmd("Bring forward", "⌘]", menus::free, commands::moveInStack, StackMove::forward),
            editorCmd("Send backward", "⌘[", menus::free, commands::moveInStack, StackMove::backward),
            editorCmd("Send to back", "[", menus::free, commands::moveInStack, StackMove::back),
            hidden(editorCmd("Send to back", "⌥⌘[", menus::free, commands::moveInStack, StackMove::back)),
            separator,
            editorCmd("Flip horizontal", "⇧H", menus::free, commands::flip, Axis::horizontal),
            editorCmd("Flip vertical", "⇧V", menus::free, commands::flip, Axis::vertical),
            // Positive angles turn counter-clockwise, so "left" is +90.
            editorCmd("Rotate 180°", "", menus::free, commands::rotateSelection, 180.0),
            editorCmd("Rotate 90° left", "", menus::free, commands::rotateSelection, 90.0),
            editorCmd("Rotate 90° right", "", menus::free, commands::rotateSelection, -90.0),
            separator,
            editorCmd("Flatten", "⌥⇧F", menus::free, commands::flattenSelection),
            hidden(editorCmd("Flatten", "⌘E", menus::free, commands::flattenSelection)),
            editorCmd("Outline stroke", "⌥⌘O", hasVisibleStroke, commands::outlineStroke),
            booleanGroups(),
            separator,
            editorCmd("Show/Hide selection", "⇧⌘H", menus::sel, commands::toggleVisibility),
            editorCmd("Lock/Unlock selection", "⇧⌘L", menus::sel, commands::toggleLock),
            editorCmd("Hide other layers", "", menus::sel, commands::hideOtherLayers),
            editorCmd("Collapse layers", "⌥L", {}, commands::requestCollapseLayers),
            separator,
            editorCmd("Remove fill", "⌥/", menus::sel, commands::removeFill),
            editorCmd("Remove stroke", "⇧/", menus::sel, commands::removeStroke),
            editorCmd("Swap fill and stroke", "⇧X", menus::sel, commands::swapFillAndStroke),
            editorCmd("Remove interactions", "", hasInteractions, commands::removeInteractions),
            editorCmd("Delete contents", "", hasContainer, commands::deleteContents),
        });
}

} // namespace pelto
