// The renderer's effects: the atlas each pass draws its effect jobs into, and the atlas kept from
// render to render (see Renderer_p.h).

#include "gpu/Renderer.h"
#include "gpu/Renderer_p.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace pelto::GPU {
namespace {

constexpr Float4 transparent{0, 0, 0, 0};

// Atlas images up to this many pixels (16 MiB) are kept for the next pass; larger ones are made for
// their pass alone.
constexpr std::int64_t maxKeptAtlasPixels = std::int64_t{2048} * 2048;

double blurSigma(const Effect& effect) {
    return std::visit(
        [](const auto& e) -> double {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Glass>)
                return e.frost;
            else
                return e.sigma;
        },
        effect.value);
}

void encodeBlur(CommandBuffer& cb, const std::shared_ptr<DeviceImage>& from,
                const std::shared_ptr<DeviceImage>& via, const std::shared_ptr<DeviceImage>& to, double sigma,
                const AtlasRegion& r) {
    BlurBindings b;
    b.constants.region[0] = int(r.x);
    b.constants.region[1] = int(r.y);
    b.constants.region[2] = int(r.width);
    b.constants.region[3] = int(r.height);
    b.constants.params = {float(sigma), 1, 0, 0};
    b.source = from;
    b.destination = via;
    cb.blur(b);
    b.constants.params = {float(sigma), 0, 1, 0};
    b.source = via;
    b.destination = to;
    cb.blur(b);
}

// Whether an effect's content draws the same pixels whenever its items, transform and region are
// the same: not when it paints an image (the table may have replaced the image under its index) or
// holds an effect that samples what lies below it (that depends on the render's background).
bool samePixelsForSameItems(std::span<const Item> items) {
    for (const Item& item : items) {
        if (const auto* scope = item.as<Item::EffectScope>()) {
            if (scope->effect.readsBackdrop() || (scope->items && !samePixelsForSameItems(*scope->items)))
                return false;
        } else if (const Paint* paint = item.paint();
                   paint && std::holds_alternative<Paint::Image>(paint->value)) {
            return false;
        }
    }
    return true;
}

// What an effect job's atlas pixels depend on of its effect. A shadow's colour is applied where the
// blurred content is composited into the target, never in the atlas, which holds the content's
// coverage and its blur alone: shadows that differ only in colour (one fading in or out) share
// their pixels there.
Effect atlasShape(const Effect& effect) {
    Effect shape = effect;
    if (auto* drop = std::get_if<Effect::DropShadow>(&shape.value))
        drop->color = {};
    else if (auto* inner = std::get_if<Effect::InnerShadow>(&shape.value))
        inner->color = {};
    return shape;
}

// The kept effect atlas: this wide, and made taller step by step as its jobs need, up to the last
// height. A page of shadowed boards needs a few hundred rows; the first step costs 4 MiB an image.
constexpr int keptAtlasWidth = 4096;
constexpr int keptAtlasHeights[] = {256, 512, 1024, 2048, 4096};

} // namespace

EffectAtlas Renderer::effectAtlas(CommandBuffer& cb, std::span<const EffectJob> jobs,
                                  const AffineTransform& view, EffectGeometry& geometry,
                                  const PassDepth& depth, Timing& timing) {
    EffectAtlas none{dummy_, dummy_, dummy_, {}};
    if (depth.nesting > maxEffectNesting || jobs.empty())
        return none;
    if (geometry.keep && depth.topLevel())
        if (std::optional<EffectAtlas> kept = keptEffectAtlas(cb, jobs, view, geometry, depth, timing))
            return std::move(*kept);
    std::vector<std::pair<int, int>> sizes;
    sizes.reserve(jobs.size());
    for (const EffectJob& job : jobs)
        sizes.emplace_back(int(job.region.width()), int(job.region.height()));
    const AtlasLayout layout = packEffectAtlas(sizes);

    bool allBackgroundBlur = true, readsBackdrop = false;
    for (const EffectJob& job : jobs) {
        allBackgroundBlur =
            allBackgroundBlur && std::holds_alternative<Effect::BackgroundBlur>(job.effect.value);
        readsBackdrop = readsBackdrop || job.effect.readsBackdrop();
    }
    const ImageDesc desc{layout.width, layout.height, false};
    const auto image = [&](AtlasSlot slot) { return atlasImage(depth.nesting, slot, desc); };
    EffectAtlas atlas{image(AtlasSlot::content), dummy_, dummy_, layout.regions};
    const std::shared_ptr<DeviceImage> scratch = image(AtlasSlot::scratch);
    std::shared_ptr<DeviceImage> scratch2;
    if (!allBackgroundBlur)
        atlas.blurred = image(AtlasSlot::blurred);
    if (readsBackdrop) {
        atlas.backdrop = image(AtlasSlot::backdrop);
        scratch2 = image(AtlasSlot::scratch2);
    }
    // Without its images no effect of the pass can be drawn; the pass itself still is.
    if (!atlas.content || !scratch || !atlas.blurred || !atlas.backdrop || (readsBackdrop && !scratch2))
        return none;

    const auto blur = [&](const std::shared_ptr<DeviceImage>& from, const std::shared_ptr<DeviceImage>& via,
                          const std::shared_ptr<DeviceImage>& to, double sigma,
                          const AtlasRegion& r) { encodeBlur(cb, from, via, to, sigma, r); };
    const auto draw = [&](const std::vector<Item>& items, const AffineTransform& m, const AtlasRegion& r,
                          const std::shared_ptr<DeviceImage>& into, Float4 over) {
        return drawJob(cb, items, m, r, into, over, geometry, depth, timing);
    };

    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const AtlasRegion& r = atlas.regions[i];
        if (r.missing)
            continue;
        const EffectJob& job = jobs[i];
        const AffineTransform m =
            view.concatenating(AffineTransform::translation(-job.region.minX(), -job.region.minY()));
        static const std::vector<Item> noItems;
        const double sigma = blurSigma(job.effect) * job.scale;
        bool drawn = draw(job.items ? *job.items : noItems, m, r, atlas.content, transparent);
        if (std::holds_alternative<Glass>(job.effect.value)) {
            drawn = drawn && draw(job.backdrop, m, r, atlas.blurred, depth.backdropBackground);
            blur(atlas.blurred, scratch2, atlas.backdrop, sigma, r);
        } else if (std::holds_alternative<Effect::BackgroundBlur>(job.effect.value)) {
            drawn = drawn && draw(job.backdrop, m, r, scratch, depth.backdropBackground);
            blur(scratch, scratch2, atlas.backdrop, sigma, r);
        } else {
            blur(atlas.content, scratch, atlas.blurred, sigma, r);
        }
        if (!drawn)
            atlas.regions[i].missing = true;
        if (depth.topLevel())
            ++timing.effectsDrawn;
    }
    return atlas;
}

bool Renderer::drawJob(CommandBuffer& cb, const std::vector<Item>& items, const AffineTransform& m,
                       const AtlasRegion& r, const std::shared_ptr<DeviceImage>& into, Float4 over,
                       EffectGeometry& geometry, const PassDepth& depth, Timing& timing) {
    // The job's items are copied into a frame of their own, keyed apart from every other frame the
    // effect cache holds; its edges are appended to the cache's buffer and never overwritten, so
    // the passes encoded before still read theirs.
    const Frame frame{Rect::infinite(), items, ++geometry.next, geometry.round};
    const std::size_t only = 0;
    GeometryCache& cache = geometry.cache;
    if (!cache.ensure(std::span(&frame, 1), std::span(&only, 1)))
        return false;
    if (const std::vector<GeometryCache::Entry>* entries = cache.items(frame, 0))
        for (const GeometryCache::Entry& entry : *entries)
            geometry.live += entry.segCount;
    // Inner passes that fall short (out of image slots) still count as drawn, as long as their
    // raster ran over the region.
    (void)encodePass(cb, std::span(&frame, 1), cache, geometry,
                     {m, int(r.width), int(r.height), into, int(r.x), int(r.y), over}, depth.inner(), timing);
    return geometry.rastered;
}

std::optional<EffectAtlas> Renderer::keptEffectAtlas(CommandBuffer& cb, std::span<const EffectJob> jobs,
                                                     const AffineTransform& view, EffectGeometry& geometry,
                                                     const PassDepth& depth, Timing& timing) {
    KeptEffects& kept = *kept_;
    for (const EffectJob& job : jobs)
        if (!job.items || job.effect.readsBackdrop() || job.region.width() > keptAtlasWidth ||
            job.region.height() > keptAtlasHeights[std::size(keptAtlasHeights) - 1])
            return std::nullopt;
    const std::uint64_t round = geometry.round;
    const std::uint64_t firstRunning = errors_->firstRunning();

    using Entry = KeptEffects::Entry;
    std::vector<AtlasRegion> regions(jobs.size());
    std::vector<std::pair<std::size_t, Entry*>> fresh;
    // Places taken for this pass are given back when it cannot keep all its jobs: nothing was drawn
    // into them yet and nothing reads them.
    const auto abandon = [&] {
        for (const auto& [job, entry] : fresh)
            kept.forget(entry);
        return std::nullopt;
    };
    for (bool placed = false; !placed;) {
        if (!kept.places) {
            const ImageDesc desc{keptAtlasWidth, keptAtlasHeights[0], false};
            kept.content = device_->makeImage(desc);
            kept.blurred = device_->makeImage(desc);
            kept.scratch = device_->makeImage(desc);
            if (!kept.content || !kept.blurred || !kept.scratch)
                return std::nullopt;
            kept.places.emplace(desc.width, desc.height);
        }
        placed = true;
        for (std::size_t i = 0; i < jobs.size() && placed; ++i) {
            const EffectJob& job = jobs[i];
            const AffineTransform m =
                view.concatenating(AffineTransform::translation(-job.region.minX(), -job.region.minY()));
            const KeptEffects::Key key{
                atlasShape(job.effect),  job.scale, m.a, m.d, m.tx, m.ty, int(job.region.width()),
                int(job.region.height())};
            Entry* entry = kept.find(key, job, round, firstRunning);
            if (!entry) {
                if (!samePixelsForSameItems(*job.items))
                    return abandon();
                const auto at = kept.place(key.width, key.height, firstRunning);
                if (!at) {
                    placed = false;
                    break;
                }
                auto made =
                    std::make_unique<Entry>(Entry{key, job.items, job.frameID, job.frameVersion,
                                                  job.itemIndex, at->first, at->second, round, round, true});
                entry = made.get();
                kept.entries.emplace(KeptEffects::hash(key, job.items->size()), std::move(made));
                fresh.emplace_back(i, entry);
            }
            entry->round = round;
            regions[i] = {float(entry->x), float(entry->y), float(key.width), float(key.height), false};
        }
        if (placed)
            break;
        // No room even after evicting what may be evicted: a taller atlas, when there is one, with
        // every entry forgotten (the passes encoded before read the old images, which their command
        // buffer holds).
        const int height = kept.places->height();
        const int* taller =
            std::upper_bound(std::begin(keptAtlasHeights), std::end(keptAtlasHeights), height);
        abandon();
        fresh.clear();
        if (taller == std::end(keptAtlasHeights))
            return std::nullopt;
        const ImageDesc desc{keptAtlasWidth, *taller, false};
        const auto content = device_->makeImage(desc), blurred = device_->makeImage(desc),
                   scratch = device_->makeImage(desc);
        if (!content || !blurred || !scratch)
            return std::nullopt;
        kept.entries.clear();
        kept.content = content;
        kept.blurred = blurred;
        kept.scratch = scratch;
        kept.places.emplace(desc.width, desc.height);
    }

    if (depth.topLevel())
        timing.effectsDrawn += std::int64_t(fresh.size());
    for (const auto& [i, entry] : fresh) {
        const EffectJob& job = jobs[i];
        const AffineTransform m =
            AffineTransform{entry->key.a, 0, 0, entry->key.d, entry->key.tx, entry->key.ty};
        const AtlasRegion& r = regions[i];
        const bool drawn = drawJob(cb, *job.items, m, r, kept.content, transparent, geometry, depth, timing);
        encodeBlur(cb, kept.content, kept.scratch, kept.blurred, blurSigma(job.effect) * job.scale, r);
        if (!drawn) {
            regions[i].missing = true;
            entry->findable = false;
        }
    }
    return EffectAtlas{kept.content, kept.blurred, dummy_, std::move(regions)};
}

std::shared_ptr<DeviceImage> Renderer::atlasImage(int nesting, AtlasSlot slot, const ImageDesc& desc) {
    if (std::int64_t{desc.width} * desc.height > maxKeptAtlasPixels || nesting < 0 ||
        nesting > maxEffectNesting)
        return device_->makeImage(desc);
    std::shared_ptr<DeviceImage>& kept =
        atlasImages_[static_cast<std::size_t>(nesting)][static_cast<std::size_t>(slot)];
    if (kept && kept->width() >= desc.width && kept->height() >= desc.height)
        return kept;
    const int width = kept ? std::max(kept->width(), desc.width) : desc.width;
    const int height = kept ? std::max(kept->height(), desc.height) : desc.height;
    kept = device_->makeImage({width, height, false});
    return kept;
}

} // namespace pelto::GPU
