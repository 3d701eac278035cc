#pragma once

// The shape of a layer, built once per version of the layer and shared through a process-wide cache
// by everything that draws, exports, bounds or hits layers.
//
// The cache never forgets an entry because a layer changed: the key changes instead. A layer's key is
// the serial of its stored box, which every write replaces; a boolean operation's key follows the
// subtree stamp of the layer, as its outline depends on every layer below it. Entries leave only by
// the cache's generation turnover or a purge of the whole cache.
//
//     std::shared_ptr<const ShapePath> s = Geometry::shape(*document.box(id), document);
//     if (s->closed) ... s->fill ...
//
// Safe to call from any thread: the cache locks per shard, and two threads building the same missing
// shape store equal values.

#include "core/document/tree/Document.h"
#include "render/cache/ShardedCache.h"
#include "render/geometry/ShapePath.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace pelto {

using ShapeCache = ShardedCache<std::uint64_t, std::shared_ptr<const ShapePath>>;

namespace Geometry {

/// Mixed into the subtree stamp of a boolean operation so that its key cannot equal the serial of a
/// plain layer's box.
inline constexpr std::uint64_t booleanKeySalt = 0x9e3779b97f4a7c15;

/// The cached shape of the layer in `box`, built and stored on a miss. Never null.
[[nodiscard]] std::shared_ptr<const ShapePath> shape(const NodeBox& box, const Document& document);

/// The key under which `shape` caches the layer; nothing for a boolean operation whose subtree was
/// never stamped, whose outline therefore has no key that names its version and is not cached.
[[nodiscard]] std::optional<std::uint64_t> shapeKey(const NodeBox& box, const Document& document);

/// The process-wide shape cache: 256 shards of 781 entries, every shape costing 1. Made on first use.
[[nodiscard]] ShapeCache& shapeCache();

} // namespace Geometry

} // namespace pelto
