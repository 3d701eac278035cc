#pragma once

// Text from documents (layer names) written into the attribute values of exported XML.
//
// Names come from users, peers and imports and may hold anything a std::string can: control
// characters, U+FFFE, bytes that are not UTF-8 at all, or the UTF-8 form of a lone surrogate. XML 1.0
// allows none of these anywhere in a document, not even as character references, so a single such
// character would make the whole file unreadable to every XML parser. They are dropped; everything
// else is kept and escaped.

#include <string>
#include <string_view>

namespace pelto::XMLEscape {

/// Appends `text` to `out` as the content of a double-quoted attribute value: "&", "<", ">" and the
/// double quote become entity references; tab, line feed and carriage return become character
/// references, so that the attribute-value normalisation of XML parsers keeps them instead of turning
/// them into spaces. Characters outside XML 1.0's Char production (C0 controls other than those three,
/// U+FFFE, U+FFFF, surrogates) and byte sequences that are not well-formed UTF-8 are left out.
/// `text` is only read during the call.
void appendAttribute(std::string& out, std::string_view text);

/// `appendAttribute` into a new string.
[[nodiscard]] std::string attribute(std::string_view text);

} // namespace pelto::XMLEscape
