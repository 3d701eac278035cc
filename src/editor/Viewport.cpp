#include "editor/Viewport.h"

namespace pelto {

Rect Viewport::toView(const Rect& r) const {
    const Point p = toView(Point{r.minX(), r.minY()});
    return {p, {r.width() * zoom, r.height() * zoom}};
}

Rect Viewport::toPage(const Rect& r) const {
    const Point p = toPage(Point{r.minX(), r.minY()});
    return {p, {r.width() / zoom, r.height() / zoom}};
}

AffineTransform Viewport::transform() const {
    return {zoom, 0, 0, zoom, -origin.x * zoom, -origin.y * zoom};
}

std::optional<Tool> ToolInfo::fromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == raw)
            return static_cast<Tool>(i);
    return std::nullopt;
}

} // namespace pelto
