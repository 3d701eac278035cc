#pragma once

#include "core/coding/Base64.h"
#include "core/coding/Coder.h"

#include <cstdint>
#include <vector>

namespace pelto {

/// Binary data; written in JSON as standard Base64 text.
struct Bytes {
    std::vector<std::uint8_t> data;

    bool operator==(const Bytes&) const = default;
    auto operator<=>(const Bytes&) const = default;
};

template <> struct Coder<Bytes> {
    static Json encode(const Bytes& value, const Encoder&) { return base64Encode(value.data); }
    static Bytes decode(const Decoder& d) {
        if (!d.value().is_string())
            d.failTypeMismatch("Data");
        auto bytes = base64Decode(d.value().get_ref<const std::string&>());
        if (!bytes)
            d.failTypeMismatch("Data");
        return Bytes{std::move(*bytes)};
    }
};

} // namespace pelto
