#pragma once

// Text fit to be one file name inside a chosen folder. Layer names and suffixes come from shared
// documents, imports and agents, never from the person choosing where files go, so they must not
// name another folder: "/" (the only separator on this system) becomes "-", and the control
// characters of ASCII (C0, DEL) and Latin-1 (C1) are dropped. Both export roads (the menu and the
// inspector) name their files through here.

#include <cstddef>
#include <string>
#include <string_view>

namespace pelto::ExportFileName {

/// The longest file name, in bytes, that common file systems take.
inline constexpr std::size_t maxBytes = 255;

/// `text` with "/" turned into "-" and control characters dropped.
[[nodiscard]] std::string cleaned(std::string_view text);

/// The longest start of `text` of at most `bytes` bytes that does not split a UTF-8 character.
[[nodiscard]] std::string_view prefix(std::string_view text, std::size_t bytes);

/// `base`, cut to leave room for `tail` within `maxBytes`, then `tail`. "." and ".." alone (which
/// would name a folder) become "-" and "--".
[[nodiscard]] std::string fit(std::string_view base, std::string_view tail);

} // namespace pelto::ExportFileName
