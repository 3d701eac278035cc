#include "app/shell/DocumentMenus.h"

namespace pelto {

QAction* objectMenu(const MenuHooksPtr&) {
    return submenu("Object", {});
}

} // namespace pelto
