#pragma once

// SHA-256 two ways: through OpenSSL's libcrypto, and by the system's own FIPS 180-4 implementation,
// which needs no cryptography library and gives the same 32 bytes for every input.

#include <array>
#include <cstdint>
#include <span>

namespace pelto::PortableSHA256 {

using Digest = std::array<std::uint8_t, 32>;

/// The SHA-256 digest of `data` computed by libcrypto. Throws `pelto::Error` only if libcrypto
/// itself fails.
[[nodiscard]] Digest digest(std::span<const std::uint8_t> data);

/// The SHA-256 digest of `data` computed by our own implementation of FIPS 180-4.
[[nodiscard]] Digest compute(std::span<const std::uint8_t> data);

} // namespace pelto::PortableSHA256
