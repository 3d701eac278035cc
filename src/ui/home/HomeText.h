#pragma once

// Texts of the model (UTF-8) as the widgets take them.

#include <QString>

#include <string>

namespace pelto {

[[nodiscard]] inline QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace pelto
