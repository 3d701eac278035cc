#pragma once

// The view onto the current page, the canvas tools and the pointer modifiers.

#include "core/model/Geometry.h"

#include <array>
#include <optional>
#include <string_view>

namespace pelto {

/// A zoom factor and the page point shown at the view's top-left corner:
/// page point = view point ÷ zoom + origin.
struct Viewport {
    static constexpr double minZoom = 0.02;
    static constexpr double maxZoom = 256;

    double zoom = 1;
    Point origin{0, 0};

    [[nodiscard]] Point toView(Point p) const { return {(p.x - origin.x) * zoom, (p.y - origin.y) * zoom}; }
    [[nodiscard]] Point toPage(Point p) const { return {p.x / zoom + origin.x, p.y / zoom + origin.y}; }
    [[nodiscard]] Rect toView(const Rect& r) const;
    [[nodiscard]] Rect toPage(const Rect& r) const;
    /// Page to view: scale by the zoom, then translate by −origin × zoom.
    [[nodiscard]] AffineTransform transform() const;

    bool operator==(const Viewport& o) const {
        return zoom == o.zoom && origin.x == o.origin.x && origin.y == o.origin.y;
    }
};

enum class Tool {
    move,
    scale,
    hand,
    frame,
    section,
    slice,
    rectangle,
    line,
    arrow,
    ellipse,
    polygon,
    star,
    pen,
    pencil,
    text,
    comment
};

namespace ToolInfo {
inline constexpr std::array<std::string_view, 16> names{
    "move",  "scale",   "hand",    "frame", "section", "slice",  "rectangle", "line",
    "arrow", "ellipse", "polygon", "star",  "pen",     "pencil", "text",      "comment"};
[[nodiscard]] inline std::string_view rawValue(Tool t) {
    return names[static_cast<std::size_t>(t)];
}
/// The tool whose raw value is exactly `raw`, or none.
[[nodiscard]] std::optional<Tool> fromRawValue(std::string_view raw);
/// Frame through star.
[[nodiscard]] inline bool isShapeTool(Tool t) {
    return t >= Tool::frame && t <= Tool::star;
}
/// The tools allowed while the document is view-only.
[[nodiscard]] inline bool isForViewing(Tool t) {
    return t == Tool::move || t == Tool::hand;
}
} // namespace ToolInfo

/// The pressed modifier keys of a pointer event, as bits.
struct Modifiers {
    static constexpr int shift = 1;
    static constexpr int option = 2;
    static constexpr int command = 4;
    static constexpr int control = 8;
    int raw = 0;
    [[nodiscard]] bool contains(int flag) const { return (raw & flag) == flag; }
    bool operator==(const Modifiers&) const = default;
};

} // namespace pelto
