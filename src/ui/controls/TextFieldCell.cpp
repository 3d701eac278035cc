#include "ui/controls/TextFieldCell.h"

#include "ui/controls/ControlPaint.h"
#include "ui/foundation/DSColor.h"

#include <QLineEdit>

#include <cmath>

namespace pelto {

void TextKitFieldCell::apply(QLineEdit& field, double sideInset) {
    // Text margins are whole pixels; an inset is a whole number of points in every caller.
    const int inset = static_cast<int>(std::lround(sideInset));
    const QMargins margins = field.textMargins();
    field.setTextMargins(inset, margins.top(), inset, margins.bottom());
    followToken(field, QPalette::PlaceholderText, DS::Color::textTertiary);
}

double TextKitFieldCell::sideInset(const QLineEdit& field) {
    return field.textMargins().left();
}

} // namespace pelto
