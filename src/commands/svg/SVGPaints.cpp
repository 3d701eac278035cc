#include "commands/svg/SVGPaints_p.h"

#include "commands/svg/SVGText_p.h"
#include "commands/svg/SVGValues.h"
#include "core/model/Node.h"

#include <algorithm>

namespace pelto::SVGImport {

namespace {

using svgtext::trimmed;

std::string withoutHashes(std::string_view text) {
    return svgtext::without(text, '#');
}

const Element* lookUp(const PaintContext& context, const std::string& id) {
    const auto it = context.ids.find(id);
    return it == context.ids.end() ? nullptr : &context.tree[it->second];
}

// The element whose "stop" children a gradient uses: its own, or, when it has no child elements at
// all, those of the element its reference names (one step only).
const Element& stopSource(const Element& element, const PaintContext& context) {
    if (!element.children.empty())
        return element;
    const std::string* reference = element.attr("href");
    if (!reference)
        reference = element.attr("xlink:href");
    if (!reference)
        return element;
    const Element* target = lookUp(context, withoutHashes(*reference));
    return target ? *target : element;
}

GradientStop readStop(const Element& stop) {
    std::optional<std::string_view> offset = stop.value("offset");
    std::optional<std::string_view> stopColor = stop.value("stop-color");
    std::optional<std::string_view> stopOpacity = stop.value("stop-opacity");
    std::vector<std::pair<std::string, std::string>> declarations;
    if (const std::string* style = stop.attr("style")) {
        declarations = styleDeclarations(*style);
        for (const auto& [name, value] : declarations) {
            if (name == "offset")
                offset = value;
            else if (name == "stop-color")
                stopColor = value;
            else if (name == "stop-opacity")
                stopOpacity = value;
        }
    }
    const std::string_view offsetText = offset.value_or("0");
    const std::string digits = svgtext::without(offsetText, '%');
    double position = plainNumber(digits).value_or(0);
    if (offsetText.ends_with('%'))
        position /= 100;
    position = std::clamp(position, 0.0, 1.0);

    RGBA color = SVGImport::color(stopColor).value_or(RGBA::black());
    if (const std::optional<double> factor = plainNumber(stopOpacity.value_or("1")))
        color.a *= *factor;
    return GradientStop(position, color);
}

// A coordinate of a gradient element: absent gives `fallback`, "n%" gives n / 100 (0 when n does not
// read), anything else the number (`fallback` when it does not read).
double fraction(const Element& element, std::string_view attribute, double fallback) {
    const std::optional<std::string_view> text = element.value(attribute);
    if (!text)
        return fallback;
    if (text->ends_with('%'))
        return plainNumber(text->substr(0, text->size() - 1)).value_or(0) / 100;
    return plainNumber(*text).value_or(fallback);
}

} // namespace

IDMap collectIDs(const Tree& tree) {
    IDMap ids;
    // Document order, each element before its children: a later element of an id wins.
    for (std::size_t i = 0; i < tree.elements.size(); ++i)
        if (const std::string* id = tree.elements[i].attr("id"))
            ids[*id] = static_cast<std::int32_t>(i);
    return ids;
}

std::optional<Paint> paint(const std::optional<std::string>& text, double opacity,
                           const PaintContext& context) {
    if (!text)
        return std::nullopt;
    const std::string_view value = trimmed(*text, " \t");
    if (value.starts_with("url(")) {
        std::string_view inside = value.substr(4);
        inside = inside.substr(0, inside.find(')'));
        const std::string reference(trimmed(withoutHashes(inside), "'\" "));
        const Element* target = lookUp(context, reference);
        return target ? gradient(*target, opacity, context) : std::nullopt;
    }
    const std::optional<RGBA> color = SVGImport::color(value);
    if (!color)
        return std::nullopt;
    return Paint::solid(color->withAlpha(1), opacity * color->a);
}

std::optional<Paint> gradient(const Element& element, double opacity, const PaintContext& context) {
    std::vector<GradientStop> stops;
    for (std::int32_t child : stopSource(element, context).children)
        if (context.tree[child].name == "stop")
            stops.push_back(readStop(context.tree[child]));
    if (stops.empty())
        return std::nullopt;
    if (stops.size() == 1)
        return Paint::solid(stops.front().color.withAlpha(1), opacity * stops.front().color.a);

    const bool userSpace = element.value("gradientUnits") == "userSpaceOnUse";
    const AffineTransform gradientTransform = transform(element.value("gradientTransform"));
    const Rect& box = context.box;
    const bool degenerate = box.width() <= 0 || box.height() <= 0;
    const auto map = [&](Point p) -> Point {
        if (degenerate)
            return {};
        const Point g = gradientTransform.apply(p);
        if (!userSpace)
            return g;
        const Point q = context.ctm.apply(g);
        return {(q.x - box.minX()) / box.width(), (q.y - box.minY()) / box.height()};
    };

    Paint out;
    out.opacity = opacity;
    out.color = stops.front().color;
    if (element.name == "radialgradient") {
        const double fallback = userSpace ? 0 : 0.5;
        const double cx = fraction(element, "cx", fallback);
        const double cy = fraction(element, "cy", fallback);
        const double r = fraction(element, "r", fallback);
        out.kind = PaintKind::radialGradient;
        out.gradientHandles = {map({cx, cy}), map({cx, cy + r}), map({cx + r, cy})};
    } else {
        const double x1 = fraction(element, "x1", 0);
        const double y1 = fraction(element, "y1", 0);
        const double x2 = fraction(element, "x2", userSpace ? 0 : 1);
        const double y2 = fraction(element, "y2", 0);
        const Point start = map({x1, y1});
        const Point end = map({x2, y2});
        out.kind = PaintKind::linearGradient;
        out.gradientHandles = {
            start, end, {start.x - (end.y - start.y) / 2, start.y + (end.x - start.x) / 2}};
    }
    out.stops = std::move(stops);
    return out;
}

void applyPaints(Node& node, const Style& style, double scale, const PaintContext& context) {
    const std::optional<Paint> fill = paint(style.fill, style.fillOpacity, context);
    const std::optional<Paint> stroke = paint(style.stroke, style.strokeOpacity, context);
    node.opacity = style.opacity;
    node.fills = fill ? std::vector<Paint>{*fill} : std::vector<Paint>{};
    node.strokes = stroke ? std::vector<Paint>{*stroke} : std::vector<Paint>{};
    // Without a stroke paint the stroke settings keep their starting values.
    if (!stroke)
        return;
    const double weight = style.strokeWidth * scale;
    node.stroke.weight = weight > 0 ? weight : 0;
    node.stroke.align = StrokeAlign::center;
    node.stroke.startCap = style.cap;
    node.stroke.endCap = style.cap;
    node.stroke.join = style.join;
    node.stroke.dashes.clear();
    for (double dash : style.dashes)
        node.stroke.dashes.push_back(dash * scale);
}

} // namespace pelto::SVGImport
