#include "mcp/NodeDescription.h"

#include "core/coding/Utf16.h"
#include "core/document/tree/Document.h"
#include "core/model/ShaderSettings.h"
#include "core/model/UnicodeText.h"
#include "mcp/ToolValues.h"

#include <cmath>
#include <numbers>

namespace pelto::NodeDescription {

namespace {

constexpr std::size_t excerptLength = 80;

std::string name(auto value) {
    return std::string(toString(value));
}

std::string alignName(LayoutAlign a) {
    switch (a) {
    case LayoutAlign::min:
        return "start";
    case LayoutAlign::max:
        return "end";
    default:
        return name(a);
    }
}

std::string excerpt(const std::u16string& characters) {
    const auto ranges = unicode::characterRanges(characters);
    if (ranges.size() <= excerptLength)
        return toUtf8(characters);
    return toUtf8(std::u16string_view(characters).substr(0, std::size_t(ranges[excerptLength - 1].second))) +
           "\u2026";
}

// A percentage as the shortest decimal that reads back the same, with at least one digit after the
// point: 120 -> "120.0%", 137.5 -> "137.5%".
std::string percentText(double value) {
    char buffer[64];
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*f", precision, value);
        if (std::strtod(buffer, nullptr) == value)
            break;
    }
    return std::string(buffer) + "%";
}

bool parentHasAutoLayout(const Document& document, const Node& node) {
    if (!node.parent)
        return false;
    const Node* parent = document.find(*node.parent);
    return parent && isFrameLike(parent->kind) && parent->layout.mode != LayoutMode::none;
}

void addPaintBindings(std::map<std::string, std::string>& out, const std::vector<Paint>& paints,
                      const std::string& prefix) {
    for (std::size_t i = 0; i < paints.size(); ++i) {
        const std::string key = prefix + std::to_string(i);
        if (paints[i].colorVariable)
            out[key] = *paints[i].colorVariable;
        for (std::size_t j = 0; j < paints[i].stops.size(); ++j)
            if (paints[i].stops[j].variable)
                out[key + "/stops/" + std::to_string(j)] = *paints[i].stops[j].variable;
    }
}

} // namespace

double rounded(double value) {
    return std::round(value * 100) / 100;
}

std::map<std::string, std::string> bindings(const Node& node) {
    std::map<std::string, std::string> out(node.bindings->begin(), node.bindings->end());
    addPaintBindings(out, *node.fills, "fills/");
    addPaintBindings(out, *node.strokes, "strokes/");
    for (std::size_t i = 0; i < node.effects->size(); ++i)
        if ((*node.effects)[i].colorVariable)
            out["effects/" + std::to_string(i) + "/color"] = *(*node.effects)[i].colorVariable;
    if (node.text && (*node.text)->style.fills)
        addPaintBindings(out, *(*node.text)->style.fills, "text/fills/");
    for (std::size_t i = 0; i < node.reactions->size(); ++i) {
        const Reaction& r = (*node.reactions)[i];
        if (r.delayVariable)
            out["reactions/" + std::to_string(i) + "/delay"] = *r.delayVariable;
        for (std::size_t j = 0; j < r.actions.size(); ++j)
            if (r.actions[j].transition.durationVariable)
                out["reactions/" + std::to_string(i) + "/actions/" + std::to_string(j) + "/duration"] =
                    *r.actions[j].transition.durationVariable;
    }
    return out;
}

Json summary(const Document& document, NodeID id) {
    const Node* n = document.find(id);
    if (!n)
        return {{"id", idText(id)}, {"missing", true}};
    Json out = {{"id", idText(id)}, {"type", name(n->kind)}, {"name", n->name}};
    if (n->kind != NodeKind::page) {
        out["x"] = rounded(n->transform.tx);
        out["y"] = rounded(n->transform.ty);
        out["width"] = rounded(n->size.width);
        out["height"] = rounded(n->size.height);
    }
    if (!n->visible)
        out["visible"] = false;
    if (n->kind == NodeKind::text && n->text)
        out["text"] = excerpt((*n->text)->characters);
    if (!n->children->empty())
        out["childCount"] = n->children->size();
    if (auto b = bindings(*n); !b.empty()) {
        Json map = Json::object();
        for (const auto& [key, variable] : b) {
            auto it = document.variables->find(variable);
            map[key] = it == document.variables->end() ? variable : it->second.name;
        }
        out["bindings"] = std::move(map);
    }
    return out;
}

Json tree(const Document& document, NodeID id, int depth, std::int64_t& budget, bool frontFirst) {
    Json out = summary(document, id);
    --budget;
    const Node* n = document.find(id);
    if (depth <= 0 || !n || n->children->empty())
        return out;
    std::vector<NodeID> children = *n->children;
    if (frontFirst)
        std::reverse(children.begin(), children.end());
    Json list = Json::array();
    for (NodeID child : children) {
        if (budget <= 0) {
            out["truncated"] = true;
            break;
        }
        list.push_back(tree(document, child, depth - 1, budget, frontFirst));
    }
    out["children"] = std::move(list);
    return out;
}

Json paint(const Paint& p) {
    Json out;
    switch (p.kind) {
    case PaintKind::pattern:
        return {{"type", "pattern"}};
    case PaintKind::image:
        out = {{"type", "image"}, {"scaleMode", name(p.scaleMode)}};
        if (p.imageHash)
            out["imageHash"] = *p.imageHash;
        break;
    case PaintKind::solid:
        if (p.visible && p.opacity == 1 && p.blendMode == BlendMode::normal)
            return hexString(p.color);
        out = {{"type", "solid"}, {"color", hexString(p.color)}};
        if (p.opacity != 1)
            out["opacity"] = rounded(p.opacity);
        break;
    default: {
        out = {{"type", name(p.kind)}};
        Json stops = Json::array();
        for (const GradientStop& s : p.stops)
            stops.push_back({{"position", rounded(s.position)}, {"color", hexString(s.color)}});
        out["stops"] = std::move(stops);
        if (p.kind == PaintKind::linearGradient && p.gradientHandles.size() >= 2) {
            const Point a = p.gradientHandles[0], b = p.gradientHandles[1];
            out["angle"] = rounded(std::atan2(b.y - a.y, b.x - a.x) * 180 / std::numbers::pi);
        }
        if (p.opacity != 1)
            out["opacity"] = rounded(p.opacity);
    }
    }
    if (!p.visible)
        out["visible"] = false;
    return out;
}

Json effect(const Effect& e) {
    Json out = {{"type", name(e.kind)}};
    switch (e.kind) {
    case EffectKind::dropShadow:
    case EffectKind::innerShadow:
        out["color"] = hexString(e.color);
        out["x"] = rounded(e.offset.x);
        out["y"] = rounded(e.offset.y);
        out["blur"] = rounded(e.radius);
        if (e.spread != 0)
            out["spread"] = rounded(e.spread);
        break;
    case EffectKind::layerBlur:
    case EffectKind::backgroundBlur:
        out["blur"] = rounded(e.radius);
        break;
    case EffectKind::shader:
        if (e.shader) {
            const ShaderSettings& settings = *e.shader;
            out["shader"] = name(settings.kind);
            Json parameters = Json::object();
            for (const ShaderParameter& parameter : pelto::parameters(settings.kind)) {
                if (parameter.isColor()) {
                    parameters[parameter.key] = hexString(settings.color(parameter.key));
                } else if (const std::vector<std::string>* options = parameter.control.options()) {
                    const std::int64_t at = settings.choice(parameter.key);
                    parameters[parameter.key] = at >= 0 && at < static_cast<std::int64_t>(options->size())
                                                    ? (*options)[static_cast<std::size_t>(at)]
                                                    : std::to_string(at);
                } else {
                    parameters[parameter.key] = rounded(settings.value(parameter.key));
                }
            }
            out["parameters"] = std::move(parameters);
        }
        break;
    default:
        break;
    }
    if (!e.visible)
        out["visible"] = false;
    return out;
}

Json layout(const AutoLayout& l) {
    Json out = {{"mode", name(l.mode)},
                {"gap", rounded(l.gap)},
                {"padding",
                 {rounded(l.padding.top), rounded(l.padding.right), rounded(l.padding.bottom),
                  rounded(l.padding.left)}},
                {"primaryAlign", alignName(l.primaryAlign)},
                {"counterAlign", alignName(l.counterAlign)}};
    if (l.wrap) {
        out["wrap"] = true;
        out["counterGap"] = rounded(l.counterGap);
    }
    if (l.mode == LayoutMode::grid) {
        out["columns"] = l.columns.size();
        out["rows"] = l.rows.size();
    }
    return out;
}

Json text(const TextData& t) {
    const TextStyle& s = t.runs.empty() ? t.style : t.runs.front().style;
    Json out = {{"characters", toUtf8(t.characters)}, {"fontFamily", s.fontFamily},
                {"fontStyle", s.fontStyle},           {"fontSize", rounded(s.fontSize)},
                {"textAlign", name(t.alignH)},        {"textAutoResize", name(t.autoResize)}};
    if (s.lineHeight.unit == LineHeightUnit::pixels)
        out["lineHeight"] = rounded(s.lineHeight.value);
    else if (s.lineHeight.unit == LineHeightUnit::percent)
        out["lineHeight"] = percentText(rounded(s.lineHeight.value));
    if (s.letterSpacing.value != 0)
        out["letterSpacing"] = s.letterSpacing.unit == LetterSpacingUnit::pixels
                                   ? Json(rounded(s.letterSpacing.value))
                                   : Json(percentText(rounded(s.letterSpacing.value)));
    if (t.alignV != TextAlignV::top)
        out["textAlignVertical"] = name(t.alignV);
    if (s.textCase != TextCase::original)
        out["textCase"] = name(s.textCase);
    if (s.decoration != TextDecoration::none)
        out["textDecoration"] = name(s.decoration);
    if (t.runs.size() >= 2)
        out["mixedStyles"] = true;
    return out;
}

Json detail(const Document& document, NodeID id) {
    const Node* found = document.find(id);
    if (!found)
        return {{"id", idText(id)}, {"missing", true}};
    const Node& n = *found;
    Json out = summary(document, id);
    out.erase("childCount");
    if (n.parent)
        out["parentId"] = idText(*n.parent);
    if (auto page = document.page(id); page && *page != id)
        out["pageId"] = idText(*page);
    Json children = Json::array();
    for (auto it = n.children->rbegin(); it != n.children->rend(); ++it)
        children.push_back(idText(*it));
    if (n.kind == NodeKind::page) {
        out["background"] = hexString(n.background);
        out["children"] = std::move(children);
        return out;
    }
    const Rect box = document.absoluteBounds(id);
    out["absoluteBounds"] = {{"x", rounded(box.minX())},
                             {"y", rounded(box.minY())},
                             {"width", rounded(box.width())},
                             {"height", rounded(box.height())}};
    if (!children.empty())
        out["children"] = std::move(children);
    if (const double r = n.rotation() * 180 / std::numbers::pi; std::fabs(r) > 0.001)
        out["rotation"] = rounded(r);
    if (n.locked)
        out["locked"] = true;
    if (n.opacity != 1)
        out["opacity"] = rounded(n.opacity);
    if (n.blendMode != BlendMode::passThrough && n.blendMode != BlendMode::normal)
        out["blendMode"] = name(n.blendMode);
    if (n.kind != NodeKind::group && n.kind != NodeKind::booleanOperation) {
        if (!n.fills->empty()) {
            Json fills = Json::array();
            for (const Paint& p : *n.fills)
                fills.push_back(paint(p));
            out["fills"] = std::move(fills);
        }
        if (!n.strokes->empty()) {
            Json strokes = Json::array();
            for (const Paint& p : *n.strokes)
                strokes.push_back(paint(p));
            out["strokes"] = std::move(strokes);
            out["strokeWeight"] = rounded(n.stroke.weight);
            out["strokeAlign"] = name(n.stroke.align);
            if (!n.stroke.dashes.empty()) {
                Json dashes = Json::array();
                for (double d : n.stroke.dashes)
                    dashes.push_back(rounded(d));
                out["dashes"] = std::move(dashes);
            }
        }
    }
    if (supportsCornerRadius(n.kind)) {
        const CornerRadii& c = n.corners;
        if (c.topLeft == c.topRight && c.topLeft == c.bottomRight && c.topLeft == c.bottomLeft) {
            if (c.topLeft != 0)
                out["cornerRadius"] = rounded(c.topLeft);
        } else {
            out["cornerRadius"] = {rounded(c.topLeft), rounded(c.topRight), rounded(c.bottomRight),
                                   rounded(c.bottomLeft)};
        }
        if (n.cornerSmoothing != 0)
            out["cornerSmoothing"] = rounded(n.cornerSmoothing);
    }
    if (!n.effects->empty()) {
        Json effects = Json::array();
        for (const Effect& e : *n.effects)
            effects.push_back(effect(e));
        out["effects"] = std::move(effects);
    }
    const bool frameLike = isFrameLike(n.kind);
    if (frameLike) {
        out["clipsContent"] = n.clipsContent;
        if (n.layout.mode != LayoutMode::none)
            out["layout"] = layout(n.layout);
    }
    if (frameLike || n.kind == NodeKind::text) {
        if (n.sizingH != SizingMode::fixed)
            out["horizontalSizing"] = name(n.sizingH);
        if (n.sizingV != SizingMode::fixed)
            out["verticalSizing"] = name(n.sizingV);
    }
    if (parentHasAutoLayout(document, n)) {
        if (n.layoutChild.positioning == LayoutPositioning::absolute)
            out["layoutPositioning"] = "absolute";
        if (n.sizingH == SizingMode::fill)
            out["horizontalSizing"] = "fill";
        if (n.sizingV == SizingMode::fill)
            out["verticalSizing"] = "fill";
    } else if (n.constraints.horizontal != Constraint::min || n.constraints.vertical != Constraint::min) {
        out["constraints"] = {{"horizontal", name(n.constraints.horizontal)},
                              {"vertical", name(n.constraints.vertical)}};
    }
    if (n.minWidth)
        out["minWidth"] = rounded(*n.minWidth);
    if (n.maxWidth)
        out["maxWidth"] = rounded(*n.maxWidth);
    if (n.minHeight)
        out["minHeight"] = rounded(*n.minHeight);
    if (n.maxHeight)
        out["maxHeight"] = rounded(*n.maxHeight);
    if (n.text)
        out["text"] = text(**n.text);
    if (n.kind == NodeKind::polygon || n.kind == NodeKind::star) {
        out["pointCount"] = n.pointCount;
        if (n.kind == NodeKind::star)
            out["starRatio"] = rounded(n.starRatio);
    } else if (n.kind == NodeKind::instance && n.componentID) {
        out["componentId"] = idText(*n.componentID);
    } else if (n.kind == NodeKind::component && !n.componentDescription.empty()) {
        out["description"] = n.componentDescription;
    }
    if (!n.variantProps->empty())
        out["variant"] = Json(*n.variantProps);
    if (auto b = bindings(n); !b.empty()) {
        Json map = Json::object();
        for (const auto& [key, variable] : b) {
            Json entry = {{"id", variable}};
            if (auto it = document.variables->find(variable); it != document.variables->end())
                entry["name"] = it->second.name;
            map[key] = std::move(entry);
        }
        out["bindings"] = std::move(map);
    }
    return out;
}

} // namespace pelto::NodeDescription
