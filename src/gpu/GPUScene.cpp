#include "gpu/GPUScene.h"

#include "core/model/RectAlgebra.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pelto::GPU {

namespace {

template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
// Debian's clang does not yet deduce the arguments of an aggregate from its initialisers.
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

std::span<const BlendMode> allBlendModes() {
    static constexpr std::array<BlendMode, 18> all{
        BlendMode::normal,     BlendMode::multiply,   BlendMode::screen,     BlendMode::overlay,
        BlendMode::darken,     BlendMode::lighten,    BlendMode::colorDodge, BlendMode::colorBurn,
        BlendMode::hardLight,  BlendMode::softLight,  BlendMode::difference, BlendMode::exclusion,
        BlendMode::hue,        BlendMode::saturation, BlendMode::color,      BlendMode::luminosity,
        BlendMode::linearBurn, BlendMode::linearDodge};
    return all;
}

std::optional<GradientKind> gradientKind(std::uint32_t raw) {
    if (raw < 1 || raw > 4)
        return std::nullopt;
    return static_cast<GradientKind>(raw);
}

std::optional<BlendMode> blendMode(std::uint32_t raw) {
    if (raw > 17)
        return std::nullopt;
    return static_cast<BlendMode>(raw);
}

std::optional<MaskKind> maskKind(std::uint32_t raw) {
    if (raw > 1)
        return std::nullopt;
    return static_cast<MaskKind>(raw);
}

std::optional<LineJoin> lineJoin(std::uint8_t raw) {
    if (raw > 2)
        return std::nullopt;
    return static_cast<LineJoin>(raw);
}

std::optional<LineCap> lineCap(std::uint8_t raw) {
    if (raw > 2)
        return std::nullopt;
    return static_cast<LineCap>(raw);
}

std::optional<GeneralGradient> Paint::general() const {
    if (const auto* linear = std::get_if<Linear>(&value)) {
        const double dx = linear->end.x - linear->start.x, dy = linear->end.y - linear->start.y;
        return GeneralGradient{GradientKind::linear,
                               {dx, dy, -dy, dx, linear->start.x, linear->start.y},
                               {{0, linear->from}, {1, linear->to}}};
    }
    if (const auto* gradient = std::get_if<Gradient>(&value))
        return *gradient;
    return std::nullopt;
}

double StrokeStyle::reach() const {
    const double w = align == StrokeAlign::center ? width / 2 : width;
    const double m = join == LineJoin::miter ? miterLimit : 1;
    const double f = cap == LineCap::square ? std::max(1.5, m) : std::max(1.0, m);
    return w * f + 1;
}

double Effect::reach() const {
    return std::visit(Overloaded{
                          [](const DropShadow& e) {
                              return 3 * e.sigma + std::max(std::abs(e.offset.x), std::abs(e.offset.y));
                          },
                          [](const InnerShadow& e) {
                              return 3 * e.sigma + std::max(std::abs(e.offset.x), std::abs(e.offset.y));
                          },
                          [](const LayerBlur& e) { return 3 * e.sigma; },
                          [](const BackgroundBlur& e) { return 3 * e.sigma; },
                          [](const Glass& g) { return 3 * g.frost; },
                      },
                      value);
}

bool Effect::readsBackdrop() const {
    return std::holds_alternative<BackgroundBlur>(value) || std::holds_alternative<Glass>(value);
}

Item Item::effect(Effect effect, std::vector<Item> items, const Rect& bounds) {
    return {
        EffectScope{std::move(effect), std::make_shared<const std::vector<Item>>(std::move(items)), bounds}};
}

bool Item::EffectScope::operator==(const EffectScope& other) const {
    if (!(effect == other.effect) || !(bounds == other.bounds))
        return false;
    if (items == other.items)
        return true;
    const std::size_t n = items ? items->size() : 0, m = other.items ? other.items->size() : 0;
    if (n != m)
        return false;
    return n == 0 || *items == *other.items;
}

Rect Item::pageBounds() const {
    return std::visit(
        Overloaded{
            [](const Fill& f) { return f.transform.apply(f.path.bounds); },
            [](const Stroke& s) {
                return s.transform.apply(RectAlgebra::grown(s.path.bounds, s.style.reach()));
            },
            [](const Shadow& s) { return RectAlgebra::grown(s.rect, 3 * s.sigma); },
            [](const PushClip& c) { return c.invert ? Rect::infinite() : c.transform.apply(c.path.bounds); },
            [](const PushLayer& l) { return l.bounds; },
            [](const PushMask& m) { return m.bounds; },
            [](const EffectScope& e) { return RectAlgebra::grown(e.bounds, e.effect.reach()); },
            [](const PopClip&) { return Rect::null(); },
            [](const PopLayer&) { return Rect::null(); },
            [](const EndMask&) { return Rect::null(); },
        },
        value);
}

namespace {

Effect scaledEffect(const Effect& effect, double s, const AffineTransform& scaling) {
    return std::visit(
        Overloaded{
            [&](const Effect::DropShadow& e) {
                return Effect::dropShadow(e.color, e.offset * s, e.sigma * s);
            },
            [&](const Effect::InnerShadow& e) {
                return Effect::innerShadow(e.color, e.offset * s, e.sigma * s);
            },
            [&](const Effect::LayerBlur& e) { return Effect::layerBlur(e.sigma * s); },
            [&](const Effect::BackgroundBlur& e) { return Effect::backgroundBlur(e.sigma * s); },
            [&](const Glass& g) {
                Glass out = g;
                out.rect = scaling.apply(g.rect);
                out.radius = g.radius * s;
                out.frost = g.frost * s;
                out.depth = g.depth * s;
                return Effect::glass(out);
            },
        },
        effect.value);
}

} // namespace

std::vector<Item> scaledItems(std::span<const Item> items, double s, double dx, double dy) {
    const AffineTransform scaling{s, 0, 0, s, dx, dy};
    std::vector<Item> out;
    out.reserve(items.size());
    for (const Item& item : items) {
        out.push_back(std::visit(
            Overloaded{
                [&](const Item::Fill& f) {
                    return Item::fill(f.path, f.paint, f.transform.concatenating(scaling));
                },
                [&](const Item::Stroke& st) {
                    return Item::stroke(st.path, st.style, st.paint, st.transform.concatenating(scaling));
                },
                [&](const Item::Shadow& sh) {
                    return Item::shadow(scaling.apply(sh.rect), sh.radius * s, sh.sigma * s, sh.color);
                },
                [&](const Item::PushClip& c) {
                    return Item::pushClip(c.path, c.transform.concatenating(scaling), c.invert);
                },
                [&](const Item::PushLayer& l) {
                    return Item::pushLayer(l.opacity, l.blend, scaling.apply(l.bounds));
                },
                [&](const Item::PushMask& m) { return Item::pushMask(m.kind, scaling.apply(m.bounds)); },
                [&](const Item::EffectScope& e) {
                    std::vector<Item> nested;
                    if (e.items)
                        nested = scaledItems(*e.items, s, dx, dy);
                    return Item::effect(scaledEffect(e.effect, s, scaling), std::move(nested),
                                        scaling.apply(e.bounds));
                },
                [&](const auto&) { return item; },
            },
            item.value));
    }
    return out;
}

std::vector<Item> strokeItems(const Path& path, const StrokeStyle& style, const Paint& paint,
                              const AffineTransform& transform) {
    if (style.align == StrokeAlign::center)
        return {Item::stroke(path, style, paint, transform)};
    StrokeStyle doubled = style;
    doubled.width = style.width * 2;
    doubled.align = StrokeAlign::center;
    return {Item::pushClip(path, transform, style.align == StrokeAlign::outside),
            Item::stroke(path, std::move(doubled), paint, transform), Item::popClip()};
}

void imageIndices(std::span<const Item> items, std::set<std::int64_t>& into) {
    for (const Item& item : items) {
        if (const auto* effect = item.as<Item::EffectScope>(); effect && effect->items)
            imageIndices(*effect->items, into);
        else if (const Paint* paint = item.paint())
            if (const auto* image = std::get_if<Paint::Image>(&paint->value))
                into.insert(image->index);
    }
}

ScopeDepth scopeDepth(std::span<const Item> items) {
    ScopeDepth deepest;
    int clips = 0, groups = 0;
    for (const Item& item : items) {
        switch (item.kind()) {
        case ItemKind::pushClip:
            ++clips;
            break;
        case ItemKind::pushLayer:
        case ItemKind::pushMask:
            ++groups;
            break;
        case ItemKind::endMask:
            // The mask's group closes and its coverage becomes a clip level until the popClip.
            groups = std::max(groups - 1, 0);
            ++clips;
            break;
        case ItemKind::popClip:
            clips = std::max(clips - 1, 0);
            break;
        case ItemKind::popLayer:
            groups = std::max(groups - 1, 0);
            break;
        case ItemKind::effect:
            if (const auto* effect = item.as<Item::EffectScope>(); effect->items) {
                const ScopeDepth inner = scopeDepth(*effect->items);
                deepest.clips = std::max(deepest.clips, inner.clips);
                deepest.groups = std::max(deepest.groups, inner.groups);
                deepest.effects = std::max(deepest.effects, inner.effects + 1);
            } else {
                deepest.effects = std::max(deepest.effects, 1);
            }
            break;
        default:
            break;
        }
        deepest.clips = std::max(deepest.clips, clips);
        deepest.groups = std::max(deepest.groups, groups);
    }
    return deepest;
}

bool fitsKernel(std::span<const Item> items) {
    const ScopeDepth depth = scopeDepth(items);
    return depth.clips <= kernelClipLevels && depth.groups <= kernelGroupLevels &&
           depth.effects <= kernelEffectLevels;
}

} // namespace pelto::GPU
