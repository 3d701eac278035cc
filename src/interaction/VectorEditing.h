#pragma once

// The records of vector point editing that the interaction holds and the canvas reads: the open edit
// session, the bend gesture's payload, the point overlay, the pen's rubber band and the marker of the
// variable-width tool.

#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace pelto {

/// Point editing of one vector layer, also the pen's drawing (`isPen`). Shared by reference between
/// the interaction and the pen code; indices in `selected` that no longer name a vertex (after undo
/// or a collaborator's change) are skipped wherever they are read.
class VectorEditSession {
public:
    VectorEditSession(NodeID node, bool isPen) : isPen(isPen), node_(node) {}

    [[nodiscard]] NodeID node() const { return node_; }

    /// Indices of the selected vertices.
    std::set<std::int64_t> selected;
    bool isPen = false;
    /// The vertex the next pen point connects to; none when the next point starts unconnected.
    std::optional<std::int64_t> penLast;
    /// The outgoing handle of `penLast`, waiting to become the next pen segment's `tangentStart`.
    std::optional<Point> pendingTangent;

private:
    NodeID node_;
};

/// The payload of a bend drag: the segment, the curve parameter and the curve point grabbed (layer
/// coordinates), and the segment's tangents at the press.
struct BendDrag {
    std::int64_t segment = 0;
    double t = 0;
    Point grabbed;
    Point tangentStart;
    Point tangentEnd;
    bool operator==(const BendDrag&) const = default;
};

/// What the canvas draws for the session: the points and the handles of selected points, in layer
/// coordinates mapped to the page by `transform`.
struct VectorOverlay {
    struct Vertex {
        Point point;
        bool selected = false;
        bool operator==(const Vertex&) const = default;
    };
    struct Handle {
        Point vertex;
        Point handle;
        bool operator==(const Handle&) const = default;
    };
    AffineTransform transform;
    std::vector<Vertex> vertices;
    std::vector<Handle> handles;
};

/// The pen's rubber band from the last point to the pointer, page coordinates.
struct PenPreview {
    Point from;
    Point to;
    bool operator==(const PenPreview&) const = default;
};

/// The variable-width tool's marker: the stroke point (page), the unit normal there (page
/// orientation), the stroke's width and the position 0…1 along the stroke.
struct WidthHover {
    Point point;
    Point normal;
    double width = 0;
    double position = 0;
    bool operator==(const WidthHover&) const = default;
};

} // namespace pelto
