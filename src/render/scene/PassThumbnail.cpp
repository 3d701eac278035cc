#include "render/scene/Pass.h"

#include "base/HashMix.h"
#include "render/cache/LadderScale.h"
#include "render/effects/EffectCaches.h"
#include "render/effects/Offscreen.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace pelto {

namespace {

// A thumbnail has at most this many pixels a side, its margin included.
constexpr double maxThumbnailSide = 512;

bool needsLiveBackdrop(const Node& node) {
    return std::ranges::any_of(*node.effects, [](const Effect& e) {
        return e.visible && (e.kind == EffectKind::glass || e.kind == EffectKind::backgroundBlur);
    });
}

// The options a subtree picture depends on besides the document: whether layout grids show (bit 0),
// and the two colours that stand in for the appearance, which moodboard fills and the backdrops of
// glass and background blurs inside the subtree take. A picture made under one appearance is not
// shown under another.
std::int64_t thumbnailFlags(const RenderOptions& options) {
    std::int64_t flags = options.showLayoutGrids ? 1 : 0;
    if (!options.canvasBackground && !options.moodboardBackground)
        return flags;
    HashMix h;
    for (const std::optional<RGBA>& color : {options.canvasBackground, options.moodboardBackground}) {
        h.add(color.has_value());
        if (color)
            h.add(color->r).add(color->g).add(color->b).add(color->a);
    }
    return flags | static_cast<std::int64_t>(h.value() << 1);
}

} // namespace

bool Pass::drawThumbnail(const NodeBox& box, const Node& node, const Rect& local, double localScale) const {
    const std::uint64_t stamp = doc.subtreeStamp(node.id);
    if (stamp == 0 || needsLiveBackdrop(node) || !options.hidden.empty())
        return false;
    const LadderStep step = ladderScale(localScale);
    const ThumbKey key{stamp, step.index, thumbnailFlags(options)};

    std::optional<Thumbnail> thumbnail = caches.thumbnails.get(key);
    if (!thumbnail) {
        const double s = step.scale;
        const double w = std::ceil(s * local.width()), h = std::ceil(s * local.height());
        if (!(w + 1 < maxThumbnailSide && h + 1 < maxThumbnailSide) || !(w >= 0 && h >= 0))
            return false;
        const int pixelWidth = static_cast<int>(w), pixelHeight = static_cast<int>(h);
        // One transparent pixel of margin on every side, so the picture's edges are not cut when it
        // is drawn at a scale between two steps.
        std::unique_ptr<Offscreen> off = Offscreen::create(pixelWidth + 2, pixelHeight + 2);
        if (!off)
            return false;
        cairo_t* cr = off->cr();
        cairo_translate(cr, 1, 1);
        cairo_scale(cr, s, s);
        cairo_translate(cr, -local.minX(), -local.minY());

        bool complete = true;
        {
            Pass sub = start(doc, caches, options, cr);
            sub.allowThumbnails = false;
            sub.stopAt = stopAt;
            sub.backdropChain = backdropChain;
            // Root space keeps its place relative to the layer, so shadows and backdrops inside come
            // out as they would have been drawn directly.
            sub.rootCTM = rootCTM.concatenating(canvas->ctm().inverted()).concatenating(sub.rootCTM);
            // The layer's own opacity and blend mode are applied once, when the picture is drawn.
            Node copy = node;
            copy.opacity = 1;
            copy.blendMode = BlendMode::normal;
            // The blur the walk would apply, the last one, so that the picture looks like the layer
            // drawn directly.
            const Effect* blur = nullptr;
            for (const Effect& e : *node.effects)
                if (e.visible && e.kind == EffectKind::layerBlur && std::max(e.radius, e.startRadius) > 0)
                    blur = &e;
            if (blur) {
                sub.drawBlurred(box, copy, *blur, local, s);
            } else {
                const bool effects =
                    std::ranges::any_of(*node.effects, [](const Effect& e) { return e.visible; });
                sub.drawContent(box, copy,
                                {.localCull = local, .localScale = s, .effects = ownEffectsIf(effects)});
            }
            complete = !sub.isStopped();
        }
        // The walk reached the layer a backdrop is rendered for: everything after it is left out of
        // that backdrop, here as on the direct route.
        if (!complete && stopped)
            stopped->value = true;
        BitmapPtr image = off->finish();
        if (!image)
            return false;
        thumbnail = Thumbnail{
            std::move(image),
            {{local.minX() - 1 / s, local.minY() - 1 / s}, {(pixelWidth + 2) / s, (pixelHeight + 2) / s}}};
        // A picture cut short by the stop of a backdrop render shows only what lies behind that
        // layer: good for this render, wrong for any other.
        if (complete)
            caches.thumbnails.set(key, *thumbnail,
                                  static_cast<std::int64_t>(pixelWidth + 2) * (pixelHeight + 2) * 4);
    }

    save();
    canvas->setAlpha(node.opacity);
    canvas->setBlendMode(node.blendMode);
    canvas->drawBitmap(thumbnail->image, thumbnail->rect);
    restore();
    return true;
}

} // namespace pelto
