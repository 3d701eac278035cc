#include "core/document/tree/Serial.h"

#include <atomic>

namespace pelto {

namespace {

// Constant-initialised, so it exists before any code of the process can draw from it. A single atomic
// increment both makes the numbers unique and orders them as they are drawn.
std::atomic<std::uint64_t> counter{0};

} // namespace

std::uint64_t Serial::next() noexcept {
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace pelto
