#pragma once

// The outline that casts a layer's drop shadow, grown or shrunk by the shadow's spread, and the
// identity under which silhouettes and shadow masks are cached.
//
// Boxes that look alike cast alike: a rectangle, section or frame-like layer without per-side stroke
// widths is identified by what shapes its silhouette (size, corner radii, smoothing and a visible
// stroke's weight and alignment), so a thousand equal cards share one silhouette and one blurred
// mask. Any other layer is identified by its box serial, which changes with every change of it.
//
// These are steps of the render walk; any thread may call them.

#include "core/document/tree/ChangeLog.h"
#include "core/model/Node.h"
#include "render/effects/EffectCaches.h"
#include "render/geometry/ShapePath.h"
#include "render/path/Path.h"

#include <cstdint>
#include <memory>

namespace pelto::Effects {

/// The high bit that marks a look-alike identity; a serial never has it.
inline constexpr std::uint64_t lookAlikeBit = 0x8000000000000000ull;

/// Whether the layer's silhouette follows from its box alone: a rectangle, section or frame-like
/// layer whose stroke has no per-side widths.
[[nodiscard]] bool isBoxLike(const Node& node);

/// The cache identity of the layer's silhouette (see above).
[[nodiscard]] std::uint64_t silhouetteIdentity(const NodeBox& box, const Node& node);

/// The layer's shadow-casting outline in its own coordinates, grown by `spread` points (shrunk when
/// negative), filled with the non-zero rule; from `cache` when there. The outline is the
/// layer's box (rounded, and grown by the part of a visible stroke that lies outside it) for a
/// box-like layer; otherwise the fill area (for text, or when a fill is visible) joined with the
/// stroke's area when the stroke is visible. Spreads that round to the same 1/64 point share an
/// entry. A layer that casts nothing gives an empty path.
[[nodiscard]] std::shared_ptr<const Path> silhouette(const NodeBox& box, const Node& node,
                                                     const ShapePath& shape, double spread,
                                                     SilhouetteCache& cache = silhouetteCache());

/// Whether a mask layer must mask through a rendered bitmap rather than a clip to its outline: never
/// for a vector mask, always for a luminance mask; an alpha mask when the layer is translucent or
/// some visible fill is not an opaque solid colour at full paint opacity.
[[nodiscard]] bool needsBitmapMask(const Node& node);

} // namespace pelto::Effects
