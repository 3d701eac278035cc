#pragma once

// The path of the GPU scene model: moves, lines, cubics and closes, with the loose bounds of every
// point it names, its fill rule, an optional rectangle known to lie inside its fill, and an identity
// key that lets flattened edges be reused across frames.
//
// A `GPU::Path` is a value. Its element list is shared between copies and copied only when a copy
// that shares it is changed, so items and frames holding paths are cheap to copy and safe to hand
// between threads.
//
//     GPU::Path p = GPU::Path::roundedRect({{0, 0}, {100, 40}}, 8);
//     p.key = layerPathKey;          // lets the geometry cache reuse its edges
//     items.push_back(GPU::Item::fill(p, GPU::Paint::solid(red), pageTransform));

#include "core/model/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pelto {
class Path;
}

namespace pelto::GPU {

class Path {
public:
    /// One element. `p0`, `p1`, `p2` are the points the kind names: move and line use `p0`; a cubic
    /// has its first control point in `p0`, its second in `p1` and its end in `p2`; a close none.
    struct El {
        enum class Kind : std::uint8_t { move, line, cubic, close };
        Kind kind = Kind::move;
        Point p0;
        Point p1;
        Point p2;

        [[nodiscard]] static El move(Point p) { return {Kind::move, p, {}, {}}; }
        [[nodiscard]] static El line(Point p) { return {Kind::line, p, {}, {}}; }
        [[nodiscard]] static El cubic(Point c1, Point c2, Point e) { return {Kind::cubic, c1, c2, e}; }
        [[nodiscard]] static El close() { return {Kind::close, {}, {}, {}}; }

        bool operator==(const El&) const = default;
    };

    /// The empty path: no elements, null bounds, no interior, non-zero rule, key 0.
    Path() = default;
    /// The elements of `path` with every point mapped by `transform`; quadratic curves become the
    /// cubics that draw them. Bounds hold every mapped point, control points included.
    Path(const pelto::Path& path, const AffineTransform& transform);

    /// Move, three lines and a close around `r`, starting at its top-left corner. The interior is `r`
    /// itself, as given (not standardised).
    [[nodiscard]] static Path rect(const Rect& r);
    /// Four lines and four quarter-circle cubics of radius `radius`, used as given (not clamped to
    /// the rectangle). The interior is `r` inset by 0.3 × radius, which the arcs never enter.
    [[nodiscard]] static Path roundedRect(const Rect& r, double radius);
    /// Four cubics around the ellipse inscribed in `r`, starting at the middle of its right side.
    [[nodiscard]] static Path ellipse(const Rect& r);

    void move(Point p);
    void line(Point p);
    void cubic(Point c1, Point c2, Point e);
    void close();
    /// Appends `other`'s elements; bounds become the union and the interior is forgotten, while the
    /// fill rule and key stay this path's own.
    void append(const Path& other);

    /// The end point of the last element that has one (closes are skipped); (0, 0) when none has.
    [[nodiscard]] Point lastPoint() const;

    [[nodiscard]] const std::vector<El>& els() const;
    /// Replaces the elements; bounds, interior, rule and key are left to the caller.
    void setEls(std::vector<El> els);

    /// Union of every point the elements name (loose: a cubic's control points count).
    Rect bounds = Rect::null();
    /// Even-odd fill rule when true, non-zero winding when false.
    bool evenOdd = false;
    /// A rectangle in path coordinates that lies wholly inside the filled region, when one is known.
    std::optional<Rect> interior;
    /// Identity of the geometry given by its producer; 0 means none (never reused).
    std::uint64_t key = 0;

    /// Equal elements, bounds, rule, interior and key.
    bool operator==(const Path& other) const;

private:
    std::vector<El>& mutableEls();

    std::shared_ptr<std::vector<El>> els_;
};

} // namespace pelto::GPU
