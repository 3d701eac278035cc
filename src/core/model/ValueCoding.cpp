// The JSON coders of the small values: geometry, colours, identifiers, dates, data, layout
// records and styles. Compiled here once; their headers declare them.

#include "core/model/ArcData.h"
#include "core/model/AutoLayout.h"
#include "core/model/Bytes.h"
#include "core/model/Color.h"
#include "core/model/Constraints.h"
#include "core/model/Date.h"
#include "core/model/ExportSetting.h"
#include "core/model/Geometry.h"
#include "core/model/Guide.h"
#include "core/model/LayoutChild.h"
#include "core/model/LayoutGrid.h"
#include "core/model/NodeID.h"
#include "core/model/Style.h"

#include "core/coding/Base64.h"
#include "core/coding/Record.h"

namespace pelto {

Json Coder<Point>::encode(const Point& p, const Encoder& e) {
    return Json::array({e.encodeElement(0, p.x), e.encodeElement(1, p.y)});
}

void Coder<Point>::write(const Point& p, JsonWriter& w) {
    w.beginArray();
    w.number(p.x);
    w.number(p.y);
    w.endArray();
}

Point Coder<Point>::decode(const Decoder& d) {
    UnkeyedReader r = d.unkeyed();
    Point p;
    p.x = r.decode<double>();
    p.y = r.decode<double>();
    return p;
}

namespace {

/// Reads the next array element as a double; declines when the array has ended.
double readElement(JsonPull& p) {
    if (!p.nextElement())
        JsonPull::decline();
    return p.readDouble();
}

/// Steps over the elements after those a fixed-size array form reads: they are ignored.
void skipRestOfArray(JsonPull& p) {
    while (p.nextElement())
        p.skipValue();
}

} // namespace

Point Coder<Point>::read(JsonPull& p) {
    p.beginArray();
    Point point;
    point.x = readElement(p);
    point.y = readElement(p);
    skipRestOfArray(p);
    return point;
}

Json Coder<Size>::encode(const Size& s, const Encoder& e) {
    return Json::array({e.encodeElement(0, s.width), e.encodeElement(1, s.height)});
}

void Coder<Size>::write(const Size& s, JsonWriter& w) {
    w.beginArray();
    w.number(s.width);
    w.number(s.height);
    w.endArray();
}

Size Coder<Size>::decode(const Decoder& d) {
    UnkeyedReader r = d.unkeyed();
    Size s;
    s.width = r.decode<double>();
    s.height = r.decode<double>();
    return s;
}

Size Coder<Size>::read(JsonPull& p) {
    p.beginArray();
    Size size;
    size.width = readElement(p);
    size.height = readElement(p);
    skipRestOfArray(p);
    return size;
}

Json Coder<Rect>::encode(const Rect& r, const Encoder& e) {
    return Json::array({e.encodeElement(0, r.origin), e.encodeElement(1, r.size)});
}

void Coder<Rect>::write(const Rect& r, JsonWriter& w) {
    w.beginArray();
    Coder<Point>::write(r.origin, w);
    Coder<Size>::write(r.size, w);
    w.endArray();
}

Rect Coder<Rect>::decode(const Decoder& d) {
    UnkeyedReader r = d.unkeyed();
    Rect rect;
    rect.origin = r.decode<Point>();
    rect.size = r.decode<Size>();
    return rect;
}

Rect Coder<Rect>::read(JsonPull& p) {
    p.beginArray();
    Rect rect;
    if (!p.nextElement())
        JsonPull::decline();
    rect.origin = Coder<Point>::read(p);
    if (!p.nextElement())
        JsonPull::decline();
    rect.size = Coder<Size>::read(p);
    skipRestOfArray(p);
    return rect;
}

Json Coder<AffineTransform>::encode(const AffineTransform& t, const Encoder& e) {
    return Json::array({e.encodeElement(0, t.a), e.encodeElement(1, t.b), e.encodeElement(2, t.c),
                        e.encodeElement(3, t.d), e.encodeElement(4, t.tx), e.encodeElement(5, t.ty)});
}

void Coder<AffineTransform>::write(const AffineTransform& t, JsonWriter& w) {
    w.beginArray();
    for (double value : {t.a, t.b, t.c, t.d, t.tx, t.ty})
        w.number(value);
    w.endArray();
}

AffineTransform Coder<AffineTransform>::decode(const Decoder& d) {
    UnkeyedReader r = d.unkeyed();
    AffineTransform t;
    t.a = r.decode<double>();
    t.b = r.decode<double>();
    t.c = r.decode<double>();
    t.d = r.decode<double>();
    t.tx = r.decode<double>();
    t.ty = r.decode<double>();
    return t;
}

AffineTransform Coder<AffineTransform>::read(JsonPull& p) {
    p.beginArray();
    AffineTransform t;
    for (double* value : {&t.a, &t.b, &t.c, &t.d, &t.tx, &t.ty})
        *value = readElement(p);
    skipRestOfArray(p);
    return t;
}

Json Coder<NodeID>::encode(NodeID id, const Encoder&) {
    return id.raw;
}

void Coder<NodeID>::write(NodeID id, JsonWriter& w) {
    w.unsignedInteger(id.raw);
}

NodeID Coder<NodeID>::decode(const Decoder& d) {
    return NodeID(d.decodeInteger<std::uint64_t>());
}

NodeID Coder<NodeID>::read(JsonPull& p) {
    return NodeID(readValue<std::uint64_t>(p));
}

Json Coder<Date>::encode(const Date& value, const Encoder& e) {
    return e.encodeDouble(value.sinceReferenceDate);
}

void Coder<Date>::write(const Date& value, JsonWriter& w) {
    w.number(value.sinceReferenceDate);
}

Date Coder<Date>::decode(const Decoder& d) {
    return Date{d.decodeDouble()};
}

Date Coder<Date>::read(JsonPull& p) {
    return Date{p.readDouble()};
}

Json Coder<Bytes>::encode(const Bytes& value, const Encoder&) {
    return base64Encode(value.data);
}

void Coder<Bytes>::write(const Bytes& value, JsonWriter& w) {
    w.string(base64Encode(value.data));
}

Bytes Coder<Bytes>::decode(const Decoder& d) {
    if (!d.value().is_string())
        d.failTypeMismatch("Data");
    auto bytes = base64Decode(d.value().get_ref<const std::string&>());
    if (!bytes)
        d.failTypeMismatch("Data");
    return Bytes{std::move(*bytes)};
}

Bytes Coder<Bytes>::read(JsonPull& p) {
    auto bytes = base64Decode(p.readString());
    if (!bytes)
        JsonPull::decline();
    return Bytes{std::move(*bytes)};
}

template struct CompiledCoder<RGBA>;
template struct CompiledCoder<CornerRadii>;
template struct CompiledCoder<EdgeInsets4>;
template struct CompiledCoder<ArcData>;
template struct CompiledCoder<Constraints>;
template struct CompiledCoder<Guide>;
template struct CompiledCoder<LayoutChild>;
template struct CompiledCoder<LayoutGrid>;
template struct CompiledCoder<ExportSetting>;
template struct CompiledCoder<GridTrack>;
template struct CompiledCoder<AutoLayout>;
template struct CompiledCoder<Style>;

} // namespace pelto
