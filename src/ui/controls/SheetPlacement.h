#pragma once

// Sheets hang from the top of their window's content, centred across it, the way a sheet slides out
// under a window's title bar. Placed in the middle of the window instead, a sheet cut through whatever
// the window showed there (Home's empty-state line, a canvas's selection) and left the cut ends in view
// on both sides.
//
//     SheetPlacement::install(app);                          // every modal dialog on a window from now on
//     tabs.setProperty(SheetPlacement::anchorProperty, true); // the content sheets hang from

class QObject;
class QPoint;
class QRect;
class QSize;
class QWidget;

namespace pelto::SheetPlacement {

/// Marks the child of a window whose top edge its sheets hang from (looked for among the window's
/// direct children, since a sheet is placed again on every move of its window); without one, the
/// window's top.
inline constexpr const char* anchorProperty = "peltoSheetAnchor";

/// Where a sheet of `size` on `window` goes, in global coordinates: centred across the window, its top
/// at the anchor's top, moved up (never above the window) and in so that it stays on the screen.
[[nodiscard]] QPoint topLeft(const QWidget& window, const QSize& size);

/// Places each modal dialog on a window as it is shown, and again as its window moves
/// or changes size; the filter is `owner`'s child. On X11 the dialog shows without the window
/// manager's frame, title bar and buttons. A window is repainted as a sheet comes and goes, so
/// that what it draws may heed `covers`. When any modal window closes, the keyboard goes back to the
/// window it hung on (or, hanging on none, came over), whatever the window system reports meanwhile:
/// its menu keys work at once, with no click first.
void install(QObject& owner);

/// Whether a sheet on show over `widget`'s window overlaps `area` (in `widget`'s coordinates): a
/// view leaves out there what the sheet would cut, such as a line whose ends would show on both sides.
[[nodiscard]] bool covers(const QWidget& widget, const QRect& area);

} // namespace pelto::SheetPlacement
