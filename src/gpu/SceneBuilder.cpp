#include "gpu/SceneBuilder.h"

#include "base/HashMix.h"
#include "core/model/GridBands.h"
#include "core/model/RectAlgebra.h"
#include "render/cache/ShardedCache.h"
#include "render/effects/Silhouette.h"
#include "render/geometry/LayerBounds.h"
#include "render/geometry/LayerShape.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

namespace pelto {

// Keys are already mixed, so their own bits choose the shard.
struct SceneCaches::KeyHash {
    std::size_t operator()(std::uint64_t k) const noexcept { return static_cast<std::size_t>(k >> 12); }
};

namespace {

std::uint64_t bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

bool anyVisibleEffect(const Node& node) {
    for (const Effect& e : *node.effects)
        if (e.visible)
            return true;
    return false;
}

} // namespace

struct SceneCaches::PathBox {
    GPU::Path path;
};

struct SceneCaches::LeafItems {
    std::vector<GPU::Item> items;
    bool unsupported = false;
};

struct SceneCaches::Shards {
    ShardedCache<std::uint64_t, std::shared_ptr<const PathBox>, KeyHash> paths;
    ShardedCache<std::uint64_t, std::shared_ptr<const LeafItems>, KeyHash> leaves;

    Shards(std::int64_t shardCapacity, std::size_t shardCount)
        : paths(shardCapacity * static_cast<std::int64_t>(shardCount), shardCount),
          leaves(shardCapacity * static_cast<std::int64_t>(shardCount), shardCount) {}
};

namespace {

template <class Cache> SceneCaches::Load loadOf(Cache& cache) {
    SceneCaches::Load load;
    for (std::size_t i = 0; i < cache.shardCount(); ++i) {
        load.shardCapacity = cache.shard(i).capacity();
        load.shardCosts.push_back(cache.shard(i).curCost());
    }
    return load;
}

} // namespace

SceneCaches::SceneCaches(std::int64_t shardCapacity, std::size_t shardCount)
    : shards_(std::make_unique<Shards>(shardCapacity, shardCount)) {}

SceneCaches::~SceneCaches() = default;

SceneCaches& SceneCaches::process() {
    static SceneCaches caches;
    return caches;
}

void SceneCaches::purge() {
    shards_->paths.removeAll();
    shards_->leaves.removeAll();
}

SceneCaches::Load SceneCaches::pathLoad() const {
    return loadOf(shards_->paths);
}

SceneCaches::Load SceneCaches::leafLoad() const {
    return loadOf(shards_->leaves);
}

std::mutex& SceneHost::miniatureLock() {
    return lock_;
}

GPU::BlendMode gpuBlend(BlendMode mode) {
    using G = GPU::BlendMode;
    switch (mode) {
    case BlendMode::passThrough:
    case BlendMode::normal:
        return G::normal;
    case BlendMode::darken:
        return G::darken;
    case BlendMode::multiply:
        return G::multiply;
    case BlendMode::linearBurn:
        return G::linearBurn;
    case BlendMode::colorBurn:
        return G::colorBurn;
    case BlendMode::lighten:
        return G::lighten;
    case BlendMode::screen:
        return G::screen;
    case BlendMode::linearDodge:
        return G::linearDodge;
    case BlendMode::colorDodge:
        return G::colorDodge;
    case BlendMode::overlay:
        return G::overlay;
    case BlendMode::softLight:
        return G::softLight;
    case BlendMode::hardLight:
        return G::hardLight;
    case BlendMode::difference:
        return G::difference;
    case BlendMode::exclusion:
        return G::exclusion;
    case BlendMode::hue:
        return G::hue;
    case BlendMode::saturation:
        return G::saturation;
    case BlendMode::color:
        return G::color;
    case BlendMode::luminosity:
        return G::luminosity;
    }
    return G::normal;
}

bool paintDraws(const Paint& paint) {
    return paint.visible && paint.opacity > 0 && !(paint.kind == PaintKind::solid && paint.color.a <= 0);
}

std::uint64_t pathKey(std::uint64_t serial, std::uint64_t code, std::uint64_t index) {
    HashMix h;
    h.add(serial).add(code).add(std::uint64_t{0}).add(index);
    return h.value() | 1;
}

std::uint64_t leafKey(std::uint64_t serial, const AffineTransform& layerToPage,
                      std::optional<double> detailScale, const RenderOptions& options) {
    HashMix h;
    h.add(serial);
    for (double v :
         {layerToPage.a, layerToPage.b, layerToPage.c, layerToPage.d, layerToPage.tx, layerToPage.ty})
        h.add(bits(v)).add(std::uint64_t{0});
    h.add(bits(detailScale.value_or(0.0))).add(std::uint64_t{0}).add(options.showLayoutGrids);
    // The replacement fill of moodboard frames is read while drawing the leaf; an appearance change
    // leaves the layer's box (and serial) as it was.
    if (const auto& m = options.moodboardBackground)
        h.add(std::uint64_t{0}).add(bits(m->r)).add(bits(m->g)).add(bits(m->b)).add(bits(m->a));
    return h.value();
}

std::uint64_t miniatureKey(std::uint64_t stamp, std::uint64_t serial, const AffineTransform& layerToPage,
                           double detailScale, const RenderOptions& options) {
    HashMix h;
    h.add(std::uint64_t{stamp != 0 ? stamp : (serial | std::uint64_t{0x4000000000000000})});
    for (double v :
         {layerToPage.a, layerToPage.b, layerToPage.c, layerToPage.d, layerToPage.tx, layerToPage.ty})
        h.add(bits(v));
    h.add(bits(detailScale)).add(options.showLayoutGrids);
    if (const auto& m = options.moodboardBackground)
        h.add(std::uint64_t{0}).add(bits(m->r)).add(bits(m->g)).add(bits(m->b)).add(bits(m->a));
    return h.value();
}

void purgeSceneCaches() {
    SceneCaches::process().purge();
}

SceneBuilder::SceneBuilder(const Document& doc, RenderOptions options, SceneHost* host)
    : doc(doc), options(std::move(options)), host(host) {}

GPU::Path SceneBuilder::cachedPath(PathSlot slot, const pelto::Path& source, FillRule rule,
                                   std::uint64_t index) {
    const bool evenOdd = rule == FillRule::evenOdd;
    const std::uint64_t key = pathKey(serial, static_cast<std::uint64_t>(slot) + (evenOdd ? 1 : 0), index);
    if (auto hit = caches->shards_->paths.get(key))
        return (*hit)->path;
    auto box = std::make_shared<SceneCaches::PathBox>();
    box->path = GPU::Path(source, AffineTransform::identity());
    box->path.evenOdd = evenOdd;
    box->path.key = key;
    const auto cost = static_cast<std::int64_t>(source.elementCount()) + 1;
    GPU::Path out = box->path;
    caches->shards_->paths.set(key, std::move(box), cost);
    return out;
}

void SceneBuilder::finish() {
    if (!GPU::fitsKernel(items))
        unsupported = true;
}

// ---- The walk

void SceneBuilder::node(const NodeBox::Ptr& box, const AffineTransform& parent) {
    if (!box)
        return;
    const Node& n = box->node;
    if (!n.visible || unsupported)
        return;
    if (effectNesting > GPU::kernelEffectLevels) {
        unsupported = true;
        return;
    }
    if (options.hidden.contains(n.id))
        return;
    for (const Effect& e : *n.effects) {
        if (!e.visible)
            continue;
        // The GPU path draws neither shader images nor noise and texture overlays; the CPU renderer
        // must draw such a layer rather than have it appear without them.
        if (e.kind == EffectKind::shader || e.kind == EffectKind::noise || e.kind == EffectKind::texture) {
            unsupported = true;
            return;
        }
    }
    for (const Effect& e : *n.effects) {
        if (!e.visible || e.kind != EffectKind::glass)
            continue;
        if (!glassRadius(n)) {
            unsupported = true;
            return;
        }
        const AffineTransform layerToPage = n.transform.concatenating(parent);
        if (!(std::abs(layerToPage.b) < 1e-6 && std::abs(layerToPage.c) < 1e-6 && layerToPage.a > 0 &&
              layerToPage.d > 0)) {
            unsupported = true;
            return;
        }
        break;
    }
    if (!n.children->empty() || !useLeafCache)
        nodeBody(box, parent);
    else
        leaf(box, parent);
}

void SceneBuilder::leaf(const NodeBox::Ptr& box, const AffineTransform& parent) {
    const AffineTransform layerToPage = box->node.transform.concatenating(parent);
    const std::uint64_t key = leafKey(box->serial, layerToPage, detailScale, options);
    if (auto hit = caches->shards_->leaves.get(key)) {
        items.insert(items.end(), (*hit)->items.begin(), (*hit)->items.end());
        if ((*hit)->unsupported)
            unsupported = true;
        return;
    }
    const std::size_t start = items.size();
    const bool boundBefore = areaBound;
    areaBound = false;
    nodeBody(box, parent);
    // Items made for one area only must not serve other renders through the cache.
    const bool bound = areaBound;
    areaBound = boundBefore || bound;
    if (bound)
        return;
    auto entry = std::make_shared<SceneCaches::LeafItems>();
    entry->items.assign(items.begin() + static_cast<std::ptrdiff_t>(start), items.end());
    entry->unsupported = unsupported;
    const auto cost = static_cast<std::int64_t>(entry->items.size()) + 1;
    caches->shards_->leaves.set(key, std::move(entry), cost);
}

void SceneBuilder::nodeBody(const NodeBox::Ptr& box, const AffineTransform& parent) {
    const Node& n = box->node;
    const Rect layerBounds = Geometry::localBounds(*box, doc);
    if (layerBounds.isNull())
        return;
    if (std::abs(n.transform.determinant()) <= 1e-12)
        return;
    const AffineTransform layerToPage = n.transform.concatenating(parent);
    const Rect pageBounds = layerBounds.boundingBox(layerToPage);
    if (detailScale) {
        const double f = *detailScale;
        if (options.minFeatureSize > f / pageScale * std::max(pageBounds.width(), pageBounds.height()))
            return;
        if (allowMiniatures && n.children->size() > 5 && n.kind != NodeKind::booleanOperation &&
            options.hidden.empty()) {
            const double g = std::sqrt(std::abs(layerToPage.determinant())) *
                             std::max(layerBounds.width(), layerBounds.height()) * f;
            if (g >= 1 && g <= 160 && miniature(box, n, layerToPage, pageBounds, f))
                return;
        }
    }
    draw(box, n, layerToPage, pageBounds);
}

bool SceneBuilder::miniature(const NodeBox::Ptr& box, const Node& n, const AffineTransform& layerToPage,
                             const Rect& pageBounds, double f) {
    if (!host || !host->hasMiniatures())
        return false;
    for (const Effect& e : *n.effects)
        if (e.visible && (e.kind == EffectKind::backgroundBlur || e.kind == EffectKind::glass))
            return false;
    const double x0 = std::floor(f * pageBounds.minX()), y0 = std::floor(f * pageBounds.minY());
    const double w = std::ceil(f * pageBounds.maxX()) - x0, h = std::ceil(f * pageBounds.maxY()) - y0;
    if (!(w >= 1 && w <= 256 && h >= 1 && h <= 256))
        return false;
    const std::uint64_t key = miniatureKey(doc.subtreeStamp(n.id), box->serial, layerToPage, f, options);
    std::optional<SceneHost::Cell> cell;
    {
        std::lock_guard<std::mutex> lock(host->miniatureLock());
        cell = host->live(key, epoch);
    }
    if (!cell) {
        cell = host->reserve(static_cast<int>(w), static_cast<int>(h), epoch);
        if (!cell)
            return false;
        SceneBuilder sub(doc, options, host);
        sub.caches = caches;
        sub.detailScale = detailScale;
        sub.epoch = epoch;
        sub.allowMiniatures = false;
        sub.useLeafCache = false;
        sub.pageScale = f * pageScale;
        // The cell holds the whole subtree, one atlas pixel a unit of the sub-build's page space.
        sub.area = pageBounds.boundingBox(AffineTransform::scale(f, f).concatenating(
            AffineTransform::translation(cell->x - x0, cell->y - y0)));
        sub.areaScale = 1;
        Node copy = n;
        copy.opacity = 1;
        copy.blendMode = BlendMode::normal;
        const AffineTransform place = AffineTransform::scale(f, f).concatenating(
            AffineTransform::translation(cell->x - x0, cell->y - y0));
        sub.draw(box, copy, layerToPage.concatenating(place), pageBounds.boundingBox(place));
        sub.finish();
        if (sub.unsupported) {
            unsupported = true;
            return true;
        }
        if (!host->commit(key, *cell, std::move(sub.items)))
            return false;
    }
    miniatures.push_back(key);
    const Rect cellArea{{(x0 - 1) / f, (y0 - 1) / f}, {(w + 2) / f, (h + 2) / f}};
    const bool layer = !isNormal(n.blendMode);
    if (layer)
        items.push_back(GPU::Item::pushLayer(1, gpuBlend(n.blendMode), cellArea));
    GPU::Path path = GPU::Path::rect(cellArea);
    path.interior = RectAlgebra::inset(cellArea, 1 / f, 1 / f);
    const AffineTransform imageT{4096 / f, 0, 0, 4096 / f, (x0 - cell->x) / f, (y0 - cell->y) / f};
    items.push_back(GPU::Item::fill(std::move(path),
                                    GPU::Paint::image(cell->imageIndex, imageT, false, float(n.opacity)),
                                    AffineTransform::identity()));
    if (layer)
        items.push_back(GPU::Item::popLayer());
    return true;
}

void SceneBuilder::draw(const NodeBox::Ptr& box, const Node& n, const AffineTransform& layerToPage,
                        const Rect& pageBounds) {
    for (const Effect& e : *n.effects)
        if (e.visible && e.kind == EffectKind::layerBlur && std::max(e.radius, e.startRadius) > 0) {
            drawBlurred(box, n, layerToPage, pageBounds);
            return;
        }
    const bool normal = isNormal(n.blendMode);
    const bool effectsOn = anyVisibleEffect(n);
    const bool paintsOnlyItself = n.children->empty() || n.kind == NodeKind::booleanOperation;
    bool scope = !normal || n.opacity < 1;
    double alpha = 1;
    if (paintsOnlyItself && !effectsOn && normal) {
        int paints = 0;
        for (const Paint& p : *n.fills)
            paints += paintDraws(p) ? 1 : 0;
        if (n.hasVisibleStroke())
            for (const Paint& p : *n.strokes)
                paints += paintDraws(p) ? 1 : 0;
        if (paints <= 1 && n.opacity < 1 && n.kind != NodeKind::text) {
            scope = false;
            alpha = n.opacity;
        }
    }
    if (!scope) {
        content(box, n, layerToPage, alpha, effectsOn);
        return;
    }
    openLayer(n, pageBounds);
    content(box, n, layerToPage, 1, effectsOn);
    closeLayer();
}

void SceneBuilder::openLayer(const Node& n, const Rect& pageBounds) {
    items.push_back(GPU::Item::pushLayer(float(n.opacity), gpuBlend(n.blendMode), pageBounds));
    open.push_back({Open::Kind::other, Rect::null()});
}

void SceneBuilder::closeLayer() {
    items.push_back(GPU::Item::popLayer());
    open.pop_back();
}

// Kept out of draw(), which every level of the tree passes through: its locals (a copy of the layer,
// the saved item lists) would otherwise take stack space on each level.
void SceneBuilder::drawBlurred(const NodeBox::Ptr& box, const Node& n, const AffineTransform& layerToPage,
                               const Rect& pageBounds) {
    const Effect* blur = nullptr;
    for (const Effect& e : *n.effects)
        if (e.visible && e.kind == EffectKind::layerBlur && std::max(e.radius, e.startRadius) > 0)
            blur = &e;
    const double r = std::max(blur->radius, blur->startRadius);
    const double s = std::sqrt(std::abs(layerToPage.determinant()));
    Node copy = n;
    auto& effects = copy.effects.write();
    std::erase_if(effects, [](const Effect& e) { return e.kind == EffectKind::layerBlur; });
    const bool effectsOn = anyVisibleEffect(copy);
    std::vector<GPU::Item> inner = isolated([&] { content(box, copy, layerToPage, 1, effectsOn); });
    const bool layer = !isNormal(n.blendMode) || n.opacity < 1;
    if (layer)
        items.push_back(GPU::Item::pushLayer(float(n.opacity), gpuBlend(n.blendMode),
                                             RectAlgebra::grown(pageBounds, 2 * r * pageScale)));
    items.push_back(GPU::Item::effect(GPU::Effect::layerBlur(r * 0.5 * s), std::move(inner), pageBounds));
    if (layer)
        items.push_back(GPU::Item::popLayer());
}

void SceneBuilder::content(const NodeBox::Ptr& box, const Node& n, const AffineTransform& layerToPage,
                           double alpha, bool effects) {
    const std::uint64_t savedSerial = serial;
    serial = box->serial;
    std::shared_ptr<const ShapePath> shape = Geometry::shape(*box, doc);
    if (!shape)
        shape = std::make_shared<const ShapePath>();
    if (effects) {
        for (const Effect& e : *n.effects)
            if (e.visible && e.kind == EffectKind::backgroundBlur)
                backgroundBlur(e, *shape, layerToPage);
        for (const Effect& e : *n.effects)
            if (e.visible && e.kind == EffectKind::glass)
                glass(e, n, *shape, layerToPage);
        for (const Effect& e : *n.effects)
            if (e.visible && e.kind == EffectKind::dropShadow)
                dropShadow(e, box, n, *shape, layerToPage);
    }
    if (n.kind != NodeKind::group && n.kind != NodeKind::line) {
        if (n.kind == NodeKind::text) {
            text(n, layerToPage, alpha);
        } else {
            const Cow<std::vector<Paint>> paints = options.fills(n);
            fill(*shape, *paints, n.localRect(), layerToPage, alpha,
                 Corners{n.kind, n.corners, n.cornerSmoothing});
        }
    }
    if (effects)
        for (const Effect& e : *n.effects)
            if (e.visible && e.kind == EffectKind::innerShadow)
                innerShadow(e, *shape, layerToPage);
    if (drawsChildren(n.kind) && !n.children->empty()) {
        if (n.clipsContent && isFrameLike(n.kind) && !childrenInside(n, *shape)) {
            pushClip(*shape, n, layerToPage);
            children(*n.children, layerToPage);
            popClip();
        } else {
            children(*n.children, layerToPage);
        }
    }
    if (options.showLayoutGrids && !n.layoutGrids->empty() && isFrameLike(n.kind))
        layoutGrids(n, layerToPage);
    if (n.hasVisibleStroke() && n.kind != NodeKind::group && n.kind != NodeKind::text)
        stroke(n, *shape, layerToPage, alpha);
    serial = savedSerial;
}

void SceneBuilder::children(std::span<const NodeID> ids, const AffineTransform& parent) {
    // The masks of this list, in order; each limits every later sibling. The items they push are
    // made in openMask and closeMask, not here: this frame is on the stack once per tree level.
    std::vector<MaskScope> masks;
    for (NodeID id : ids) {
        const NodeBox::Ptr& box = doc.box(id);
        if (!box)
            continue;
        if (box->node.isMask && box->node.visible)
            masks.push_back(openMask(box, parent));
        else
            node(box, parent);
    }
    for (auto mask = masks.rbegin(); mask != masks.rend(); ++mask)
        closeMask(*mask, parent);
}

// A soft mask (drawn as a picture) lets the siblings after it through as one picture, as the CPU
// renderer does: laid through it one by one, a label over a bar would fade into the bar where they
// overlap. So its siblings are drawn into a layer, and the mask itself after them, inside that
// layer, where its endMask turns it into the clip the layer is composited through: the mask is
// taken once, over the whole.
SceneBuilder::MaskScope SceneBuilder::openMask(const NodeBox::Ptr& box, const AffineTransform& parent) {
    const Node& child = box->node;
    const AffineTransform layerToPage = child.transform.concatenating(parent);
    if (Effects::needsBitmapMask(child)) {
        const Rect layerBounds = Geometry::localBounds(*box, doc);
        const Rect bounds =
            layerBounds.isNull() ? Rect{{0, 0}, {0, 0}} : layerBounds.boundingBox(layerToPage);
        items.push_back(GPU::Item::pushLayer(1, GPU::BlendMode::normal, bounds));
        open.push_back({Open::Kind::other, Rect::null()});
        return {&box, true, bounds};
    }
    std::shared_ptr<const ShapePath> maskShape = Geometry::shape(*box, doc);
    const std::uint64_t saved = serial;
    serial = box->serial;
    GPU::Path path = maskShape ? cachedPath(PathSlot::maskClip, maskShape->fill, fillRule(maskShape->evenOdd))
                               : GPU::Path();
    serial = saved;
    items.push_back(GPU::Item::pushClip(std::move(path), layerToPage, false));
    open.push_back({Open::Kind::other, Rect::null()});
    return {&box, false, Rect::null()};
}

void SceneBuilder::closeMask(const MaskScope& mask, const AffineTransform& parent) {
    if (mask.soft) {
        const Node& m = (*mask.box)->node;
        items.push_back(GPU::Item::pushMask(m.maskType == MaskType::luminance ? GPU::MaskKind::luminance
                                                                              : GPU::MaskKind::alpha,
                                            mask.bounds));
        open.push_back({Open::Kind::other, Rect::null()});
        node(*mask.box, parent);
        items.push_back(GPU::Item::endMask());
        items.push_back(GPU::Item::popLayer());
        open.pop_back();
    }
    items.push_back(GPU::Item::popClip());
    open.pop_back();
}

bool SceneBuilder::childrenInside(const Node& n, const ShapePath& shape) const {
    if (!shape.isRect)
        return false;
    const Rect box = n.localRect();
    for (NodeID id : *n.children) {
        const NodeBox::Ptr& b = doc.box(id);
        if (!b || !b->node.visible)
            continue;
        const Rect childBounds = Geometry::localBounds(*b, doc);
        if (childBounds.isNull())
            continue;
        const Rect m = childBounds.boundingBox(b->node.transform);
        if (m.minX() < box.minX() || m.minY() < box.minY() || m.maxX() > box.maxX() || m.maxY() > box.maxY())
            return false;
    }
    return true;
}

void SceneBuilder::pushClip(const ShapePath& shape, const Node& n, const AffineTransform& layerToPage) {
    if (shape.isRect && layerToPage.b == 0 && layerToPage.c == 0) {
        Rect clip = n.localRect().boundingBox(layerToPage);
        if (!open.empty() && open.back().kind == Open::Kind::rectClip) {
            clip = RectAlgebra::intersection(clip, open.back().rect);
            if (clip.isNull())
                clip = Rect{{0, 0}, {0, 0}};
            items.push_back(GPU::Item::popClip());
        }
        items.push_back(GPU::Item::pushClip(GPU::Path::rect(clip), AffineTransform::identity(), false));
        open.push_back({Open::Kind::rectClip, clip});
        return;
    }
    GPU::Path path = cachedPath(PathSlot::fill, shape.fill, fillRule(shape.evenOdd));
    path.interior = interior(shape, Corners{n.kind, n.corners, n.cornerSmoothing}, n.localRect());
    items.push_back(GPU::Item::pushClip(std::move(path), layerToPage, false));
    open.push_back({Open::Kind::other, Rect::null()});
}

void SceneBuilder::popClip() {
    const Open top = open.back();
    open.pop_back();
    items.push_back(GPU::Item::popClip());
    if (top.kind == Open::Kind::rectClip && !open.empty() && open.back().kind == Open::Kind::rectClip)
        items.push_back(
            GPU::Item::pushClip(GPU::Path::rect(open.back().rect), AffineTransform::identity(), false));
}

std::optional<Rect> SceneBuilder::interior(const ShapePath& shape, const std::optional<Corners>& corners,
                                           const Rect& rect) {
    if (shape.isRect)
        return rect;
    if (!corners)
        return std::nullopt;
    switch (corners->kind) {
    case NodeKind::rectangle:
    case NodeKind::group:
    case NodeKind::section:
    case NodeKind::frame:
    case NodeKind::component:
    case NodeKind::componentSet:
    case NodeKind::instance:
        break;
    default:
        return std::nullopt;
    }
    const CornerRadii& c = corners->radii;
    const double m = std::max({c.topLeft, c.topRight, c.bottomRight, c.bottomLeft});
    const double d = corners->smoothing > 0 ? m : 0.3 * m;
    const Rect r = RectAlgebra::inset(rect, d, d);
    if (RectAlgebra::isEmpty(r))
        return std::nullopt;
    return r;
}

void SceneBuilder::layoutGrids(const Node& n, const AffineTransform& layerToPage) {
    const Rect frame = n.localRect();
    for (const LayoutGrid& grid : *n.layoutGrids) {
        if (!grid.visible)
            continue;
        if (grid.pattern == LayoutGridPattern::grid) {
            unsupported = true;
            return;
        }
        const std::optional<GridBands> bands = GridBands::of(grid, n.size);
        if (!bands)
            continue;
        const bool columns = grid.pattern == LayoutGridPattern::columns;
        const auto band = [&](double from, double length) {
            return RectAlgebra::intersection(columns ? Rect{{from, 0}, {length, n.height()}}
                                                     : Rect{{0, from}, {n.width(), length}},
                                             frame);
        };
        const GPU::Color color{float(grid.color.r), float(grid.color.g), float(grid.color.b),
                               float(grid.color.a)};
        BandWindow window{0, bands->count - 1};
        if (bands->count > wholeGridBands) {
            // Too many bands to build them all: only those over the area, which depends on the render.
            const double det = layerToPage.determinant();
            if (!area || !(std::abs(det) > 0) || !std::isfinite(det)) {
                unsupported = true;
                return;
            }
            areaBound = true;
            const Rect visible = RectAlgebra::intersection(area->boundingBox(layerToPage.inverted()), frame);
            if (visible.isNull() || RectAlgebra::isEmpty(visible))
                continue;
            const double pixel = 1 / std::max(areaScale * std::sqrt(std::abs(det)), 1e-9);
            window = bands->window(columns ? visible.minX() : visible.minY(),
                                   columns ? visible.maxX() : visible.maxY(), pixel);
        }
        if (window.merged) {
            const Rect r = band(window.from, window.to - window.from);
            if (window.isEmpty() || RectAlgebra::isEmpty(r))
                continue;
            const GPU::Color mean{color.r, color.g, color.b, float(window.meanAlpha(grid.color.a))};
            items.push_back(GPU::Item::fill(GPU::Path::rect(r), GPU::Paint::solid(mean), layerToPage));
            continue;
        }
        GPU::Path path;
        bool any = false;
        for (std::int64_t j = window.first; j <= window.last; ++j) {
            const Rect r = band(bands->start + double(j) * bands->step, bands->track);
            if (RectAlgebra::isEmpty(r))
                continue;
            path.append(GPU::Path::rect(r));
            any = true;
        }
        if (any)
            items.push_back(GPU::Item::fill(std::move(path), GPU::Paint::solid(color), layerToPage));
    }
}

} // namespace pelto
