#pragma once

// Hashes of records of doubles that agree with their exact equality: 0 and -0 are equal, so they
// must hash alike. The fields go through the one mixing chain of HashMix.h.

#include "base/HashMix.h"

#include <cstddef>
#include <initializer_list>

namespace pelto {

[[nodiscard]] inline std::size_t hashDoubles(std::initializer_list<double> values) noexcept {
    HashMix h;
    for (double v : values)
        h.add(v); // -0 is hashed as +0
    return static_cast<std::size_t>(h.value());
}

} // namespace pelto
