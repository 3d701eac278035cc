#pragma once

// Change serials: one process-wide counter whose numbers mark every stored layer value and every
// subtree stamp. Renderers and caches compare serials to know whether anything under a layer changed
// since they last looked, across all documents of the process, so a number is never given out twice.

#include <cstdint>

namespace pelto {

struct Serial {
    Serial() = delete;

    /// The next number: one more than the last one given out by any thread; the first of a process is 1.
    /// Serials are not saved, so they only order changes within one run.
    [[nodiscard]] static std::uint64_t next() noexcept;
};

} // namespace pelto
