#pragma once

// Text records count positions in UTF-16 code units and hold their characters as UTF-16; files and
// every other text field hold UTF-8. These conversions never fail: an unpaired surrogate (a range
// edge may cut a pair) or a malformed UTF-8 sequence becomes U+FFFD, so no text can make a save or a
// load throw.

#include "core/coding/CompiledCoder.h"

#include <string>
#include <string_view>

namespace pelto {

/// Appends one code point (below U+110000, not a surrogate) as UTF-8.
void appendUtf8(std::string& out, char32_t c);
[[nodiscard]] std::string toUtf8(std::u16string_view text);
[[nodiscard]] std::u16string toUtf16(std::string_view text);

template <> struct Coder<std::u16string> {
    static Json encode(const std::u16string& value, const Encoder& e);
    static std::u16string decode(const Decoder& d);
    static std::u16string read(JsonPull& p);
    static void write(const std::u16string& value, JsonWriter& w);
};

} // namespace pelto
