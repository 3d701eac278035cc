#include "app/shell/DocumentMenus.h"

namespace pelto {

QAction* fileMenu(const MenuHooksPtr&) {
    return submenu("File", {});
}

} // namespace pelto
