#pragma once

// Row builders for menu tables whose commands are editor operations: the action calls one command
// function with the front tab's editor and, where the row fixes one, a single argument. Rows with
// check marks or computed titles use `cmd` directly and run their action through `runReporting`.
//
//     editorCmd("Group selection", "⌘G", menus::free, commands::groupSelection)
//     editorCmd("Flip vertical", "⇧V", menus::free, commands::flip, commands::Axis::vertical)

#include "app/shell/CommandItem.h"
#include "app/windows/EditorWindowController.h"

#include <functional>
#include <string_view>
#include <utility>

namespace pelto {

class Editor;

namespace menurows {

/// Runs a command's action. A command that refuses (a damaged vector network, a broken tree) throws
/// a `pelto::Error` after putting the document back; the refusal is shown in the tab's toast instead
/// of leaving the menu's event handler, which Qt cannot unwind through.
void runReporting(EditorWindowController& c, const std::function<void()>& action);

inline MenuItems editorCmd(std::string_view title, std::string_view keySpec, CommandItem::EnabledFor enabled,
                           void (*run)(Editor&)) {
    return cmd(title, keySpec, std::move(enabled), {}, {},
               [run](EditorWindowController& c) { runReporting(c, [&] { run(c.editor()); }); });
}

template <class Arg>
MenuItems editorCmd(std::string_view title, std::string_view keySpec, CommandItem::EnabledFor enabled,
                    void (*run)(Editor&, Arg), Arg arg) {
    return cmd(title, keySpec, std::move(enabled), {}, {},
               [run, arg](EditorWindowController& c) { runReporting(c, [&] { run(c.editor(), arg); }); });
}

} // namespace menurows
} // namespace pelto
