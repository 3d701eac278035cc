#pragma once

// Snap candidates of one container: the edges and centres of its visible direct children and of the
// container itself, its ruler guides and its layout-grid lines, as vertical (x) and horizontal (y)
// lines in page coordinates. A snapper is a snapshot taken once per gesture (or per container change)
// and asked on every drag step for the offset that brings the dragged edges onto the nearest line.

#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <set>
#include <span>
#include <vector>

namespace pelto {

class Document;

/// One straight guide line to draw, page coordinates.
struct SnapGuide {
    Point start;
    Point end;
    bool operator==(const SnapGuide&) const = default;
};

class Snapper {
public:
    /// A candidate line at `value`; `span` is the page rectangle a guide drawn for it must cover.
    struct Candidate {
        double value = 0;
        Rect span;
    };
    struct Result {
        Point delta;
        std::vector<SnapGuide> guides;
    };

    Snapper() = default;
    /// The candidates of `container` as shown in the page rectangle `visible`: with `objects` its
    /// children (on a page only those meeting `visible`), its own bounds and its ruler guides; with
    /// `layoutGrids` the lines of its layout grids. `excluding` lists the dragged layers.
    Snapper(const Document& doc, NodeID container, const std::set<NodeID>& excluding, Rect visible,
            bool objects, bool layoutGrids, double zoom);

    /// The offset to add to the dragged rectangle `rect` and the guides to draw after it: each axis
    /// takes the candidate strictly closer than `threshold` to one of its edges (the first found on
    /// a tie: earlier edge, then earlier candidate). An empty edge list leaves that axis alone.
    [[nodiscard]] Result snap(const Rect& rect, double threshold, std::span<const double> xEdges,
                              std::span<const double> yEdges) const;

    std::vector<Candidate> xs;
    std::vector<Candidate> ys;

private:
    void addRect(const Rect& r);
    void addLayoutGrids(const Document& doc, NodeID container, Rect visible, double zoom);
};

} // namespace pelto
