// Vector networks from their binary blob, and networks rebuilt from outline path commands.

#include "figimport/FigImporter.h"

#include <cmath>
#include <cstring>

namespace pelto {

namespace {

constexpr std::uint32_t maxVertices = 1'000'000;
constexpr std::uint32_t maxSegments = 1'000'000;
constexpr std::uint32_t maxRegions = 100'000;
constexpr std::uint32_t maxLoops = 100'000;
constexpr std::uint32_t maxLoopLength = 1'000'000;
constexpr double closeTolerance = 0.0001;

// Little-endian reads over a blob; any read past its end ends the decoding.
class BlobReader {
public:
    explicit BlobReader(const std::vector<std::uint8_t>& data) : data_(data) {}
    [[nodiscard]] bool has(std::size_t n) const { return data_.size() - at_ >= n; }
    std::optional<std::uint32_t> u32() {
        if (!has(4))
            return std::nullopt;
        std::uint32_t v;
        std::memcpy(&v, data_.data() + at_, 4);
        at_ += 4;
        return v;
    }
    // Not-finite values read as 0: a document holds only finite coordinates.
    std::optional<double> f32() {
        const auto bits = u32();
        if (!bits)
            return std::nullopt;
        float f;
        std::memcpy(&f, &*bits, 4);
        return std::isfinite(f) ? static_cast<double>(f) : 0.0;
    }
    std::optional<std::uint8_t> u8() {
        if (!has(1))
            return std::nullopt;
        return data_[at_++];
    }

private:
    const std::vector<std::uint8_t>& data_;
    std::size_t at_ = 0;
};

std::optional<std::int64_t> number(const KiwiValue* v) {
    return v ? v->asInt() : std::nullopt;
}

} // namespace

std::optional<VectorNetwork> FigImporter::vectorNetwork(const KiwiObject& node, Size size) {
    const KiwiObject* data = node.object("vectorData");
    if (!data)
        return std::nullopt;
    const auto blobIndex = data->integer("vectorNetworkBlob");
    if (!blobIndex || *blobIndex < 0 || static_cast<std::uint64_t>(*blobIndex) >= fig_.blobs().size())
        return std::nullopt;
    double sx = 1, sy = 1;
    if (const KiwiObject* normalized = data->object("normalizedSize")) {
        if (const double x = normalized->number("x").value_or(0); x > 0)
            sx = size.width / x;
        if (const double y = normalized->number("y").value_or(0); y > 0)
            sy = size.height / y;
    }
    std::unordered_map<std::int64_t, const KiwiObject*> styles;
    for (const KiwiObject* entry : data->objects("styleOverrideTable"))
        if (const auto n = number((*entry)["styleID"]))
            styles.insert_or_assign(*n, entry);

    BlobReader r(fig_.blobs()[static_cast<std::size_t>(*blobIndex)]);
    const auto vertexCount = r.u32(), segmentCount = r.u32(), regionCount = r.u32();
    if (!vertexCount || !segmentCount || !regionCount || *vertexCount >= maxVertices ||
        *segmentCount >= maxSegments || *regionCount >= maxRegions)
        return std::nullopt;
    // Records are checked against the blob's length before anything is reserved for them.
    if (!r.has(std::size_t{*vertexCount} * 12 + std::size_t{*segmentCount} * 28))
        return std::nullopt;

    VectorNetwork network;
    network.vertices.reserve(*vertexCount);
    for (std::uint32_t i = 0; i < *vertexCount; ++i) {
        const auto style = r.u32();
        const auto x = r.f32(), y = r.f32();
        if (!style || !x || !y)
            return std::nullopt;
        VectorVertex v({*x * sx, *y * sy});
        if (const auto entry = styles.find(*style); entry != styles.end()) {
            const KiwiObject& s = *entry->second;
            v.cornerRadius = s.number("cornerRadius").value_or(0);
            if (const auto cap = s.string("strokeCap"))
                v.cap = strokeCap(*cap);
            if (const auto join = s.string("strokeJoin"))
                v.join = *join == "BEVEL"   ? StrokeJoin::bevel
                         : *join == "ROUND" ? StrokeJoin::round
                                            : StrokeJoin::miter;
            const std::string_view mirroring = s.string("handleMirroring").value_or("");
            v.mirroring = mirroring == "ANGLE_AND_LENGTH" ? HandleMirroring::angleAndLength
                          : mirroring == "ANGLE"          ? HandleMirroring::angle
                                                          : HandleMirroring::none;
        }
        network.vertices.push_back(v);
    }
    network.segments.reserve(*segmentCount);
    for (std::uint32_t i = 0; i < *segmentCount; ++i) {
        (void)r.u32(); // style number: not used
        const auto start = r.u32();
        const auto tsx = r.f32(), tsy = r.f32();
        const auto end = r.u32();
        const auto tex = r.f32(), tey = r.f32();
        if (!start || !end || !tsx || !tsy || !tex || !tey || *start >= *vertexCount || *end >= *vertexCount)
            return std::nullopt;
        network.segments.emplace_back(*start, *end, Point{*tsx * sx, *tsy * sy}, Point{*tex * sx, *tey * sy});
    }
    for (std::uint32_t i = 0; i < *regionCount; ++i) {
        const auto word = r.u32();
        const auto loopCount = r.u32();
        if (!word || !loopCount || *loopCount >= maxLoops)
            return std::nullopt;
        VectorRegion region;
        region.windingRule = (*word & 1) != 0 ? WindingRule::nonZero : WindingRule::evenOdd;
        for (std::uint32_t l = 0; l < *loopCount; ++l) {
            const auto length = r.u32();
            if (!length || *length >= maxLoopLength || !r.has(std::size_t{*length} * 4))
                return std::nullopt;
            std::vector<std::int64_t> loop;
            loop.reserve(*length);
            for (std::uint32_t k = 0; k < *length; ++k) {
                const auto segment = r.u32();
                if (!segment || *segment >= *segmentCount)
                    return std::nullopt;
                loop.push_back(*segment);
            }
            region.loops.push_back(std::move(loop));
        }
        if (const auto entry = styles.find(*word >> 1);
            entry != styles.end() && entry->second->has("fillPaints"))
            region.fills = paints(entry->second->objects("fillPaints"));
        network.regions.push_back(std::move(region));
    }
    return network;
}

std::optional<VectorNetwork> FigImporter::networkFromGeometry(const KiwiObject& node) {
    std::vector<const KiwiObject*> paths = node.objects("fillGeometry");
    if (paths.empty())
        paths = node.objects("strokeGeometry");
    VectorNetwork network;
    for (const KiwiObject* path : paths) {
        const auto blob = number((*path)["commandsBlob"]);
        if (!blob || *blob < 0 || static_cast<std::uint64_t>(*blob) >= fig_.blobs().size())
            continue;
        const std::string_view winding = path->string("windingRule").value_or("");
        const WindingRule rule =
            winding == "ODD" || winding == "EVENODD" ? WindingRule::evenOdd : WindingRule::nonZero;

        std::optional<std::int64_t> current, subpathStart;
        std::vector<std::int64_t> loop;
        std::vector<std::vector<std::int64_t>> loops;
        const auto addVertex = [&](Point p) {
            network.vertices.emplace_back(p);
            return static_cast<std::int64_t>(network.vertices.size()) - 1;
        };
        const auto addSegment = [&](std::int64_t from, std::int64_t to, Point t0, Point t1) {
            network.segments.emplace_back(from, to, t0, t1);
            loop.push_back(static_cast<std::int64_t>(network.segments.size()) - 1);
        };
        BlobReader r(fig_.blobs()[static_cast<std::size_t>(*blob)]);
        for (;;) {
            const auto op = r.u8();
            if (!op)
                break;
            if (*op == 0) {
                if (current && subpathStart && *current != *subpathStart) {
                    const Point a = network.vertices[static_cast<std::size_t>(*current)].position;
                    const Point b = network.vertices[static_cast<std::size_t>(*subpathStart)].position;
                    if (a.distance(b) < closeTolerance && !loop.empty())
                        network.segments[static_cast<std::size_t>(loop.back())].end = *subpathStart;
                    else
                        addSegment(*current, *subpathStart, {}, {});
                }
                if (!loop.empty())
                    loops.push_back(std::exchange(loop, {}));
                current = subpathStart;
                continue;
            }
            const int operands = *op == 1 || *op == 2 ? 2 : *op == 3 ? 4 : *op == 4 ? 6 : -1;
            if (operands < 0 || !r.has(static_cast<std::size_t>(operands) * 4))
                break;
            double v[6] = {};
            for (int i = 0; i < operands; ++i)
                v[i] = *r.f32();
            if (*op == 1) {
                loop.clear();
                current = subpathStart = addVertex({v[0], v[1]});
                continue;
            }
            if (!current)
                break;
            const Point p0 = network.vertices[static_cast<std::size_t>(*current)].position;
            if (*op == 2) {
                const auto to = addVertex({v[0], v[1]});
                addSegment(*current, to, {}, {});
                current = to;
            } else if (*op == 3) {
                const Point q{v[0], v[1]}, p{v[2], v[3]};
                const auto to = addVertex(p);
                addSegment(*current, to, (q - p0) * (2.0 / 3.0), (q - p) * (2.0 / 3.0));
                current = to;
            } else {
                const Point c1{v[0], v[1]}, c2{v[2], v[3]}, p{v[4], v[5]};
                const auto to = addVertex(p);
                addSegment(*current, to, c1 - p0, c2 - p);
                current = to;
            }
        }
        if (!loops.empty())
            network.regions.emplace_back(std::move(loops), rule);
    }
    if (network.vertices.empty())
        return std::nullopt;
    return network;
}

} // namespace pelto
