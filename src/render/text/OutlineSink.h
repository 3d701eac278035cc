#pragma once

// Receiver of a glyph outline, element by element. The path type of the geometry module is meant to
// implement it (its move, line, quad, cubic and close map one to one); until then callers write
// small adapters. Points are in the font's own coordinates in points at the font's size: y grows
// upwards and the origin is the glyph origin on the baseline.
//
// Every contour starts with moveTo and ends with close; an outline is always a set of closed
// contours.

#include "core/model/Geometry.h"

namespace pelto {

class OutlineSink {
public:
    virtual ~OutlineSink() = default;

    virtual void moveTo(Point p) = 0;
    virtual void lineTo(Point p) = 0;
    virtual void quadTo(Point control, Point p) = 0;
    virtual void cubicTo(Point control1, Point control2, Point p) = 0;
    virtual void close() = 0;
};

} // namespace pelto
