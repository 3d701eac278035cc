#pragma once

#include "core/model/LayoutGrid.h"

#include <cstdint>

namespace pelto::testing {

/// A columns, rows or grid pattern of `count` lanes of `size` with `gutter` between them, placed by
/// `alignment` and `offset`.
inline LayoutGrid lanes(LayoutGridPattern pattern, LayoutGridAlignment alignment, std::int64_t count, double size,
                 double gutter, double offset) {
    LayoutGrid g;
    g.pattern = pattern;
    g.alignment = alignment;
    g.count = count;
    g.sectionSize = size;
    g.gutter = gutter;
    g.offset = offset;
    return g;
}

} // namespace pelto::testing
