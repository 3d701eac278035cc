#pragma once

// Names of tokens, variables, styles and components use "/" to place an item in folders:
// "palette/gray/100" is the item "100" in the folder "palette / gray". Pieces are trimmed of blanks
// and empty pieces dropped, so "a//b/" and " a / b " name the same place.

#include <QString>

namespace pelto::SlashName {

/// The item's own name, shown in lists and chips: the last piece; a name without "/" trimmed; a name
/// of only slashes and blanks unchanged.
[[nodiscard]] QString leaf(const QString& name);
/// The folders without the leaf, joined with " / "; empty when there is no folder.
[[nodiscard]] QString folder(const QString& name);
/// Every piece joined with " / ".
[[nodiscard]] QString heading(const QString& name);

} // namespace pelto::SlashName
