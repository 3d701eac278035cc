#pragma once

// A uniform grid over a list of rectangles (one a child, in list order), for the indexes that name
// the children of a long list near a point or within an area: the hit test's and the tile walk's.
//
// The grid never decides: it names positions whose rectangles may lie in the cells an area reaches,
// together with those every query names (`loose`: not finite, beyond the reach given at build or
// spanning too many cells; `moved`: changed since the build), possibly twice and possibly `none` (a
// position removed since the build). The index using it applies its own exact test.
//
//     RectGrid grid;
//     grid.build(bounds);                        // null rectangles are left out
//     std::vector<std::uint32_t> near;
//     grid.gather(x - r, y - r, x + r, y + r, near);
//     grid.splice(prefix, removed, added);       // the list changed in one place
//
// A value; not thread-safe.

#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace pelto {

class RectGrid {
public:
    /// A position removed since the grid was built.
    static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    /// A rectangle spanning more cells than this is loose, so one board behind many small layers
    /// does not fill the grid with copies of itself.
    static constexpr std::int64_t maximumSpan = 64;
    /// About one cell a rectangle, and at most this many cells along either axis.
    static constexpr std::int64_t maximumCells = 1024;

    /// Places `bounds` in a new grid over the finite ones within `reach` of the origin on both axes;
    /// the others are loose. Forgets what was moved.
    void build(std::span<const Rect> bounds, double reach = std::numeric_limits<double>::infinity());

    /// Appends the positions in the cells the finite area from (`minX`, `minY`) to (`maxX`, `maxY`)
    /// meets, and every loose and moved position, in no particular order.
    void gather(double minX, double minY, double maxX, double maxY, std::vector<std::uint32_t>& out) const;

    /// Whether the area meets the extent of the placed rectangles (false when none is placed).
    [[nodiscard]] bool reaches(double minX, double minY, double maxX, double maxY) const;
    /// How many cells the area meets, and how many there are.
    [[nodiscard]] std::int64_t cellsMet(double minX, double minY, double maxX, double maxY) const;
    [[nodiscard]] std::int64_t cellCount() const { return cols_ * rows_; }
    [[nodiscard]] double cellWidth() const { return cellW_; }
    [[nodiscard]] double cellHeight() const { return cellH_; }

    /// Has every query name `at` until the next build.
    void noteMoved(std::uint32_t at);
    [[nodiscard]] std::size_t movedCount() const { return moved_.size(); }

    /// How one list became another, seen as one change in one place: the `removed` elements from
    /// `prefix` on gave way to `added` new ones, and what follows them is the same.
    struct Change {
        std::size_t prefix = 0;
        std::size_t removed = 0;
        std::size_t added = 0;
    };
    [[nodiscard]] static Change changeBetween(std::span<const NodeID> before, std::span<const NodeID> after);

    /// The list changed as `change` says. Later positions are shifted, removed ones become `none`,
    /// and the new ones are moved.
    void splice(const Change& change);

    /// A list kept beside the grid, one element a position, takes `change` the same way: the removed
    /// elements go and `fresh` stands for each new one.
    template <class Element>
    static void splice(std::vector<Element>& list, const Change& change, const Element& fresh) {
        const auto from = list.begin() + static_cast<std::ptrdiff_t>(change.prefix);
        list.insert(list.erase(from, from + static_cast<std::ptrdiff_t>(change.removed)), change.added,
                    fresh);
    }

private:
    [[nodiscard]] std::int64_t column(double x) const;
    [[nodiscard]] std::int64_t row(double y) const;

    double x0_ = 0;
    double y0_ = 0;
    double x1_ = 0;
    double y1_ = 0;
    double cellW_ = 1;
    double cellH_ = 1;
    std::int64_t cols_ = 0;
    std::int64_t rows_ = 0;
    // Cells row by row: `cellStart_` has one more element than there are cells, and each cell lists
    // positions in ascending order (or `none`).
    std::vector<std::uint32_t> cellStart_;
    std::vector<std::uint32_t> cellItems_;
    std::vector<std::uint32_t> loose_;
    std::vector<std::uint32_t> moved_;
};

} // namespace pelto
