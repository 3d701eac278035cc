#pragma once

// Whether a window's transparent pixels show what lies behind it. On X11 that needs a compositing
// manager (the owner of the `_NET_WM_CM_S<screen>` selection); without one, as on a bare X server or
// Xvfb, the pixels a translucent window leaves clear show black, so a rounded frameless window grows
// dark corners. Wayland always composites. The offscreen platform shows nothing behind a window.
//
//     const bool rounded = TranslucentWindows::blend(window->screen());

class QScreen;

namespace pelto::TranslucentWindows {

/// True when top-level windows on `screen` (the primary screen when none) blend with what lies behind
/// them. Asked anew at every call, so a compositor started or stopped later is seen.
[[nodiscard]] bool blend(const QScreen* screen);

} // namespace pelto::TranslucentWindows
