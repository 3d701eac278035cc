#pragma once

// Row builders for menu tables whose commands are plain editor operations: the action calls one
// command function with the front tab's editor and, where the row fixes one, a single argument.
// Rows with check marks or computed titles use `cmd` directly.
//
//     editorCmd("Group selection", "⌘G", menus::free, commands::groupSelection)
//     editorCmd("Flip vertical", "⇧V", menus::free, commands::flip, commands::Axis::vertical)

#include "app/shell/CommandItem.h"
#include "app/windows/EditorWindowController.h"

#include <string_view>
#include <utility>

namespace pelto {

class Editor;

namespace menurows {

inline MenuItems editorCmd(std::string_view title, std::string_view keySpec, CommandItem::EnabledFor enabled,
                           void (*run)(Editor&)) {
    return cmd(title, keySpec, std::move(enabled), {}, {},
               [run](EditorWindowController& c) { run(c.editor()); });
}

template <class Arg>
MenuItems editorCmd(std::string_view title, std::string_view keySpec, CommandItem::EnabledFor enabled,
                    void (*run)(Editor&, Arg), Arg arg) {
    return cmd(title, keySpec, std::move(enabled), {}, {},
               [run, arg](EditorWindowController& c) { run(c.editor(), arg); });
}

} // namespace menurows
} // namespace pelto
