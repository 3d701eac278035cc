#include "app/shell/DocumentMenus.h"

namespace pelto {

QAction* textMenu(const MenuHooksPtr&) {
    return submenu("Text", {});
}

QAction* arrangeMenu(const MenuHooksPtr&) {
    return submenu("Arrange", {});
}

QAction* vectorMenu(const MenuHooksPtr&) {
    return submenu("Vector", {});
}

} // namespace pelto
