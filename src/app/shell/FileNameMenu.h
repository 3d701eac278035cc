#pragma once

// The file name menu: the popup of the front document's file, holding together the commands that act
// on the file rather than its layers (history, export, star, colour profile, duplicate, rename, show
// in folder, move, trash). Made from the same builders and hooks as the File menu, new on each call.
//
//     const std::unique_ptr<QMenu> menu = buildFileNameMenu(hooks);
//     showFileNameMenu(*menu, titleLabel);     // 4 points below the label's bottom-left corner

#include "app/shell/DocumentMenus.h"

#include <memory>

class QMenu;
class QRect;
class QWidget;

namespace pelto {

/// A new file name menu whose commands reach the application through `hooks`.
[[nodiscard]] std::unique_ptr<QMenu> buildFileNameMenu(const MenuHooksPtr& hooks);

/// Runs `menu` 4 points below the bottom-left corner of `anchor`, until it closes.
void showFileNameMenu(QMenu& menu, QWidget& anchor);
/// The same below the rectangle `anchor` of `view`.
void showFileNameMenu(QMenu& menu, QWidget& view, const QRect& anchor);

} // namespace pelto
