#pragma once

// When the user last typed into a text field or text edit of the application, so that Undo can go to
// whichever changed last: the field being typed in or the document. Typing is noticed through the
// text-changed signals of the focused field, followed as focus moves.
//
//     TypingObserver::install(clock);            // once, at start-up
//     if (TypingObserver::typingIsNewer(editor.undoDate())) ...
//
// Main thread only.

#include <memory>
#include <optional>

class QWidget;

namespace pelto {

class EditorClock;

namespace TypingObserver {

/// Starts following focus (once per process; later calls only change the clock). Times come from
/// `clock`, the clock of the editors' undo records.
void install(std::shared_ptr<EditorClock> clock);
/// The time of the latest text change; none before any.
[[nodiscard]] std::optional<double> lastTyping();
/// Notes a text change now (the observer calls it; tests may too).
void noteTyping();
/// Whether typing is newer than the document step of `undoDate` (none: no step): false while the
/// application's focus is on something other than a text field, else whether the last text change
/// came after that step.
[[nodiscard]] bool typingIsNewer(std::optional<double> undoDate);
/// The focused text field or text edit, if the focus is on one.
[[nodiscard]] QWidget* focusedTextWidget();

} // namespace TypingObserver

} // namespace pelto
