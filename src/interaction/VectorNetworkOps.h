#pragma once

// Operations without state on vector networks: finding, splitting, smoothing, painting, cutting and
// erasing (`VectorOps`, what point editing and the vector tools are built on), and the topology,
// simplification, conversion and offset operations the vector commands apply (`VectorPathOps`).
//
// Everything here works in the network's own coordinates, takes a network by value or changes one
// passed in place, and never touches a document. Vertices and segments are referred to by list
// index; whatever removes vertices or segments keeps the remaining ones in order and renumbers every
// reference (segment ends, loop entries). Repeated searches stop after `maxPasses`.
//
// Valid networks: every segment end names a vertex and every loop entry names a segment. The
// operations that index through those references check them first and throw `VectorNetworkError`
// for a damaged network instead of reading out of range; the searches (`nearestSegment`,
// `closedLoops`, `erase`, `components`, ...) skip damaged segments as they go.
//
//     VectorNetwork net = ...;
//     if (auto hit = VectorOps::nearestSegment(net, local, tolerance))
//         VectorOps::split(net, hit->segment, hit->t);
//     net = VectorPathOps::simplify(net, 0.75);

#include "base/Error.h"
#include "core/model/VectorNetwork.h"
#include "render/path/Path.h"
#include "render/path/Stroker.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelto {

/// A network whose references name nothing reached an operation that needs them.
class VectorNetworkError : public Error {
public:
    using Error::Error;
};

/// A loop or a set of segments, as indices into `VectorNetwork::segments`.
using SegmentLoop = std::vector<std::int64_t>;

namespace VectorOps {

inline constexpr int maxPasses = 10000;

/// The first broken reference of `network`, as a sentence ("Segment 3 ends at vertex 9, but the
/// network has 4 vertices."); none for a valid network.
[[nodiscard]] std::optional<std::string> invalidReference(const VectorNetwork& network);
/// Throws `VectorNetworkError` naming the first broken reference.
void requireValid(const VectorNetwork& network);
/// Every segment end names a vertex and every loop entry a segment.
[[nodiscard]] inline bool isValid(const VectorNetwork& network) {
    return !invalidReference(network);
}

/// The point at `t` (0…1) of segment `segment`, whose ends must be vertices.
[[nodiscard]] Point pointOnSegment(const VectorNetwork& network, std::int64_t segment, double t);

struct SegmentHit {
    std::int64_t segment = 0;
    double t = 0;
    Point point;
    bool operator==(const SegmentHit&) const = default;
};

/// The segment nearest to `point` within `tolerance` (a later segment wins a tie), with the
/// parameter and the point of the curve nearest to it; none when no segment lies that close.
[[nodiscard]] std::optional<SegmentHit> nearestSegment(const VectorNetwork& network, Point point,
                                                       double tolerance);
/// Inserts a vertex on `segment` at `t` keeping the curve's shape: the segment becomes the first
/// half and the second half is appended; every loop through the segment runs through both halves.
/// Returns the new vertex's index.
std::int64_t split(VectorNetwork& network, std::int64_t segment, double t);
/// Makes a sharp vertex smooth (handles along its neighbours' direction, a third of the distance to
/// each neighbour long) or a smooth one sharp (every handle at it zero).
void toggleSmooth(VectorNetwork& network, std::int64_t vertex);

/// The closed loops of the network in walking order, found by walking from each unvisited segment
/// through vertices where exactly two segments meet.
[[nodiscard]] std::vector<SegmentLoop> closedLoops(const VectorNetwork& network);
/// The fill path of one loop.
[[nodiscard]] Path loopPath(const VectorNetwork& network, const SegmentLoop& loop);
/// Paints or unpaints the smallest closed loop around `point`; true when the network changed.
/// A network without regions first gets one region per closed loop, filled by the layer's fills
/// when `layerHasFills`, else unfilled, so the click always turns the clicked loop over and nothing
/// else.
bool togglePaint(VectorNetwork& network, Point point, bool layerHasFills);
/// Splits `segment` at `t` (0 < t < 1) and separates the halves: the second half starts at a copy
/// of the new vertex. Loops through the segment are dropped, and regions left without loops.
void cut(VectorNetwork& network, std::int64_t segment, double t);
/// Removes every segment passing within `radius` of one of `points`; true when any was removed.
bool erase(VectorNetwork& network, const std::vector<Point>& points, double radius);
/// Removes the segments `segments` and every vertex no remaining segment uses; loops that lose a
/// segment go, and regions left without loops.
void remove(VectorNetwork& network, const std::set<std::int64_t>& segments);
/// The position 0…1 along the whole stroke of the point at `t` on `segment`, in steps of 1/24 of a
/// segment.
[[nodiscard]] double strokePosition(const VectorNetwork& network, std::int64_t segment, double t);
/// The unit normal of `segment` at `t`: the direction of travel turned a quarter turn.
[[nodiscard]] Point normal(const VectorNetwork& network, std::int64_t segment, double t);

} // namespace VectorOps

namespace VectorPathOps {

/// The number of segment ends at `vertex` (a segment from the vertex to itself counts twice).
[[nodiscard]] int degree(const VectorNetwork& network, std::int64_t vertex);
/// The segments touching `vertex`, ascending, each once.
[[nodiscard]] std::vector<std::int64_t> attached(const VectorNetwork& network, std::int64_t vertex);
/// The unit direction in which `segment` leaves `vertex` (its end when `vertex` is not its start),
/// or (0, 0) when all its points coincide.
[[nodiscard]] Point departure(const VectorNetwork& network, std::int64_t segment, std::int64_t vertex);
/// Removes the vertices of `vertices` (indices naming nothing are ignored) with their segments.
void removeVertices(VectorNetwork& network, const std::set<std::int64_t>& vertices);
/// The networks side by side, references shifted.
[[nodiscard]] VectorNetwork merge(const std::vector<VectorNetwork>& networks);
/// Moves every segment end at `remove` to `keep`, drops the segments that become points, and
/// `remove` with them; the regions are emptied.
void weld(VectorNetwork& network, std::int64_t keep, std::int64_t remove);
/// Connects vertices `i` and `j` with a new segment (welds them when less than 0.01 apart); a smooth
/// join gives both ends handles continuing their paths. The regions are emptied.
void join(VectorNetwork& network, std::int64_t i, std::int64_t j, bool smooth);
/// Welds open ends at most `tolerance` apart, pair by pair, until none are.
void weldCoincidentEndpoints(VectorNetwork& network, double tolerance);
/// `vertices` after the vertex `removed` is gone: it leaves and higher members move down by one.
[[nodiscard]] std::set<std::int64_t> remap(const std::set<std::int64_t>& vertices, std::int64_t removed);
/// Deletes `vertices`, bridging each vertex between exactly two segments with one segment that keeps
/// the outer handles.
void heal(VectorNetwork& network, std::set<std::int64_t> vertices);
/// The connected parts of the network that have segments, in order of their lowest vertex; the
/// network itself when it is connected.
[[nodiscard]] std::vector<VectorNetwork> components(const VectorNetwork& network);
/// Removes vertices between two segments, best fit first, while the fitted cubic stays within
/// `tolerance` of the two segments it replaces.
[[nodiscard]] VectorNetwork simplify(const VectorNetwork& network, double tolerance);
/// The network drawing `path`, without regions: a vertex per element end, closes folded into the
/// start when they return to it.
[[nodiscard]] VectorNetwork network(const Path& path);
/// The network grown (positive distance) or shrunk by `distance`; none when a shrink leaves no area
/// or the network encloses no area to shrink. The result is made of straight segments and has no
/// regions.
[[nodiscard]] std::optional<VectorNetwork> offset(const VectorNetwork& network, double distance,
                                                  LineJoin join);

} // namespace VectorPathOps

} // namespace pelto
