#include "ui/foundation/DSColor.h"

#include <QPalette>

namespace pelto {

Appearance appearanceOf(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128 ? Appearance::dark : Appearance::light;
}

} // namespace pelto
