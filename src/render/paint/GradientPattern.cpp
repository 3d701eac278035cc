#include "render/paint/GradientPattern_p.h"

#include <algorithm>
#include <cmath>

namespace pelto::GradientPattern {

namespace {

// Cairo passes a NaN component straight through to its pixel conversion; keep every value it sees
// inside 0...1.
double unit(double value) {
    return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
}

cairo_pattern_t* withStops(cairo_pattern_t* pattern, const Gradient& gradient) {
    for (const auto& stop : gradient.stops)
        cairo_pattern_add_color_stop_rgba(pattern, unit(stop.location), unit(stop.color.r),
                                          unit(stop.color.g), unit(stop.color.b), unit(stop.color.a));
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    return pattern;
}

} // namespace

cairo_pattern_t* linear(const Gradient& gradient, Point start, Point end) {
    return withStops(cairo_pattern_create_linear(start.x, start.y, end.x, end.y), gradient);
}

cairo_pattern_t* radial(const Gradient& gradient, Point startCentre, double startRadius, Point endCentre,
                        double endRadius) {
    return withStops(cairo_pattern_create_radial(startCentre.x, startCentre.y, startRadius, endCentre.x,
                                                 endCentre.y, endRadius),
                     gradient);
}

} // namespace pelto::GradientPattern
