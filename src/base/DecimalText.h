#pragma once

// Reading a whole text as a signed 64-bit decimal integer, the form names and keys use for numbers:
// "12", "-3", "+7". Anything else (blank, trailing text, a second sign, a value past 64 bits) reads as
// nothing, so a name ending in a huge number is never mistaken for a small one.

#include <cstdint>
#include <optional>
#include <string_view>

namespace pelto {

[[nodiscard]] std::optional<std::int64_t> wholeDecimal(std::string_view text);

// The decimal order of magnitude of a number text too large or too small for a double: above 0 when
// it overflowed, 0 or below when it underflowed. `mantissa` is the text before the exponent mark (no
// sign), `exponent` the digits after the mark with their optional sign (empty when there is none).
[[nodiscard]] std::int64_t decimalOrder(std::string_view mantissa, std::string_view exponent);

} // namespace pelto
