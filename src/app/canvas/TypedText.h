#pragma once

// What a key press types on the canvas.

#include <QString>
#include <QStringView>

#include <algorithm>

namespace pelto {

/// Whether a key's text is something to type: not empty, and every character printable. The whole
/// text is read by code point, since a character beyond U+FFFF (most emoji) arrives as two UTF-16
/// units, neither of which is printable on its own.
[[nodiscard]] inline bool isTypedText(const QString& text) {
    if (text.isEmpty())
        return false;
    const QList<uint> points = text.toUcs4();
    return std::all_of(points.begin(), points.end(),
                       [](uint point) { return QChar::isPrint(char32_t(point)); });
}

} // namespace pelto
