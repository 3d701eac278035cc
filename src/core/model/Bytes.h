#pragma once

#include "core/coding/CompiledCoder.h"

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
    static Json encode(const Bytes& value, const Encoder& e);
    static Bytes decode(const Decoder& d);
    static Bytes read(JsonPull& p);
    static void write(const Bytes& value, JsonWriter& w);
};

} // namespace pelto
