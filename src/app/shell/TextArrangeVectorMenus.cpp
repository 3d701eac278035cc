// The "Text", "Arrange" and "Vector" menus. Text commands act on the text being edited on the canvas,
// else on the selected text layers; their check marks read the same state. Arrange commands move the
// selected layers that lie inside no instance; Vector commands work on the open vector edit's points,
// else on the selected vector layers, and are enabled only when their operation has something to do.

#include "app/shell/DocumentMenus.h"
#include "app/shell/MenuRows.h"

#include "app/windows/EditorWindowController.h"
#include "commands/Align.h"
#include "commands/Nudge.h"
#include "commands/TextCommands.h"
#include "core/model/TextStyle.h"
#include "editor/Editor.h"
#include "interaction/Interaction.h"
#include "interaction/VectorCommands.h"

#include <optional>

namespace pelto {
namespace textarrangevectormenus {

using menurows::editorCmd;

using Tab = EditorWindowController;

// ---- Text

/// A text command with an argument and a check mark that tells whether the text already has it.
template <class Arg>
MenuItems textCmd(std::string_view title, std::string_view keySpec, void (*run)(Editor&, Arg), Arg arg,
                  CommandItem::EnabledFor checked = {}) {
    return cmd(title, keySpec, menus::text, std::move(checked), {},
               [run, arg](Tab& c) { menurows::runReporting(c, [&] { run(c.editor(), arg); }); });
}

MenuItems listCmd(std::string_view title, std::string_view keySpec, ListType type) {
    return textCmd(title, keySpec, commands::toggleList, type,
                   [type](Tab& c) { return commands::isList(c.editor(), type); });
}

MenuItems alignCmd(std::string_view title, std::string_view keySpec, TextAlignH align) {
    return textCmd(title, keySpec, commands::setTextAlign, align,
                   [align](Tab& c) { return commands::textAlign(c.editor()) == align; });
}

MenuItems verticalAlignCmd(std::string_view title, TextAlignV align) {
    return textCmd(title, "", commands::setTextAlignVertical, align,
                   [align](Tab& c) { return commands::textAlignVertical(c.editor()) == align; });
}

/// Without a current style (no text to read) no case shows a mark.
MenuItems caseCmd(std::string_view title, TextCase textCase) {
    return textCmd(title, "", commands::setTextCase, textCase, [textCase](Tab& c) {
        const std::optional<TextStyle> style = c.interaction().currentTextStyle();
        return style && style->textCase == textCase;
    });
}

QAction* alignmentMenu() {
    return submenu("Alignment", {
                                    alignCmd("Text align left", "⌥⌘L", TextAlignH::left),
                                    alignCmd("Text align center", "⌥⌘T", TextAlignH::center),
                                    alignCmd("Text align right", "⌥⌘R", TextAlignH::right),
                                    alignCmd("Text align justified", "⌥⌘J", TextAlignH::justified),
                                    separator,
                                    verticalAlignCmd("Align top", TextAlignV::top),
                                    verticalAlignCmd("Align middle", TextAlignV::center),
                                    verticalAlignCmd("Align bottom", TextAlignV::bottom),
                                });
}

QAction* adjustMenu() {
    return submenu("Adjust",
                   {
                       textCmd("Increase font size", "⌘>", commands::adjustFontSize, 1.0),
                       textCmd("Decrease font size", "⌘<", commands::adjustFontSize, -1.0),
                       textCmd("Increase font weight", "⌥⌘>", commands::adjustFontWeight, 1),
                       textCmd("Decrease font weight", "⌥⌘<", commands::adjustFontWeight, -1),
                       textCmd("Increase line height", "⌥>", commands::adjustLineHeight, 1.0),
                       textCmd("Decrease line height", "⌥<", commands::adjustLineHeight, -1.0),
                       textCmd("Increase letter spacing", "⌥.", commands::adjustLetterSpacing, 1.0),
                       textCmd("Decrease letter spacing", "⌥,", commands::adjustLetterSpacing, -1.0),
                   });
}

QAction* caseMenu() {
    return submenu("Case", {
                               caseCmd("Original case", TextCase::original),
                               caseCmd("Uppercase", TextCase::upper),
                               caseCmd("Lowercase", TextCase::lower),
                               caseCmd("Title case", TextCase::title),
                           });
}

// ---- Vector

using VectorTest = bool (*)(const Editor&, const Interaction&);

/// A vector command: enabled by `can` on the tab's editor and interaction. A damaged network passes
/// the tests (they skip what they cannot read) and is refused by the command, with a toast.
MenuItems vectorCmd(std::string_view title, std::string_view keySpec, VectorTest can,
                    std::function<void(Tab&)> run) {
    return cmd(
        title, keySpec, [can](Tab& c) { return can(c.editor(), c.interaction()); }, {}, {},
        [run = std::move(run)](Tab& c) { menurows::runReporting(c, [&] { run(c); }); });
}

} // namespace textarrangevectormenus

QAction* textMenu(const MenuHooksPtr& hooks) {
    using namespace textarrangevectormenus;
    // Its commands act on the text being edited: their keys run with the caret in it.
    return markKeyInText(submenu(
        "Text",
        {
            editorCmd("Bold", "⌘B", menus::text, commands::toggleBold),
            editorCmd("Italic", "⌘I", menus::text, commands::toggleItalic),
            textCmd("Underline", "⌘U", commands::toggleDecoration, TextDecoration::underline),
            textCmd("Strikethrough", "⇧⌘X", commands::toggleDecoration, TextDecoration::strikethrough),
            cmd("Create link", "⇧⌘U", menus::text, {}, {},
                [hooks](Tab& c) { callHook(hooks->createLink, c); }),
            separator,
            listCmd("Bulleted list", "⇧⌘8", ListType::unordered),
            listCmd("Numbered list", "⇧⌘7", ListType::ordered),
            separator,
            alignmentMenu(),
            adjustMenu(),
            caseMenu(),
        }));
}

QAction* arrangeMenu(const MenuHooksPtr&) {
    using namespace textarrangevectormenus;
    using commands::AlignEdge;
    using commands::Axis;
    return submenu(
        "Arrange",
        {
            editorCmd("Round to pixel", "", menus::free, commands::roundToPixel),
            separator,
            editorCmd("Align left", "⌥A", menus::free, commands::align, AlignEdge::left),
            editorCmd("Align horizontal centers", "⌥H", menus::free, commands::align, AlignEdge::hCenter),
            editorCmd("Align right", "⌥D", menus::free, commands::align, AlignEdge::right),
            editorCmd("Align top", "⌥W", menus::free, commands::align, AlignEdge::top),
            editorCmd("Align vertical centers", "⌥V", menus::free, commands::align, AlignEdge::vCenter),
            editorCmd("Align bottom", "⌥S", menus::free, commands::align, AlignEdge::bottom),
            separator,
            editorCmd("Tidy up", "⌥⇧T", menus::freeMulti, commands::tidyUp),
            separator,
            editorCmd("Pack horizontal", "", menus::freeMulti, commands::pack, Axis::horizontal),
            editorCmd("Pack vertical", "", menus::freeMulti, commands::pack, Axis::vertical),
            separator,
            editorCmd("Distribute horizontal spacing", "⌥⇧H", menus::freeThree, commands::distribute,
                      Axis::horizontal),
            editorCmd("Distribute vertical spacing", "⌥⇧V", menus::freeThree, commands::distribute,
                      Axis::vertical),
            separator,
            editorCmd("Distribute left", "", menus::freeThree, commands::distributeEdges, AlignEdge::left),
            editorCmd("Distribute horizontal centers", "", menus::freeThree, commands::distributeEdges,
                      AlignEdge::hCenter),
            editorCmd("Distribute right", "", menus::freeThree, commands::distributeEdges, AlignEdge::right),
            editorCmd("Distribute top", "", menus::freeThree, commands::distributeEdges, AlignEdge::top),
            editorCmd("Distribute vertical centers", "", menus::freeThree, commands::distributeEdges,
                      AlignEdge::vCenter),
            editorCmd("Distribute bottom", "", menus::freeThree, commands::distributeEdges,
                      AlignEdge::bottom),
        });
}

QAction* vectorMenu(const MenuHooksPtr& hooks) {
    using namespace textarrangevectormenus;
    namespace vc = VectorCommands;
    return submenu("Vector",
                   {
                       vectorCmd("Join selection", "⌘J", vc::canJoinSelection,
                                 [](Tab& c) { vc::joinSelection(c.editor(), c.interaction(), false); }),
                       vectorCmd("Smooth join selection", "⇧⌘J", vc::canJoinSelection,
                                 [](Tab& c) { vc::joinSelection(c.editor(), c.interaction(), true); }),
                       vectorCmd("Delete and heal selection", "⇧⌫", vc::canDeleteAndHeal,
                                 [](Tab& c) { vc::deleteAndHealSelection(c.editor(), c.interaction()); }),
                       vectorCmd("Split vector", "", vc::canSplitVector,
                                 [](Tab& c) { vc::splitVector(c.editor(), c.interaction()); }),
                       vectorCmd("Simplify vector", "", vc::canEditVectorShape,
                                 [](Tab& c) { vc::simplifyVector(c.editor(), c.interaction(), 0.75); }),
                       vectorCmd("Offset vector…", "", vc::canEditVectorShape,
                                 [hooks](Tab& c) { callHook(hooks->offsetVector, c); }),
                   });
}

} // namespace pelto
