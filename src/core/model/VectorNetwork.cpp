#include "core/model/VectorNetwork.h"

#include "core/coding/Record.h"

#include <algorithm>
#include <cmath>

namespace pelto {

namespace {

Point transformed(const AffineTransform& t, Point p) {
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

Point turned(const AffineTransform& t, Point v) {
    return {t.a * v.x + t.c * v.y, t.b * v.x + t.d * v.y};
}

Point cubicPoint(const std::array<Point, 4>& p, double t) {
    const double u = 1 - t;
    const double w0 = u * u * u;
    const double w1 = 3 * t * u * u;
    const double w2 = 3 * t * t * u;
    const double w3 = t * t * t;
    return {w0 * p[0].x + w1 * p[1].x + w2 * p[2].x + w3 * p[3].x,
            w0 * p[0].y + w1 * p[1].y + w2 * p[2].y + w3 * p[3].y};
}

/// The parameters in (0, 1) where the curve's coordinate on one axis has a turning point.
std::vector<double> extremes(double p0, double p1, double p2, double p3) {
    const double a = -p0 + 3 * p1 - 3 * p2 + p3;
    const double b = 2 * (p0 - 2 * p1 + p2);
    const double c = p1 - p0;
    std::vector<double> roots;
    if (std::abs(a) < 1e-12) {
        if (std::abs(b) > 1e-12)
            roots.push_back(-c / b);
    } else if (const double d = b * b - 4 * a * c; d >= 0) {
        roots.push_back((std::sqrt(d) - b) / (2 * a));
        roots.push_back((-b - std::sqrt(d)) / (2 * a));
    }
    std::erase_if(roots, [](double t) { return !(t > 0 && t < 1); });
    return roots;
}

// The object forms read with their own defaults: a type's schema default is written in the short
// array form, which offers a tolerant reader no keys to fill from.
const Json& vertexObjectDefaults() {
    static const Json defaults = Json::object({{"position", Json::array({0, 0})}});
    return defaults;
}

const Json& segmentObjectDefaults() {
    static const Json defaults = Json::object({{"start", 0}, {"end", 0}});
    return defaults;
}

/// The decoder of an object form: tolerant reads fill from `objectDefaults`, strict reads from nothing.
Decoder objectDecoder(const Decoder& d, const Json& objectDefaults) {
    return Decoder(d.value(), d.session() ? &objectDefaults : nullptr, d.path(), d.session());
}

} // namespace

Rect VectorNetwork::bounds() const {
    if (vertices.empty())
        return {};
    double minX = vertices.front().position.x;
    double maxX = minX;
    double minY = vertices.front().position.y;
    double maxY = minY;
    const auto include = [&](Point p) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    };
    for (const VectorVertex& v : vertices)
        include(v.position);

    const auto count = static_cast<std::int64_t>(vertices.size());
    const auto valid = [count](std::int64_t index) { return index >= 0 && index < count; };
    for (const VectorSegment& s : segments) {
        if (s.isStraight() || !valid(s.start) || !valid(s.end))
            continue;
        const Point p0 = vertices[static_cast<std::size_t>(s.start)].position;
        const Point p3 = vertices[static_cast<std::size_t>(s.end)].position;
        const std::array<Point, 4> curve{p0, Point{p0.x + s.tangentStart.x, p0.y + s.tangentStart.y},
                                         Point{p3.x + s.tangentEnd.x, p3.y + s.tangentEnd.y}, p3};
        for (double t : extremes(curve[0].x, curve[1].x, curve[2].x, curve[3].x))
            include(cubicPoint(curve, t));
        for (double t : extremes(curve[0].y, curve[1].y, curve[2].y, curve[3].y))
            include(cubicPoint(curve, t));
    }
    return Rect{{minX, minY}, {maxX - minX, maxY - minY}};
}

void VectorNetwork::resize(Size from, Size to) {
    const double sx = from.width > 1e-9 ? to.width / from.width : 1;
    const double sy = from.height > 1e-9 ? to.height / from.height : 1;
    if (std::abs(sx - 1) > 1e-9 || std::abs(sy - 1) > 1e-9)
        apply(AffineTransform{sx, 0, 0, sy, 0, 0});
}

void VectorNetwork::apply(const AffineTransform& transform) {
    for (VectorVertex& v : vertices)
        v.position = transformed(transform, v.position);
    for (VectorSegment& s : segments) {
        s.tangentStart = turned(transform, s.tangentStart);
        s.tangentEnd = turned(transform, s.tangentEnd);
    }
}

Json Coder<VectorVertex>::encode(const VectorVertex& vertex, const Encoder& e) {
    if (vertex.isPlain())
        return e.encode(vertex.position);
    Json out = Json::object();
    out["position"] = e.encodeChild("position", vertex.position);
    if (vertex.cornerRadius != 0)
        out["cornerRadius"] = e.encodeChild("cornerRadius", vertex.cornerRadius);
    if (vertex.mirroring != HandleMirroring::none)
        out["mirroring"] = e.encodeChild("mirroring", vertex.mirroring);
    if (vertex.cap)
        out["cap"] = e.encodeChild("cap", *vertex.cap);
    if (vertex.join)
        out["join"] = e.encodeChild("join", *vertex.join);
    return out;
}

void Coder<VectorVertex>::write(const VectorVertex& vertex, JsonWriter& w) {
    if (vertex.isPlain()) {
        Coder<Point>::write(vertex.position, w);
        return;
    }
    // Keys in the tree's order.
    w.beginObject();
    if (vertex.cap) {
        w.key("cap");
        writeValue(*vertex.cap, w);
    }
    if (vertex.cornerRadius != 0) {
        w.key("cornerRadius");
        w.number(vertex.cornerRadius);
    }
    if (vertex.join) {
        w.key("join");
        writeValue(*vertex.join, w);
    }
    if (vertex.mirroring != HandleMirroring::none) {
        w.key("mirroring");
        writeValue(vertex.mirroring, w);
    }
    w.key("position");
    Coder<Point>::write(vertex.position, w);
    w.endObject();
}

VectorVertex Coder<VectorVertex>::decode(const Decoder& d) {
    if (d.value().is_array())
        return VectorVertex(d.decode<Point>());
    const KeyedReader r = objectDecoder(d, vertexObjectDefaults()).keyed();
    VectorVertex vertex(r.decode<Point>("position"));
    vertex.cornerRadius = r.decodeOr<double>("cornerRadius", 0);
    vertex.mirroring = r.decodeOr("mirroring", HandleMirroring::none);
    vertex.cap = r.decodeIfPresent<StrokeCap>("cap");
    vertex.join = r.decodeIfPresent<StrokeJoin>("join");
    return vertex;
}

Json Coder<VectorSegment>::encode(const VectorSegment& segment, const Encoder& e) {
    Json out = Json::array({e.encodeElement(0, segment.start), e.encodeElement(1, segment.end)});
    if (!segment.isStraight()) {
        const double tangents[] = {segment.tangentStart.x, segment.tangentStart.y, segment.tangentEnd.x,
                                   segment.tangentEnd.y};
        for (std::size_t i = 0; i < 4; ++i)
            out.push_back(e.encodeElement(i + 2, tangents[i]));
    }
    return out;
}

void Coder<VectorSegment>::write(const VectorSegment& segment, JsonWriter& w) {
    w.beginArray();
    writeValue(segment.start, w);
    writeValue(segment.end, w);
    if (!segment.isStraight()) {
        for (double value :
             {segment.tangentStart.x, segment.tangentStart.y, segment.tangentEnd.x, segment.tangentEnd.y})
            w.number(value);
    }
    w.endArray();
}

VectorSegment Coder<VectorSegment>::decode(const Decoder& d) {
    if (d.value().is_array()) {
        UnkeyedReader r = d.unkeyed();
        VectorSegment segment;
        segment.start = r.decode<std::int64_t>();
        segment.end = r.decode<std::int64_t>();
        if (r.isAtEnd())
            return segment;
        segment.tangentStart.x = r.decode<double>();
        segment.tangentStart.y = r.decode<double>();
        segment.tangentEnd.x = r.decode<double>();
        segment.tangentEnd.y = r.decode<double>();
        return segment;
    }
    const KeyedReader r = objectDecoder(d, segmentObjectDefaults()).keyed();
    VectorSegment segment;
    segment.start = r.decode<std::int64_t>("start");
    segment.end = r.decode<std::int64_t>("end");
    segment.tangentStart = r.decodeOr<Point>("tangentStart", {});
    segment.tangentEnd = r.decodeOr<Point>("tangentEnd", {});
    return segment;
}

VectorVertex Coder<VectorVertex>::read(JsonPull& p) {
    if (p.peek() != '[')
        return readThroughTree<VectorVertex>(p); // the object form takes defaults from the tree
    return VectorVertex(Coder<Point>::read(p));
}

VectorSegment Coder<VectorSegment>::read(JsonPull& p) {
    if (p.peek() != '[')
        return readThroughTree<VectorSegment>(p);
    const auto next = [&p] {
        if (!p.nextElement())
            JsonPull::decline();
    };
    p.beginArray();
    VectorSegment segment;
    next();
    segment.start = readValue<std::int64_t>(p);
    next();
    segment.end = readValue<std::int64_t>(p);
    if (!p.nextElement())
        return segment;
    for (double* value : {&segment.tangentStart.x, &segment.tangentStart.y, &segment.tangentEnd.x,
                          &segment.tangentEnd.y}) {
        *value = p.readDouble();
        if (value != &segment.tangentEnd.y)
            next();
    }
    while (p.nextElement())
        p.skipValue(); // elements past the sixth are ignored
    return segment;
}

template struct CompiledCoder<VectorRegion>;
template struct CompiledCoder<VectorNetwork>;

} // namespace pelto
