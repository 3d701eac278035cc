#include "core/model/Geometry.h"

namespace pelto {

Json Coder<Point>::encode(const Point& p, const Encoder& e) {
    return Json::array({e.encodeElement(0, p.x), e.encodeElement(1, p.y)});
}

Point Coder<Point>::decode(const Decoder& d) {
    UnkeyedReader r = d.unkeyed();
    Point p;
    p.x = r.decode<double>();
    p.y = r.decode<double>();
    return p;
}

Json Coder<Size>::encode(const Size& s, const Encoder& e) {
    return Json::array({e.encodeElement(0, s.width), e.encodeElement(1, s.height)});
}

Size Coder<Size>::decode(const Decoder& d) {
    UnkeyedReader r = d.unkeyed();
    Size s;
    s.width = r.decode<double>();
    s.height = r.decode<double>();
    return s;
}

Json Coder<Rect>::encode(const Rect& r, const Encoder& e) {
    return Json::array({e.encodeElement(0, r.origin), e.encodeElement(1, r.size)});
}

Rect Coder<Rect>::decode(const Decoder& d) {
    UnkeyedReader r = d.unkeyed();
    Rect rect;
    rect.origin = r.decode<Point>();
    rect.size = r.decode<Size>();
    return rect;
}

Json Coder<AffineTransform>::encode(const AffineTransform& t, const Encoder& e) {
    return Json::array({e.encodeElement(0, t.a), e.encodeElement(1, t.b), e.encodeElement(2, t.c),
                        e.encodeElement(3, t.d), e.encodeElement(4, t.tx), e.encodeElement(5, t.ty)});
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

} // namespace pelto
