#pragma once

// The file name menu: the popup of the front document's file, holding together the commands that act
// on the file rather than its layers (history, export, star, colour profile, duplicate, rename, show
// in folder, move, trash). Made from the same builders and hooks as the File menu, new on each call.
//
//     const std::unique_ptr<QMenu> menu = buildFileNameMenu(hooks);
//     showFileNameMenu(menus, *menu, titleLabel); // drawn, 4 points below the label's bottom-left corner

#include "app/shell/DocumentMenus.h"

#include <memory>

class QMenu;
class QRect;
class QWidget;

namespace pelto {

namespace MenuPanel {
class Session;
}

/// A new file name menu whose commands reach the application through `hooks`.
[[nodiscard]] std::unique_ptr<QMenu> buildFileNameMenu(const MenuHooksPtr& hooks);

/// Opens `menu` through the drawn menus of `menus`, 4 points below the bottom-left corner of `anchor`;
/// returns at once. The menu must live while it is open.
void showFileNameMenu(MenuPanel::Session& menus, QMenu& menu, QWidget& anchor);
/// The same below the rectangle `anchor` of `view`.
void showFileNameMenu(MenuPanel::Session& menus, QMenu& menu, QWidget& view, const QRect& anchor);

} // namespace pelto
