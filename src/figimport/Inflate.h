#pragma once

// Raw DEFLATE data (RFC 1951, no zlib or gzip wrapper), decoded with zlib in one call.

#include "base/Error.h"
#include "figimport/DecodeLimits.h"

#include <cstdint>
#include <span>
#include <vector>

namespace pelto::Inflate {

/// The one failure of inflating: damaged data.
class Failed : public Error {
public:
    Failed() : Error("Could not decompress the data (deflate).") {}
};

/// The decoded bytes. Empty input gives an empty result. Decoding ends at the stream's final block or,
/// for a stream without one, when all input is consumed: the blocks it holds are the result, as other
/// readers of these files take them (whatever reads the result checks its own framing).
/// `expectedSize` (a size a file declares) only sizes the first reservation, within the caps of
/// `DecodeLimits::reservation`. Throws `Failed`, or `DecodeLimits::OutputTooLarge` past
/// `outputLimit` bytes.
[[nodiscard]] std::vector<std::uint8_t>
decompress(std::span<const std::uint8_t> data, std::uint64_t expectedSize,
           std::uint64_t outputLimit = DecodeLimits::defaultOutputLimit);

} // namespace pelto::Inflate
