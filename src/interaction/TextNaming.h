#pragma once

// The name a text layer takes from its text, and whether a name still follows the text. Ending a text
// edit names a new or default-named layer after its text; Replace all renames a layer whose name
// follows its text. Both read this one rule, so a layer the editor named is known as following its
// text wherever a later change looks.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelto::TextNaming {

/// The most whole characters (an emoji, a letter with its marks) of its first line a layer is named
/// after.
inline constexpr std::size_t nameLength = 60;

/// The first line that is not empty, cut to `nameLength` whole characters; "Text" when every line is
/// empty.
[[nodiscard]] std::string nameAfter(std::u16string_view characters);

/// The name a layer named `name` takes when its text changes from `before` to `after`, when that name
/// follows its text; nothing when it is a name of its own. A name that is the whole text or its first
/// 40 whole characters becomes the first 40 of `after`, as Replace all has always named; one the text
/// edit gave (`nameAfter`) becomes the name `after` gives, so a layer named longer by the edit is still
/// known as following its text.
[[nodiscard]] std::optional<std::string> followingName(std::string_view name, std::u16string_view before,
                                                       std::u16string_view after);

} // namespace pelto::TextNaming
