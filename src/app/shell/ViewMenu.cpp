#include "app/shell/DocumentMenus.h"

namespace pelto {

QAction* viewMenu(const MenuHooksPtr&) {
    return submenu("View", {});
}

} // namespace pelto
