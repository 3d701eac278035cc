#include "app/shell/DocumentMenus.h"

#include "app/canvas/RendererSwitch.h"
#include "app/canvas/TileCache.h"
#include "app/windows/EditorWindowController.h"
#include "commands/PageCommands.h"
#include "commands/ViewCommands.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "services/Preferences.h"

#include <QSettings>

namespace pelto {

namespace {

using commands::ViewOption;
using Tab = EditorWindowController;

/// A switch of an editor flag: its check mark and its flip.
template <bool (Editor::*get)() const, void (Editor::*set)(bool)> struct EditorFlag {
    static bool on(Tab& c) { return (c.editor().*get)(); }
    static void flip(Tab& c) { (c.editor().*set)(!(c.editor().*get)()); }
};
using PixelGrid = EditorFlag<&Editor::showPixelGrid, &Editor::setShowPixelGrid>;
using LayoutGrids = EditorFlag<&Editor::showLayoutGrids, &Editor::setShowLayoutGrids>;
using Rulers = EditorFlag<&Editor::showRulers, &Editor::setShowRulers>;
using Outlines = EditorFlag<&Editor::outlineMode, &Editor::setOutlineMode>;
using ShowUI = EditorFlag<&Editor::showUI, &Editor::setShowUI>;

CommandItem::EnabledFor optionOn(ViewOption option) {
    return [option](Tab& c) { return commands::viewOptions(c.editor()).value(option); };
}

std::function<void(Tab&)> flipOption(ViewOption option) {
    return [option](Tab& c) { commands::toggleViewOption(c.editor(), option); };
}

bool notOnFirstPage(Tab& c) {
    const std::vector<NodeID>& pages = c.editor().document().pages();
    return pages.empty() || c.editor().currentPage() != pages.front();
}

bool notOnLastPage(Tab& c) {
    const std::vector<NodeID>& pages = c.editor().document().pages();
    return pages.empty() || c.editor().currentPage() != pages.back();
}

bool hasFrames(Tab& c) {
    return !commands::topLevelFrames(c.editor()).empty();
}

bool zoomIntoSelection(const MenuHooks& hooks) {
    return hooks.preferences && hooks.preferences->value(Preferences::Switch::keyboardZoomsIntoSelection);
}

} // namespace

QAction* viewMenu(const MenuHooksPtr& hooks) {
    const auto always = CommandItem::EnabledFor{};
    const auto zoomIn = [hooks](Tab& c) {
        commands::zoomStepFromKeyboard(c.editor(), 1, zoomIntoSelection(*hooks));
    };
    const auto zoomTo100 = [](Tab& c) { c.editor().zoom(1.0); };
    MenuItems prototype = prototypeItems();
    // What the window shows, not the document: its keys run while a panel's text field has the keyboard.
    return markKeyFromFields(submenu(
        "View",
        {
            cmd("Pixel grid", "⇧'", always, PixelGrid::on, {}, PixelGrid::flip),
            cmd("Layout guides", "⇧G", always, LayoutGrids::on, {}, LayoutGrids::flip),
            cmd("Rulers", "⇧R", always, Rulers::on, {}, Rulers::flip),
            cmd("Show slices", "", always, optionOn(ViewOption::showSlices), {},
                flipOption(ViewOption::showSlices)),
            submenu("Outlines", {cmd("Show outlines", "⇧⌘O", always, Outlines::on, {}, Outlines::flip)}),
            cmd("Mask outlines", "", always, optionOn(ViewOption::maskOutlines), {},
                flipOption(ViewOption::maskOutlines)),
            cmd("Frame outlines", "", always, optionOn(ViewOption::frameOutlines), {},
                flipOption(ViewOption::frameOutlines)),
            cmd(
                "Animate shaders", "", always,
                [hooks](Tab&) {
                    return hooks->preferences &&
                           hooks->preferences->value(Preferences::Switch::animateShaders);
                },
                {},
                [hooks](Tab&) {
                    if (Preferences* preferences = hooks->preferences)
                        preferences->set(Preferences::Switch::animateShaders,
                                         !preferences->value(Preferences::Switch::animateShaders));
                }),
            cmd("Memory usage", "", always, {}, {}, [](Tab& c) { c.togglePerformanceReadout(); }),
            cmd(
                "GPU renderer (beta)", "", always, [](Tab&) { return TileCache::useGPU.load(); }, {},
                [](Tab&) {
                    QSettings settings;
                    RendererSwitch::shared().set(settings, !TileCache::useGPU.load());
                }),
            cmd("Variables…", "", always, {}, {}, [](Tab& c) { c.openVariables(); }),
            separator,
            cmd("Minimize UI", "⇧⌘\\", always, optionOn(ViewOption::minimizeUI), {},
                [](Tab& c) {
                    commands::toggleViewOption(c.editor(), ViewOption::minimizeUI);
                    c.toggleMinimizedPanels(commands::viewOptions(c.editor()).value(ViewOption::minimizeUI));
                }),
            cmd("Show/Hide UI", "⌘\\", always, ShowUI::on, {}, ShowUI::flip),
            hidden(cmd("Show/Hide UI", "⌘.", always, {}, {}, ShowUI::flip)),
            separator,
            cmd("Zoom in", "⌘+", always, {}, {}, zoomIn),
            hidden(cmd("Zoom in", "⌘=", always, {}, {}, zoomIn)),
            cmd("Zoom out", "⌘-", always, {}, {},
                [hooks](Tab& c) {
                    commands::zoomStepFromKeyboard(c.editor(), -1, zoomIntoSelection(*hooks));
                }),
            cmd("Zoom to 100%", "⌘0", always, {}, {}, zoomTo100),
            hidden(cmd("Zoom to 100%", "⇧0", always, {}, {}, zoomTo100)),
            cmd("Zoom to fit", "⇧1", always, {}, {}, [](Tab& c) { c.editor().zoomToFitAll(); }),
            cmd("Zoom to selection", "⇧2", menus::sel, {}, {}, [](Tab& c) { c.editor().zoomToSelection(); }),
            separator,
            cmd("Previous page", "PgUp", notOnFirstPage, {}, {},
                [](Tab& c) { commands::goToPage(c.editor(), -1); }),
            cmd("Next page", "PgDn", notOnLastPage, {}, {},
                [](Tab& c) { commands::goToPage(c.editor(), 1); }),
            cmd("Zoom to previous frame", "⇧N", hasFrames, {}, {},
                [](Tab& c) { commands::zoomToFrame(c.editor(), -1); }),
            cmd("Zoom to next frame", "N", hasFrames, {}, {},
                [](Tab& c) { commands::zoomToFrame(c.editor(), 1); }),
            cmd("Find previous frame", "Home", hasFrames, {}, {},
                [](Tab& c) { commands::findFrame(c.editor(), -1); }),
            cmd("Find next frame", "End", hasFrames, {}, {},
                [](Tab& c) { commands::findFrame(c.editor(), 1); }),
            separator,
            prototype,
        }));
}

} // namespace pelto
