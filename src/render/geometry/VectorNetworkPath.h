#pragma once

// Conversions between a vector layer's network and paths: the network's fill and stroke paths for
// drawing, hit testing and export, and a network made from any path (shapes turned into vectors,
// outlined strokes, imported SVG, agents' path data).

#include "core/model/VectorNetwork.h"
#include "render/path/Path.h"

namespace pelto {

/// The paths of a vector network: `fill` from its regions (or, without regions, from every closed
/// chain of its segments), `stroke` from walking its segments as chains, and the fill rule.
struct VectorPaths {
    Path fill;
    Path stroke;
    /// One even-odd region makes the whole fill even-odd.
    bool evenOdd = false;

    [[nodiscard]] FillRule fillRule() const { return evenOdd ? FillRule::evenOdd : FillRule::nonZero; }

    bool operator==(const VectorPaths&) const = default;
};

namespace Geometry {

/// Fill and stroke paths of `network`. Segments naming a vertex that does not exist, and loop entries
/// naming a segment that does not exist, are left out everywhere.
[[nodiscard]] VectorPaths vectorPaths(const VectorNetwork& network);
/// The `fill` of `vectorPaths`.
[[nodiscard]] Path vectorFillPath(const VectorNetwork& network);
/// The `stroke` of `vectorPaths`: what the vector editing tools and overlays outline.
[[nodiscard]] Path vectorStrokePath(const VectorNetwork& network);

/// The network drawing `path`: a vertex per element end, a segment per line or curve (quadratics as
/// their exact cubics, zero-length lines skipped), and one region of `rule` holding every closed
/// subpath as a loop (no region when nothing is closed). Open subpaths give vertices and segments
/// only.
[[nodiscard]] VectorNetwork network(const Path& path, FillRule rule);

} // namespace Geometry

} // namespace pelto
