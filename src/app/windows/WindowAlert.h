#pragma once

// Alerts of the main window. An alert has a message, an informative text and its buttons in order;
// the answer is 1000 for the first button, 1001 for the second, 1002 for the third. Texts are shown
// as plain text, never as markup, so a file or layer name cannot format or link anything.
//
// `answerForChecks`, when set, answers every alert instead of the person, so tests and the developer
// checks run headless.

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace pelto {

struct WindowAlert {
    static constexpr int firstButton = 1000;
    static constexpr int secondButton = 1001;
    static constexpr int thirdButton = 1002;
    /// How far an alert raised over another one moves down and right, in points.
    static constexpr int cascadeStep = 24;

    std::string message;
    std::string informative;
    std::vector<std::string> buttons;

    friend bool operator==(const WindowAlert&, const WindowAlert&) = default;

    /// Answers alerts in place of the person (tests, developer checks); empty in the application.
    static std::function<int(const WindowAlert&)> answerForChecks;

    /// Shows the alert modally over `parent` (or `answerForChecks`) and returns the button's answer;
    /// Escape or closing the box answers the button named "Cancel" when there is one, else the last.
    /// The quit key closes an alert of at most one button and then runs the window's Quit item.
    [[nodiscard]] int run(QWidget* parent) const;
};

} // namespace pelto
