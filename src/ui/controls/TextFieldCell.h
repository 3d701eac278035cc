#pragma once

// The shared look of every one-line text field: an optional side inset that the resting text and the
// editing caret both keep, and placeholders in the tertiary text colour. A QLineEdit draws its resting
// text and its edited text with one text layout, on one line, clipped to the field, so there is no
// second copy of the text to keep in step.

class QLineEdit;

namespace pelto {

struct TextKitFieldCell {
    /// Takes `sideInset` off the left and the right of the field's text area and colours its
    /// placeholder; takes effect at the next paint.
    static void apply(QLineEdit& field, double sideInset = 0);
    [[nodiscard]] static double sideInset(const QLineEdit& field);
};

} // namespace pelto
