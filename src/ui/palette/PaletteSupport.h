#pragma once

// What both palettes share: whether an object lies inside the palette, so a click or the focus
// moving there keeps it open; the signals on which an open palette goes away; and the see-through
// layers of its list.

#include <QObject>
#include <QWidget>

#include <functional>
#include <initializer_list>

class QEvent;

namespace pelto::PaletteSupport {

[[nodiscard]] inline bool isInside(const QObject* object, const QWidget* container) {
    for (; object != nullptr; object = object->parent()) {
        if (object == container)
            return true;
    }
    return false;
}

/// Makes `layers` paint no background of their own, so the palette's rounded fill shows through
/// the list and its scroller.
void clearBackgrounds(std::initializer_list<QWidget*> layers);

/// Whether `event`, seen by an application-wide filter on `watched`, is a mouse press on a widget
/// outside `palette`.
[[nodiscard]] bool isPressOutside(const QObject* watched, const QEvent* event, const QWidget* palette);

/// Calls `dismiss` when the focus leaves `palette` or the application stops being active; the
/// connections end with the palette.
void dismissWhenLeft(QWidget& palette, std::function<void()> dismiss);
/// Ends what `dismissWhenLeft` and the palette's application-wide event filter set up. Called first in
/// the palette's destructor: the widget base still moves the focus while it tears the children down,
/// when the object is no longer a palette.
void stopListening(QWidget& palette);

} // namespace pelto::PaletteSupport
