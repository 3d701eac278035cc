#pragma once

// Bytes written as lower-case hexadecimal, two digits a byte: the form hashes and digests take in
// names, keys and manifests.

#include <cstdint>
#include <span>
#include <string>

namespace pelto {

[[nodiscard]] std::string lowerHex(std::span<const std::uint8_t> bytes);

} // namespace pelto
