#pragma once

// The outline of a vector layer: vertices, cubic segments between them, and filled regions made of
// loops of segments. Positions are in the layer's own coordinates.
//
// Indices (segment ends into `vertices`, loop entries into `segments`) are stored, written and read
// as they stand; nothing here checks them except `bounds`, which leaves out a segment that names a
// vertex that does not exist. Consumers must check before they index.
//
// Vertices and segments have a compact JSON form: a plain vertex is [x, y] and a straight segment
// [start, end].

#include "core/coding/CompiledCoder.h"
#include "core/model/Geometry.h"
#include "core/model/Paint.h"
#include "core/model/StrokeProps.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace pelto {

/// How the two handles at a vertex follow each other when one is dragged.
enum class HandleMirroring { none, angle, angleAndLength };

template <> struct EnumNames<HandleMirroring> {
    static constexpr std::string_view typeName = "HandleMirroring";
    static constexpr std::array<std::string_view, 3> names{"none", "angle", "angleAndLength"};
};

enum class WindingRule { nonZero, evenOdd };

template <> struct EnumNames<WindingRule> {
    static constexpr std::string_view typeName = "WindingRule";
    static constexpr std::array<std::string_view, 2> names{"nonZero", "evenOdd"};
};

struct VectorVertex {
    VectorVertex() = default;
    explicit VectorVertex(Point position) : position(position) {}

    Point position;
    /// Rounding of the corner at this vertex.
    double cornerRadius = 0;
    HandleMirroring mirroring = HandleMirroring::none;
    /// End cap of an open path that ends here.
    std::optional<StrokeCap> cap;
    std::optional<StrokeJoin> join;

    /// True when only the position differs from the initial values, so the short form [x, y] says it all.
    [[nodiscard]] bool isPlain() const {
        return cornerRadius == 0 && mirroring == HandleMirroring::none && !cap && !join;
    }

    bool operator==(const VectorVertex&) const = default;
    static VectorVertex schemaDefault() { return {}; }
};

/// The cubic Bézier curve from vertex `start` to vertex `end` with control points start position +
/// `tangentStart` and end position + `tangentEnd`.
struct VectorSegment {
    VectorSegment() = default;
    VectorSegment(std::int64_t start, std::int64_t end, Point tangentStart = {}, Point tangentEnd = {})
        : start(start), end(end), tangentStart(tangentStart), tangentEnd(tangentEnd) {}

    /// Index of the start vertex.
    std::int64_t start = 0;
    /// Index of the end vertex.
    std::int64_t end = 0;
    /// First control point, as an offset from the start vertex.
    Point tangentStart;
    /// Second control point, as an offset from the end vertex.
    Point tangentEnd;

    /// Both tangents exactly zero: a straight line.
    [[nodiscard]] bool isStraight() const { return tangentStart == Point{} && tangentEnd == Point{}; }

    bool operator==(const VectorSegment&) const = default;
    static VectorSegment schemaDefault() { return {}; }
};

struct VectorRegion {
    VectorRegion() = default;
    VectorRegion(std::vector<std::vector<std::int64_t>> loops, WindingRule windingRule)
        : windingRule(windingRule), loops(std::move(loops)) {}

    WindingRule windingRule = WindingRule::nonZero;
    /// Each loop a ring of indices into `segments`.
    std::vector<std::vector<std::int64_t>> loops;
    /// Paints of the region; a present but empty list leaves the region unfilled.
    std::optional<std::vector<Paint>> fills;

    bool operator==(const VectorRegion&) const = default;
    static VectorRegion schemaDefault() { return {}; }
    template <class Self = VectorRegion> static constexpr auto codingFields() {
        return std::tuple{field("windingRule", &Self::windingRule), field("loops", &Self::loops),
                          field("fills", &Self::fills)};
    }
};
template <> struct Coder<VectorRegion> : CompiledCoder<VectorRegion> {};
extern template struct CompiledCoder<VectorRegion>;

struct VectorNetwork {
    std::vector<VectorVertex> vertices;
    std::vector<VectorSegment> segments;
    std::vector<VectorRegion> regions;

    /// The smallest rectangle holding every vertex (used by a segment or not) and every point of every
    /// curved segment; the zero rectangle without vertices.
    [[nodiscard]] Rect bounds() const;

    /// Scales the network about the origin by new size / old size on each axis; an axis whose old
    /// length is (nearly) zero is left unscaled.
    void resize(Size from, Size to);

    /// Moves every vertex by `transform` and turns every tangent by its linear part, so the curves
    /// follow exactly. Corner radii, mirroring, caps, joins and regions stay as they are.
    void apply(const AffineTransform& transform);

    bool operator==(const VectorNetwork&) const = default;
    static VectorNetwork schemaDefault() { return {}; }
    template <class Self = VectorNetwork> static constexpr auto codingFields() {
        return std::tuple{field("vertices", &Self::vertices), field("segments", &Self::segments),
                          field("regions", &Self::regions)};
    }
};
template <> struct Coder<VectorNetwork> : CompiledCoder<VectorNetwork> {};
extern template struct CompiledCoder<VectorNetwork>;

/// [x, y] for a plain vertex, otherwise {"position": [x, y]} with each other field only when it is
/// not at its initial value. Both forms are read; elements of the array past the second are ignored.
template <> struct Coder<VectorVertex> {
    static Json encode(const VectorVertex& vertex, const Encoder& e);
    static VectorVertex decode(const Decoder& d);
    static VectorVertex read(JsonPull& p);
    static void write(const VectorVertex& vertex, JsonWriter& w);
};

/// [start, end] for a straight segment, otherwise [start, end, tsx, tsy, tex, tey]. Also read from
/// {"start", "end", "tangentStart", "tangentEnd"} with the tangents optional; never written so.
template <> struct Coder<VectorSegment> {
    static Json encode(const VectorSegment& segment, const Encoder& e);
    static VectorSegment decode(const Decoder& d);
    static VectorSegment read(JsonPull& p);
    static void write(const VectorSegment& segment, JsonWriter& w);
};

} // namespace pelto
