#pragma once

// What both palettes share about closing: whether an object lies inside the palette, so a click or
// the focus moving there keeps it open.

#include <QObject>
#include <QWidget>

namespace pelto::PaletteSupport {

[[nodiscard]] inline bool isInside(const QObject* object, const QWidget* container) {
    for (; object != nullptr; object = object->parent()) {
        if (object == container)
            return true;
    }
    return false;
}

} // namespace pelto::PaletteSupport
