#pragma once

// Where a text layer's shape comes from: the glyph outlines of its text laid out in its box. The
// layer geometry asks through this one function so that it does not depend on the text layout
// service itself.

#include "core/model/Geometry.h"
#include "core/model/TextData.h"
#include "render/geometry/Path.h"

namespace pelto::Geometry {

/// The outlines of every laid-out glyph of `text` in a box of `box`, in the layer's coordinates
/// (y down), filled with the non-zero rule; empty for empty text.
[[nodiscard]] Path textOutlines(const TextData& text, Size box);

} // namespace pelto::Geometry
