#pragma once

// The document commands that ask for values in a prompt before they change anything: find and
// replace, create link, offset vector, and the nudge amounts. Each opens a `PromptSheet` over the tab's
// window and returns at once; the change happens when the prompt closes, as one undo step of the
// editor of the tab it was opened on (nothing when that tab closed meanwhile).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace pelto {

class EditorWindowController;
class Preferences;
class PromptSheet;

namespace prompts {

/// What sounds when a replace found nothing (the system beep; tests count instead).
using Beep = std::function<void()>;

/// "Find and replace": replaces on the current page what the prompt asks for; beeps when nothing was
/// replaced.
PromptSheet* findAndReplace(EditorWindowController& controller, Beep beep = {});
/// "Create link": sets the typed link on the text target, or removes it ("Remove link", or an empty
/// address).
PromptSheet* createLink(EditorWindowController& controller);
/// "Offset vector…": grows (positive) or shrinks (negative) the selected shapes by the typed distance.
PromptSheet* offsetVector(EditorWindowController& controller);
/// "Nudge amount…": the small and big nudge, each stored when its field reads as a number above 0.
PromptSheet* nudgeAmount(Preferences& preferences, QWidget* window);

/// A number typed into a prompt: a decimal comma reads as a point ("2,5" is 2.5), spaces around it are
/// ignored; nothing for any other text and for values that are not finite ("inf", "nan", "1e999").
[[nodiscard]] std::optional<double> readNumber(std::string_view text);
/// A nudge as its field shows it: a whole number without a fraction, else the shortest decimal form.
[[nodiscard]] std::string nudgeText(double value);

} // namespace prompts
} // namespace pelto
