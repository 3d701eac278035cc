#pragma once

// Art of our own for the few dotted symbol names the inspector shows (distribute, tidy up, quarter
// turn, both flips, individual padding), which this platform has no symbol library to draw. Same
// form as IconSet: one 16 by 16 SVG source per name, sorted by name.

#include "ui/foundation/IconSet.h"

#include <span>

namespace pelto::SymbolArt {

[[nodiscard]] std::span<const IconSet::Entry> entries();

} // namespace pelto::SymbolArt
