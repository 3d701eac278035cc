#pragma once

// The text helpers the token panels share.

#include <QString>

#include <string_view>

class QColor;
class QLabel;
class QWidget;

namespace pelto {

class DSFont;

namespace TokenText {

/// A label that shows `text` as it is, never as markup, in `font` and `color`.
[[nodiscard]] QLabel* plainLabel(const QString& text, const DSFont& font, const QColor& color,
                                 QWidget* parent);

/// Names in the document are UTF-8 and need not end in a null.
[[nodiscard]] QString qs(std::string_view s);

} // namespace TokenText
} // namespace pelto
