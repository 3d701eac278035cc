#include "render/scene/Pass.h"

#include "render/cache/LadderScale.h"
#include "render/effects/EffectCaches.h"
#include "render/effects/LiquidGlass.h"
#include "render/effects/Offscreen.h"
#include "render/image/Blur_p.h"
#include "render/path/PathCairo.h"
#include "render/scene/RectMath.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace pelto {

namespace {

constexpr double maxBlurPixels = 40'000'000;
constexpr double maxGlassPixels = 16'000'000;
constexpr double maxSide = 16'384;

// The backdrops being rendered on this thread, outermost first. A backdrop render draws the page up
// to its layer; a sub-pass that starts afresh on the way (the bitmap of a mask holding the layer)
// draws the layer again, whose effect would then render the same backdrop again, without end. Such
// an inner request draws nothing instead.
thread_local std::vector<std::pair<const Document*, NodeID>> rendering;

class RenderingGuard {
public:
    RenderingGuard(const Document& doc, NodeID id) : entry_(&doc, id) {
        reentered_ = std::ranges::find(rendering, entry_) != rendering.end();
        if (!reentered_)
            rendering.push_back(entry_);
    }
    ~RenderingGuard() {
        if (!reentered_)
            rendering.pop_back();
    }
    RenderingGuard(const RenderingGuard&) = delete;
    RenderingGuard& operator=(const RenderingGuard&) = delete;

    /// Whether this layer's backdrop is already being rendered further up the stack.
    [[nodiscard]] bool reentered() const noexcept { return reentered_; }

private:
    std::pair<const Document*, NodeID> entry_;
    bool reentered_ = false;
};

// Where a layer's backdrop is made: the page, how page space reaches the device, and at which zoom
// step the pictures are made.
struct BackdropPlace {
    const Node* page = nullptr;
    std::uint64_t pageStamp = 0;
    /// The layer's own space to page space.
    AffineTransform absolute;
    LadderStep step;
    RGBA background;
};

// The layer's box in page space grown by `margin`, at step scale `s`: the region and its size in
// pixels, or nothing when it is not finite, when it is under `minSide` pixels a side, or when its
// pixels exceed 16384 a side or `maxPixels` in all. The region is widened to whole pixels of the step,
// so that at a scale on the step the picture lands on the device pixels without resampling.
struct Region {
    Rect page;
    int width = 0;
    int height = 0;
};
std::optional<Region> regionAround(const Node& node, const AffineTransform& absolute, double margin, double s,
                                   double minSide, double maxPixels) {
    const Rect layerOnPage = absolute.apply(Rect{{0, 0}, node.size});
    const Rect region = RectMath::grown(layerOnPage, margin);
    if (region.isNull() || !RectMath::isFinite(region) || !std::isfinite(s * region.maxX()) ||
        !std::isfinite(s * region.maxY()))
        return std::nullopt;
    if (!(std::ceil(s * region.width()) >= minSide && std::ceil(s * region.height()) >= minSide))
        return std::nullopt;
    const double x0 = std::floor(s * region.minX()), y0 = std::floor(s * region.minY());
    const double w = std::ceil(s * region.maxX()) - x0, h = std::ceil(s * region.maxY()) - y0;
    if (!(w <= maxSide && h <= maxSide && w * h <= maxPixels))
        return std::nullopt;
    return Region{{{x0 / s, y0 / s}, {w / s, h / s}}, static_cast<int>(w), static_cast<int>(h)};
}

// Fills an offscreen with the background and sets it up to draw page space at scale `s`.
void prepare(cairo_t* cr, const Region& region, double s, const RGBA& background) {
    auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    cairo_set_source_rgba(cr, unit(background.r), unit(background.g), unit(background.b), unit(background.a));
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_scale(cr, s, s);
    cairo_translate(cr, -region.page.minX(), -region.page.minY());
}

} // namespace

// Backdrops are drawn in page space, reached from the layer's own space (the current user space of
// drawContent) through the inverse of its absolute transform. That holds in every pass, also where
// the pass's root space is not the page (a layer rendered on its own, the bitmap of a mask).
namespace {

std::optional<BackdropPlace> placeOf(const Document& doc, const NodeBox& box, const AffineTransform& ctm,
                                     const RenderOptions& options) {
    const std::optional<NodeID> pageID = doc.page(box.node.id);
    const Node* page = pageID ? doc.find(*pageID) : nullptr;
    if (!page)
        return std::nullopt;
    const AffineTransform absolute = doc.absoluteTransform(box.node.id);
    if (!(std::abs(absolute.determinant()) > 1e-12))
        return std::nullopt;
    const AffineTransform pageToDevice = absolute.inverted().concatenating(ctm);
    return BackdropPlace{page, doc.subtreeStamp(*pageID), absolute,
                         ladderScale(std::sqrt(std::abs(pageToDevice.determinant()))),
                         options.canvasBackground.value_or(page->background)};
}

} // namespace

void Pass::backgroundBlur(const Effect& effect, const NodeBox& box, const ShapePath& shape) const {
    const Node& node = box.node;
    const bool progressive = effect.blurKind == BlurKind::progressive;
    const double m = progressive ? std::max(effect.radius, effect.startRadius) : effect.radius;
    if (!(m > 0) || !std::isfinite(m) || shape.fill.isEmpty() || backdropChain.contains(node.id))
        return;
    const std::optional<BackdropPlace> place = placeOf(doc, box, canvas->ctm(), options);
    if (!place)
        return;
    const BackdropKey key{box.serial,         place->pageStamp, place->step.index, effect.radius,
                          effect.startRadius, progressive,      place->background};

    std::optional<Backdrop> backdrop = caches.backdrops.get(key);
    if (!backdrop) {
        const RenderingGuard guard(doc, node.id);
        if (guard.reentered())
            return;
        const double s = place->step.scale;
        const std::optional<Region> region =
            regionAround(node, place->absolute, 1.5 * m + 2, s, 1, maxBlurPixels);
        if (!region)
            return;
        std::unique_ptr<Offscreen> off = Offscreen::create(region->width, region->height);
        if (!off)
            return;
        prepare(off->cr(), *region, s, place->background);
        {
            // The page as painted before the layer.
            Pass sub = start(doc, caches, options, off->cr());
            sub.allowThumbnails = false;
            sub.stopAt = node.id;
            sub.backdropChain = backdropChain;
            sub.backdropChain.insert(node.id);
            sub.drawChildren(*place->page, region->page, s);
        }
        BitmapPtr image;
        if (progressive) {
            const std::shared_ptr<Bitmap> picture = off->finish();
            if (!picture)
                return;
            // The offscreen's rows run from the top like page y, so the points need no flip.
            auto onPicture = [&](Point unit) {
                const Point p =
                    place->absolute.apply(Point{unit.x * node.size.width, unit.y * node.size.height});
                return Point{(p.x - region->page.minX()) * s, (p.y - region->page.minY()) * s};
            };
            image =
                Blur::progressive(*picture, onPicture(effect.startPoint), onPicture(effect.endPoint),
                                  s * effect.startRadius * 0.5, s * effect.radius * 0.5, Blur::Edges::extend);
        } else {
            Blur::apply(off->surface(), s * effect.radius * 0.5, Blur::Edges::extend);
            image = off->finish();
        }
        if (!image)
            return;
        backdrop = Backdrop{std::move(image), region->page};
        caches.backdrops.set(key, *backdrop, static_cast<std::int64_t>(region->width) * region->height * 4);
    }

    save();
    canvas->clipToPath(shape.fill, shape.fillRule());
    if (canvas->concat(place->absolute.inverted()))
        canvas->drawBitmap(backdrop->image, backdrop->pageRect);
    restore();
}

void Pass::liquidGlass(const Effect& effect, const NodeBox& box, const ShapePath& shape) const {
    const Node& node = box.node;
    if (shape.fill.isEmpty())
        return;
    const std::optional<BackdropPlace> place = placeOf(doc, box, canvas->ctm(), options);
    if (!place)
        return;
    const GlassKey key{box.serial,        place->pageStamp,      place->step.index, place->background,
                       effect.radius,     effect.spread,         effect.density,    effect.dispersion,
                       effect.lightAngle, effect.lightIntensity, effect.glassStyle, effect.color};

    std::optional<Backdrop> glass = caches.glasses.get(key);
    if (!glass) {
        const RenderingGuard guard(doc, node.id);
        if (guard.reentered())
            return;
        const double s = place->step.scale;
        const double frost = std::isfinite(effect.radius) ? std::max(effect.radius, 0.0) : 0.0;
        const std::optional<Region> region =
            regionAround(node, place->absolute, 1.5 * frost + 2, s, 3, maxGlassPixels);
        if (!region)
            return;
        const int width = region->width, height = region->height;
        std::unique_ptr<Offscreen> off = Offscreen::create(width, height);
        std::unique_ptr<Offscreen> maskOff = Offscreen::create(width, height, PixelFormat::a8);
        if (!off || !maskOff)
            return;
        prepare(off->cr(), *region, s, place->background);
        {
            Pass sub = start(doc, caches, options, off->cr());
            sub.allowThumbnails = false;
            sub.stopAt = node.id;
            sub.drawChildren(*place->page, region->page, s);
        }
        const std::shared_ptr<Bitmap> backdrop = off->finish();
        const std::shared_ptr<Bitmap> frosted = backdrop ? backdrop->copy() : nullptr;
        if (!frosted)
            return;
        // The frost is a length in the layer's own units, like its depth.
        const double g = std::sqrt(std::abs(place->absolute.determinant()));
        Blur::apply(frosted->buffer(), s * frost * 0.5 * g, Blur::Edges::extend);

        // The pane's coverage, drawn with the layer's own outline.
        cairo_t* mcr = maskOff->cr();
        cairo_scale(mcr, s, s);
        cairo_translate(mcr, -region->page.minX(), -region->page.minY());
        const AffineTransform& layerToPage = place->absolute;
        const cairo_matrix_t am{layerToPage.a, layerToPage.b,  layerToPage.c,
                                layerToPage.d, layerToPage.tx, layerToPage.ty};
        cairo_transform(mcr, &am);
        appendToCairo(shape.fill, mcr);
        cairo_set_fill_rule(mcr, shape.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(mcr);
        const std::shared_ptr<Bitmap> maskBitmap = maskOff->finish();
        if (!maskBitmap)
            return;
        std::vector<std::uint8_t> mask(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(mask.data() + static_cast<std::ptrdiff_t>(y) * width,
                        maskBitmap->data() + static_cast<std::ptrdiff_t>(y) * maskBitmap->stride(),
                        static_cast<std::size_t>(width));

        auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
        LiquidGlass::Params params;
        params.depth = s * std::max(effect.spread, 0.0) * g;
        params.refraction = unit(effect.density);
        params.dispersion = unit(effect.dispersion);
        params.angle = effect.lightAngle;
        params.intensity = unit(effect.lightIntensity);
        params.style = effect.glassStyle;
        params.tint = effect.color;
        params.rimWidth = s * 1.5 * g;
        BitmapPtr image = LiquidGlass::render(*backdrop, *frosted, mask, width, height, params);
        if (!image)
            return;
        glass = Backdrop{std::move(image), region->page};
        caches.glasses.set(key, *glass, static_cast<std::int64_t>(width) * height * 8);
    }

    // Outside the pane the picture is transparent: no clip needed.
    save();
    if (canvas->concat(place->absolute.inverted()))
        canvas->drawBitmap(glass->image, glass->pageRect);
    restore();
}

} // namespace pelto
