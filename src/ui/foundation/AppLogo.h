#pragma once

// The application's icon: a violet rounded square holding a selected frame (an outline with two
// handles), drawn as vectors at any size, so every size is sharp.
//
//     QApplication::setWindowIcon(AppLogo::icon());

#include <QIcon>
#include <QImage>

namespace pelto::AppLogo {

/// The icon drawn into a square image of `side` pixels (premultiplied ARGB, transparent corners).
[[nodiscard]] QImage image(int side);

/// The icon at the sizes desktops ask for (16 to 512 pixels).
[[nodiscard]] QIcon icon();

} // namespace pelto::AppLogo
