#pragma once

// Icons of menu items. An icon of the interface set is drawn as a mask in the text colour of the
// application's palette at the moment it is shown, so it reads on light and dark menus alike and
// follows a later change of theme.
//
//     item->setIcon(MenuIcon::make(Sym::search, DS::Icon::lg().size()));

#include <string_view>

class QIcon;

namespace pelto::MenuIcon {

/// The icon `name` at `pointSize` (an icon token's size); a null icon for a name outside the set.
[[nodiscard]] QIcon make(std::string_view name, double pointSize);

} // namespace pelto::MenuIcon
