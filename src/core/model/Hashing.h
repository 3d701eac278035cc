#pragma once

// Hashes of records of doubles that agree with their exact equality: 0 and -0 are equal, so they
// must hash alike.

#include <cstddef>
#include <functional>
#include <initializer_list>

namespace pelto {

[[nodiscard]] inline std::size_t hashDoubles(std::initializer_list<double> values) noexcept {
    std::size_t h = 0;
    for (double v : values)
        h = h * 1099511628211u ^ std::hash<double>{}(v + 0.0); // -0 + 0 is +0
    return h;
}

} // namespace pelto
