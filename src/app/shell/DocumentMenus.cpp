#include "app/shell/DocumentMenus.h"

namespace pelto {

MenuItems documentMenus(const MenuHooksPtr& hooks) {
    return {fileMenu(hooks), editMenu(hooks),    viewMenu(hooks),  objectMenu(hooks),
            textMenu(hooks), arrangeMenu(hooks), vectorMenu(hooks)};
}

} // namespace pelto
