#pragma once

// The application's appearance from the theme preference. The interface kit picks the light or dark
// value of each colour token from the palette a widget is drawn with, so a theme is an application
// palette: "Light" and "Dark" set one made of the tokens, "System" clears the application's own
// palette so the desktop's shows, and keeps showing when the desktop switches later.
//
//     AppTheme::apply(preferences.theme());
//
// Main thread only, after the QApplication exists.

#include "services/Preferences.h"
#include "ui/foundation/DSColor.h"

class QPalette;

namespace pelto::AppTheme {

/// The palette of the light or the dark appearance, made of the colour tokens.
[[nodiscard]] QPalette palette(Appearance appearance);

/// Sets the application's palette for `theme`, and the interface typeface as the application's font,
/// so the widgets the kit does not draw itself (the menu bar and its menus, standard dialogs) read
/// like the rest of the window.
void apply(Preferences::Theme theme);

} // namespace pelto::AppTheme
