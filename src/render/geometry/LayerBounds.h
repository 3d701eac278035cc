#pragma once

// How far a layer's drawing reaches: for culling, tile invalidation, export sizes, zooming to a
// selection and lifting layers during a drag.
//
// Two extents are kept apart. Own bounds cover the layer alone: its box or outline, the reach of its
// stroke and of its own effects. Local bounds add every visible descendant, in the layer's own
// coordinates. Both are cached process-wide under keys that change whenever what they depend on
// changes (the box serial for own bounds, the subtree stamp for local bounds), so asking again costs
// one lookup. A rectangle with no extent at all is `Rect::null()`; uniting with it changes nothing.
//
// Safe to call from any thread.

#include "core/document/tree/Document.h"
#include "render/cache/ShardedCache.h"

#include <cstdint>

namespace pelto {

using BoundsCache = ShardedCache<std::uint64_t, Rect>;

namespace Geometry {

/// The layer's local bounds mapped into page coordinates; the null rectangle when the layer is
/// missing or draws nothing.
[[nodiscard]] Rect renderBounds(NodeID id, const Document& document);

/// The layer and its visible descendants, in the layer's coordinates. A frame-like layer that clips
/// its content and a boolean operation (whose outline already holds its children) give their own
/// bounds.
[[nodiscard]] Rect localBounds(const NodeBox& box, const Document& document);

/// The layer alone, in its own coordinates: the null rectangle for pages and groups.
[[nodiscard]] Rect ownBounds(const NodeBox& box, const Document& document);

/// The caches behind `ownBounds` and `localBounds`: 256 shards of 781 entries each, made on first use.
[[nodiscard]] BoundsCache& ownBoundsCache();
[[nodiscard]] BoundsCache& subtreeBoundsCache();

} // namespace Geometry

} // namespace pelto
