#pragma once

// The alerts the program leaves to Qt's message box, dressed as its own: the application's icon in
// place of the style's warning or information symbol, and modal over the window they belong to
// (the active window when the caller has none), never alone in the middle of the screen.
//
//     QMessageBox box(window);
//     PlatformAlert::dress(box);
//     box.exec();

class QMessageBox;
class QWidget;

namespace pelto::PlatformAlert {

/// Gives `box` the application's icon and, when it has no parent, the active window as its parent.
void dress(QMessageBox& box);

/// The window an alert without a given parent goes over: the active window, else none.
[[nodiscard]] QWidget* fallbackParent();

} // namespace pelto::PlatformAlert
