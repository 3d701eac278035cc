#include "app/shell/DocumentMenus.h"

namespace pelto {

QAction* editMenu(const MenuHooksPtr&) {
    return submenu("Edit", {});
}

} // namespace pelto
