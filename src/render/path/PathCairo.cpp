#include "render/path/PathCairo.h"

#include <cairo.h>

namespace pelto {

void appendToCairo(const Path& path, cairo_t* cr) {
    Point current{}, start{};
    for (const PathElement& e : path) {
        switch (e.verb) {
        case PathVerb::move:
            cairo_move_to(cr, e.points[0].x, e.points[0].y);
            start = e.points[0];
            break;
        case PathVerb::line:
            cairo_line_to(cr, e.points[0].x, e.points[0].y);
            break;
        case PathVerb::quad: {
            const Point q = e.points[0], end = e.points[1];
            const Point c1 = current + (q - current) * (2.0 / 3.0);
            const Point c2 = end + (q - end) * (2.0 / 3.0);
            cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
            break;
        }
        case PathVerb::cubic:
            cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                           e.points[2].y);
            break;
        case PathVerb::close:
            cairo_close_path(cr);
            break;
        }
        current = e.verb == PathVerb::close ? start : e.end();
    }
}

} // namespace pelto
