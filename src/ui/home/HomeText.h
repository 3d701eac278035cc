#pragma once

// Texts of the model (UTF-8) as the widgets take them, and where an icon of a size token goes.

#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSTokens.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <string>

namespace pelto {

/// The square an icon of size token `token` takes, centred on `centre`.
[[nodiscard]] inline QRectF iconSquare(const DSFont& token, QPointF centre) {
    const double side = AppIcons::side(token.size());
    return {centre.x() - side / 2, centre.y() - side / 2, side, side};
}

[[nodiscard]] inline QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace pelto
