#include "gpu/GPUCanvas.h"

#include "base/HashMix.h"
#include "core/model/RectAlgebra.h"
#include "gpu/CPUDevice.h"
#include "gpu/VulkanDevice.h"
#include "render/cache/KeyText.h"
#include "render/geometry/LayerBounds.h"
#include "render/image/ImageSource.h"
#include "render/image/ImageStore.h"
#include "render/scene/ChildIndex.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>

namespace pelto {
namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr int fullDetail = 99;

// The tile's pixels: page units times the scale, rounded outwards.
Rect pixelRect(const Rect& r, double scale) {
    const double x0 = std::floor(scale * r.minX()), y0 = std::floor(scale * r.minY());
    const double x1 = std::ceil(scale * r.maxX()), y1 = std::ceil(scale * r.maxY());
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

GPU::Float4 premultiplied(const RGBA& c) {
    const auto a = static_cast<float>(c.a);
    return {static_cast<float>(c.r) * a, static_cast<float>(c.g) * a, static_cast<float>(c.b) * a, a};
}

AffineTransform view(double scale, double tx, double ty) {
    return {scale, 0, 0, scale, tx, ty};
}

// Rounded to the nearest pixel; values past what an int holds are held at a bound far beyond any
// texture, so that they fail the size checks instead of wrapping.
int whole(double v) {
    constexpr double bound = 1 << 30;
    return static_cast<int>(std::lround(std::clamp(v, -bound, bound)));
}

// Premultiplied ARGB32 words as the renderer's RGBA bytes.
std::shared_ptr<const GPU::ImagePixels> rgbaPixels(const Bitmap& bitmap) {
    if (bitmap.format() != PixelFormat::argb32)
        return nullptr;
    auto out = std::make_shared<GPU::ImagePixels>();
    out->width = bitmap.width();
    out->height = bitmap.height();
    out->rgba.resize(std::size_t(out->width) * std::size_t(out->height) * 4);
    std::size_t i = 0;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) {
            const std::uint32_t p = bitmap.pixel(x, y);
            out->rgba[i++] = std::uint8_t(p >> 16);
            out->rgba[i++] = std::uint8_t(p >> 8);
            out->rgba[i++] = std::uint8_t(p);
            out->rgba[i++] = std::uint8_t(p >> 24);
        }
    return out;
}

// The Vulkan device when there is one, else the CPU device.
std::shared_ptr<GPU::ComputeDevice> bestDevice(const GPU::RendererTuning& tuning) {
    auto made = GPU::VulkanDevice::create({GPU::KernelConfig{tuning.span}, false});
    if (auto* device = std::get_if<std::unique_ptr<GPU::VulkanDevice>>(&made))
        return std::shared_ptr<GPU::ComputeDevice>(std::move(*device));
    if (const auto& why = std::get<GPU::Unavailable>(made); !why.noDevice)
        std::fprintf(stderr, "Pelto GPU: the Vulkan device failed, drawing on the processor: %s\n",
                     why.reason.c_str());
    GPU::CPUDevice::Options options;
    options.kernels.span = tuning.span;
    return std::make_shared<GPU::CPUDevice>(options);
}

} // namespace

const char* describe(TileOutcome outcome) {
    switch (outcome) {
    case TileOutcome::drawn:
        return "drawn";
    case TileOutcome::noCanvas:
        return "no GPU canvas";
    case TileOutcome::notForTheGPU:
        return "not for the GPU";
    case TileOutcome::topLevelMask:
        return "a mask at the top level";
    case TileOutcome::unsupportedLayer:
        return "a layer the GPU cannot draw";
    case TileOutcome::miniaturesFailed:
        return "the miniatures failed";
    case TileOutcome::incomplete:
        return "incomplete";
    case TileOutcome::deviceError:
        return "device error";
    }
    return "unknown";
}

GPU::Made<GPUCanvas> GPUCanvas::create(const GPU::RendererTuning& tuning) {
    return create(bestDevice(tuning), tuning);
}

GPU::Made<GPUCanvas> GPUCanvas::create(std::shared_ptr<GPU::ComputeDevice> device,
                                       const GPU::RendererTuning& tuning) {
    GPU::Made<GPU::Renderer> renderer = GPU::Renderer::create(std::move(device), tuning);
    if (auto* why = std::get_if<GPU::Unavailable>(&renderer))
        return std::move(*why);
    return std::make_unique<GPUCanvas>(std::get<std::unique_ptr<GPU::Renderer>>(std::move(renderer)));
}

GPUCanvas::GPUCanvas(std::unique_ptr<GPU::Renderer> renderer)
    : useMiniatures_(!renderer->tuning().noMiniatures), renderer_(std::move(renderer)),
      log_(renderer_->tuning().log), miniatures_(std::make_unique<GPU::MiniatureAtlas>(*renderer_)) {}

GPUCanvas::~GPUCanvas() = default;

GPU::ComputeDevice& GPUCanvas::device() const {
    return renderer_->device();
}

void GPUCanvas::setUseMiniatures(bool use) {
    if (useMiniatures_.exchange(use) != use)
        purge();
}

std::optional<GPU::Timing> GPUCanvas::lastTiming() const {
    std::lock_guard g(lock_);
    return lastTiming_;
}

double GPUCanvas::lastSceneMillis() const {
    std::lock_guard g(lock_);
    return lastSceneMillis_;
}

GPUCanvas::MiniatureStatistics GPUCanvas::lastMiniatures() const {
    std::lock_guard g(lock_);
    return lastMiniatures_;
}

std::int64_t GPUCanvas::lastBuilt() const {
    std::lock_guard g(lock_);
    return lastBuilt_;
}

std::optional<std::string> GPUCanvas::lastError() const {
    return renderer_->lastError();
}

std::pair<int, int> GPUCanvas::scratchSize() const {
    std::lock_guard g(batchLock_);
    return scratch_ ? std::pair{scratch_->width(), scratch_->height()} : std::pair{0, 0};
}

void GPUCanvas::purge() {
    {
        std::lock_guard g(lock_);
        frames_.clear();
    }
    {
        std::lock_guard g(batchLock_);
        scratch_.reset();
    }
    sceneCaches_.purge();
    {
        std::lock_guard g(reservedLock_);
        reserved_.clear();
    }
    miniatures_->purge();
    renderer_->dropCaches();
    renderer_->dropImages();
}

// ---- Rules

std::optional<int> GPUCanvas::detailLevel(double scale) {
    if (scale >= 0.5)
        return std::nullopt;
    // A scale of 0 or below (or not a number) has no sensible level; the coarsest one draws least.
    if (!(scale > 0))
        return -12;
    const int level = static_cast<int>(std::ceil(std::log2(scale)));
    return level < -11 ? -12 : level;
}

bool GPUCanvas::isInside(NodeID layer, NodeID root, const Document& doc) {
    // A parent chain longer than the document would be a cycle; stop rather than loop.
    for (std::int64_t steps = doc.nodeCount() + 1; steps >= 0; --steps) {
        if (layer == root)
            return true;
        const Node* node = doc.find(layer);
        if (!node || !node->parent)
            return false;
        layer = *node->parent;
    }
    return false;
}

std::optional<Rect> GPUCanvas::changedPixels(std::span<const Tile> tiles, double scale) {
    for (const Tile& t : tiles)
        if (!t.dirty || !t.previous || !t.texture || t.previous->width() != t.texture->width() ||
            t.previous->height() != t.texture->height())
            return std::nullopt;
    double area = 0;
    Rect region = Rect::null();
    for (const Tile& t : tiles) {
        const Rect tile = pixelRect(t.rect, scale);
        area += tile.width() * tile.height();
        const Rect& dirty = *t.dirty;
        if (dirty.isNull() || dirty.isInfinite())
            continue;
        const Rect cut = RectAlgebra::intersection(RectAlgebra::grown(pixelRect(dirty, scale), 1), tile);
        if (!cut.isNull() && cut.width() > 0 && cut.height() > 0)
            region = RectAlgebra::united(region, cut);
    }
    if (region.isNull() || !(region.width() * region.height() < area / 2) || region.width() > maxSide ||
        region.height() > maxSide)
        return std::nullopt;
    return region;
}

std::string GPUCanvas::describe(const ImageFilters& f) {
    // Adding 0 turns -0 into 0: the two compare equal, so they must read the same.
    std::string text = "ImageFilters(";
    const std::pair<const char*, double> fields[] = {
        {"exposure", f.exposure},       {"contrast", f.contrast}, {"saturation", f.saturation},
        {"temperature", f.temperature}, {"tint", f.tint},         {"highlights", f.highlights},
        {"shadows", f.shadows}};
    bool first = true;
    for (const auto& [name, value] : fields) {
        if (!first)
            text += ", ";
        first = false;
        text += name;
        text += ": ";
        appendKeyNumber(text, value + 0.0);
    }
    text += ")";
    return text;
}

// ---- Scene host

std::optional<std::int64_t> GPUCanvas::imageIndex(const ImageAssetPtr& asset, const ImageFilters& filters) {
    if (!asset)
        return std::nullopt;
    const std::string key = asset->hash() + "|" + describe(filters);
    ImageAssetPtr held = asset;
    return renderer_->image(key, asset->pixelSize(),
                            [held, filters](int longest) -> std::shared_ptr<const GPU::ImagePixels> {
                                ImageSourceOf<ImageAsset> source(*held);
                                BitmapPtr bitmap = ImageStore::image(held->hash(), source, longest);
                                if (!bitmap)
                                    return nullptr;
                                bitmap = ImageStore::adjusted(bitmap, held->hash(), filters);
                                return bitmap ? rgbaPixels(*bitmap) : nullptr;
                            });
}

std::mutex& GPUCanvas::miniatureLock() {
    return miniatures_->lock();
}

std::optional<SceneHost::Cell> GPUCanvas::live(std::uint64_t key, std::int64_t epoch) {
    const std::optional<GPU::MiniatureAtlas::Cell> cell = miniatures_->live(key, epoch);
    if (!cell)
        return std::nullopt;
    return Cell{cell->x, cell->y, cell->image};
}

std::optional<SceneHost::Cell> GPUCanvas::reserve(int width, int height, std::int64_t epoch) {
    const std::optional<GPU::MiniatureAtlas::Cell> cell = miniatures_->reserve(width, height, epoch);
    if (!cell)
        return std::nullopt;
    std::lock_guard g(reservedLock_);
    reserved_[{cell->image, cell->x, cell->y}] = *cell;
    return Cell{cell->x, cell->y, cell->image};
}

bool GPUCanvas::commit(std::uint64_t key, const Cell& cell, std::vector<GPU::Item> items) {
    GPU::MiniatureAtlas::Cell reservedCell;
    {
        std::lock_guard g(reservedLock_);
        const auto found = reserved_.find({cell.imageIndex, cell.x, cell.y});
        if (found == reserved_.end())
            return false;
        reservedCell = found->second;
        reserved_.erase(found);
    }
    return miniatures_->commit(key, reservedCell, std::move(items));
}

// ---- Frames

GPUCanvas::Built GPUCanvas::frame(const NodeBox::Ptr& box, const Document& doc, const RenderOptions& options,
                                  double scale, const Rect& area, std::int64_t epoch) {
    const Node& node = box->node;
    const std::optional<int> level = detailLevel(scale);
    const int detail = level.value_or(fullDetail);
    const FrameKey key{node.id.raw, detail};

    HashMix h;
    const std::uint64_t stamp = doc.subtreeStamp(node.id);
    h.add(stamp != 0 ? stamp : (box->serial | (std::uint64_t{1} << 62)));
    h.add(options.showLayoutGrids);
    if (const std::optional<RGBA>& m = options.moodboardBackground)
        h.add(std::uint64_t{1}).add(m->r).add(m->g).add(m->b).add(m->a);
    else
        h.add(std::uint64_t{0});
    h.add(detail);
    for (const NodeID hidden : options.hidden)
        if (isInside(hidden, node.id, doc))
            h.add(hidden.raw);
    const std::uint64_t version = h.value();

    std::optional<Record> known;
    {
        std::lock_guard g(lock_);
        if (const auto found = frames_.find(key); found != frames_.end() && found->second.version == version)
            known = found->second;
        if (known && known->area) {
            const Rect& built = *known->area;
            const bool inside = built.minX() <= area.minX() && built.minY() <= area.minY() &&
                                built.maxX() >= area.maxX() && built.maxY() >= area.maxY();
            if (!inside || known->scale != scale)
                known.reset();
        }
    }
    if (known && miniatures_->valid(known->miniatures, epoch)) {
        Built out;
        out.made = true;
        out.frame = known->frame;
        out.images = std::move(known->images);
        return out;
    }

    SceneBuilder b(doc, options, sceneCaches_, this);
    if (level)
        b.detailScale = std::exp2(*level);
    b.serial = 0;
    b.allowMiniatures = useMiniatures();
    b.pageScale = 1;
    b.useLeafCache = true;
    b.epoch = epoch;
    b.area = area;
    b.areaScale = scale;
    const AffineTransform root =
        node.parent && doc.contains(*node.parent) ? doc.absoluteTransform(*node.parent) : AffineTransform{};
    b.node(box, root);
    b.finish();

    Built out;
    out.made = true;
    out.fresh = true;
    Record record;
    record.version = version;
    record.miniatures = std::move(b.miniatures);
    if (b.areaBound) {
        record.area = area;
        record.scale = scale;
    }
    if (!b.unsupported) {
        // The renderer keeps a frame's geometry under its identity and version: a frame built for one
        // area must not pass for one built for another.
        std::uint64_t frameVersion = version;
        if (b.areaBound)
            frameVersion = HashMix()
                               .add(version)
                               .add(area.minX())
                               .add(area.minY())
                               .add(area.maxX())
                               .add(area.maxY())
                               .add(scale)
                               .value();
        GPU::Frame f{Geometry::renderBounds(node.id, doc), std::move(b.items), node.id.raw, frameVersion};
        GPU::imageIndices(f.items, out.images);
        record.images = out.images;
        record.frame = std::make_shared<const GPU::Frame>(std::move(f));
        out.frame = record.frame;
    }
    {
        std::lock_guard g(lock_);
        frames_[key] = std::move(record);
    }
    return out;
}

std::shared_ptr<GPU::DeviceImage> GPUCanvas::scratch(int width, int height) {
    if (scratch_ && scratch_->width() >= width && scratch_->height() >= height)
        return scratch_;
    const int w = scratch_ ? std::max(width, scratch_->width()) : width;
    const int h = scratch_ ? std::max(height, scratch_->height()) : height;
    if (std::shared_ptr<GPU::DeviceImage> made = renderer_->scratchTexture(w, h))
        scratch_ = std::move(made);
    else
        return nullptr;
    return scratch_;
}

GPU::Renderer::Result GPUCanvas::drawTiles(std::span<const GPU::Frame> frames, std::span<const Tile> tiles,
                                           double scale, GPU::Float4 background) {
    std::vector<GPU::Renderer::Target> targets;
    targets.reserve(tiles.size());
    for (const Tile& t : tiles)
        targets.push_back({view(scale, -t.rect.minX() * scale, -t.rect.minY() * scale), t.texture,
                           std::nullopt, std::nullopt});
    return renderer_->render(frames, targets, {.background = background});
}

// ---- Batches

std::vector<TileOutcome> GPUCanvas::render(const Document& doc, NodeID pageID, std::span<const Tile> tiles,
                                           double scale, const RGBA& background,
                                           const RenderOptions& options) {
    std::vector<TileOutcome> answers(tiles.size(), TileOutcome::notForTheGPU);
    // No pixel grid follows from a scale that is not a positive number; Cairo gets such tiles.
    if (tiles.empty() || options.outlineMode || !(scale > 0) || !std::isfinite(scale))
        return answers;
    const Node* page = doc.find(pageID);
    if (!page)
        return answers;

    const Clock::time_point start = Clock::now();
    const std::int64_t epoch = miniatures_->begin();
    // The atlas batch ends on every way out, early fall-backs included.
    struct EndBatch {
        GPU::MiniatureAtlas& atlas;
        std::int64_t epoch;
        ~EndBatch() { atlas.end(epoch); }
    } endBatch{*miniatures_, epoch};

    const std::optional<Rect> region = changedPixels(tiles, scale);
    Rect area = Rect::null();
    if (region)
        area = {{region->minX() / scale, region->minY() / scale},
                {region->width() / scale, region->height() / scale}};
    else
        for (const Tile& t : tiles)
            area = RectAlgebra::united(area, t.rect);

    // Layers meeting the tiles are candidates; those also meeting the area of interest are built now.
    // The rest are built only when a redraw of the changed region falls back to whole tiles, which
    // then need every layer they show, not just those of the region.
    Rect tilesArea = Rect::null();
    for (const Tile& t : tiles)
        tilesArea = RectAlgebra::united(tilesArea, t.rect);
    struct Candidate {
        const NodeBox::Ptr* box;
        Rect bounds;
        bool inArea;
    };
    std::vector<Candidate> candidates;
    // False on a mask at the top level, which clips its later siblings: frames of single layers
    // cannot express that.
    const auto consider = [&](NodeID id) {
        const NodeBox::Ptr& box = doc.box(id);
        if (!box || !box->node.visible)
            return true;
        const Node& n = box->node;
        if (n.isMask)
            return false;
        Rect bounds = n.transform.apply(Geometry::localBounds(*box, doc));
        if (n.parent)
            if (const Node* parent = doc.find(*n.parent); parent && parent->kind != NodeKind::page)
                bounds = doc.absoluteTransform(*n.parent).apply(bounds);
        if (bounds.isNull() || !RectAlgebra::intersects(bounds, tilesArea))
            return true;
        candidates.push_back({&box, bounds, RectAlgebra::intersects(bounds, area)});
        return true;
    };
    // A long page asks its index for the layers near the tiles (masks always among them); its bounds
    // are these cut to the workable plane, so a margin far above the rounding keeps every layer the
    // test above could accept.
    std::vector<std::uint32_t> near;
    const double margin = 1e-9 * (1 + std::max({std::abs(tilesArea.minX()), std::abs(tilesArea.maxX()),
                                                std::abs(tilesArea.minY()), std::abs(tilesArea.maxY())}));
    const std::vector<NodeID>& topLevel = *page->children;
    bool clear = true;
    if (ChildIndex::shared().query(doc, *page, RectAlgebra::grown(tilesArea, margin), near)) {
        for (std::size_t k = 0; k < near.size() && clear; ++k)
            clear = consider(topLevel[near[k]]);
    } else {
        for (std::size_t k = 0; k < topLevel.size() && clear; ++k)
            clear = consider(topLevel[k]);
    }
    if (!clear) {
        std::fill(answers.begin(), answers.end(), TileOutcome::topLevelMask);
        return answers;
    }

    std::vector<Built> built(candidates.size());
    const auto build = [&](bool inArea) {
        std::vector<std::size_t> wanted;
        for (std::size_t i = 0; i < candidates.size(); ++i)
            if (candidates[i].inArea == inArea)
                wanted.push_back(i);
        pool_.parallelFor(wanted.size(), [&](std::size_t k) {
            const std::size_t i = wanted[k];
            const auto refuse = [&](const char* why) {
                // Whatever went wrong, the layer is left to the Cairo renderer.
                std::fprintf(stderr, "Pelto GPU: layer %s was left to the CPU renderer: %s\n",
                             (*candidates[i].box)->node.id.description().c_str(), why);
                built[i] = Built{};
                built[i].made = true;
            };
            try {
                built[i] = frame(*candidates[i].box, doc, options, scale, tilesArea, epoch);
            } catch (const std::exception& e) {
                refuse(e.what());
            } catch (...) {
                refuse("an exception that is not a std::exception");
            }
        });
    };
    std::vector<GPU::Frame> frames;
    std::set<std::int64_t> images;
    std::vector<Rect> refused;
    std::int64_t fresh = 0;
    // The built frames in page order.
    const auto collect = [&] {
        frames.clear();
        images.clear();
        refused.clear();
        fresh = 0;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (!built[i].made)
                continue;
            fresh += built[i].fresh ? 1 : 0;
            if (built[i].frame) {
                frames.push_back(*built[i].frame);
                images.insert(built[i].images.begin(), built[i].images.end());
            } else {
                refused.push_back(candidates[i].bounds);
            }
        }
    };
    build(true);
    collect();

    const GPU::MiniatureAtlas::FlushResult flushed = miniatures_->flush();
    if (!flushed.ok) {
        std::fill(answers.begin(), answers.end(), TileOutcome::miniaturesFailed);
        return answers;
    }
    const double sceneMillis = millisSince(start) - flushed.millis;

    const GPU::Float4 fill = premultiplied(options.drawsBackground ? page->background : background);

    const Rect pixelArea{{0, 0}, {scale * area.width(), scale * area.height()}};
    const int areaWidth = area.isNull() ? 0 : whole(pixelArea.width());
    const int areaHeight = area.isNull() ? 0 : whole(pixelArea.height());
    // Every device image holds the same pixel layout (premultiplied RGBA, 8 bits a channel), so any
    // tiles can share a scratch texture and be copied into each other; only a missing texture keeps
    // the batch from being drawn in one piece.
    std::int64_t tilePixels = 0;
    bool allTextures = true;
    for (const Tile& t : tiles) {
        if (!t.texture) {
            allTextures = false;
            continue;
        }
        tilePixels += std::int64_t(t.texture->width()) * t.texture->height();
    }
    const bool fewImages = images.size() <= maxBatchImages;

    Way way = Way::tiles;
    if (!region && tiles.size() > 1 && fewImages && areaWidth >= 1 && areaHeight >= 1 &&
        areaWidth <= maxSide && areaHeight <= maxSide &&
        3 * tilePixels / 2 >= std::int64_t(areaWidth) * areaHeight && allTextures)
        way = Way::scratch;
    else if (region && fewImages)
        way = Way::region;

    GPU::Renderer::Result result;
    std::vector<bool> drawn(tiles.size(), false);
    bool miniaturesReady = true;
    if (way == Way::scratch) {
        std::lock_guard g(batchLock_);
        const std::shared_ptr<GPU::DeviceImage> target = scratch(areaWidth, areaHeight);
        std::vector<GPU::Renderer::Copy> copies;
        int usedW = 1, usedH = 1;
        for (const Tile& t : tiles) {
            const int x = whole(scale * (t.rect.minX() - area.minX()));
            const int y = whole(scale * (t.rect.minY() - area.minY()));
            copies.push_back({target, x, y, t.texture, 0, 0, std::nullopt, std::nullopt});
            if (t.texture) {
                usedW = std::max(usedW, x + t.texture->width());
                usedH = std::max(usedH, y + t.texture->height());
            }
        }
        // Only the pixels the copies read are drawn: a scratch grown by an earlier batch may be far
        // larger than this one needs.
        // The copies belong to the target, so that a device may write the tiles straight from its
        // raster instead of drawing the scratch and copying it out again.
        const GPU::Renderer::Target scratchTarget{view(scale, -area.minX() * scale, -area.minY() * scale),
                                                  target, usedW, usedH, copies};
        result = renderer_->render(frames, std::span(&scratchTarget, 1), {.background = fill});
        std::fill(drawn.begin(), drawn.end(), !result.results.empty() && result.results.front());
    } else if (way == Way::region) {
        std::lock_guard g(batchLock_);
        const int rx = whole(region->minX()), ry = whole(region->minY());
        const int rw = whole(region->width()), rh = whole(region->height());
        const std::shared_ptr<GPU::DeviceImage> target = scratch(rw, rh);
        std::vector<GPU::Renderer::Copy> before, after;
        for (const Tile& t : tiles) {
            if (!t.previous)
                continue;
            before.push_back({t.previous, 0, 0, t.texture, 0, 0, std::nullopt, std::nullopt});
            const Rect tile = pixelRect(t.rect, scale);
            const Rect overlap = RectAlgebra::intersection(tile, *region);
            if (overlap.isNull() || !(overlap.width() > 0) || !(overlap.height() > 0))
                continue;
            after.push_back({target, whole(overlap.minX()) - rx, whole(overlap.minY()) - ry, t.texture,
                             whole(overlap.minX() - tile.minX()), whole(overlap.minY() - tile.minY()),
                             whole(overlap.width()), whole(overlap.height())});
        }
        const GPU::Renderer::Target regionTarget{view(scale, -rx, -ry), target, rw, rh};
        result = renderer_->render(frames, std::span(&regionTarget, 1),
                                   {.background = fill, .before = before, .after = after});
        std::fill(drawn.begin(), drawn.end(), !result.results.empty() && result.results.front());
    } else {
        result = drawTiles(frames, tiles, scale, fill);
        for (std::size_t i = 0; i < tiles.size() && i < result.results.size(); ++i)
            drawn[i] = result.results[i];
    }

    const bool allDrawn = std::all_of(drawn.begin(), drawn.end(), [](bool b) { return b; });
    const bool noneDrawn = std::none_of(drawn.begin(), drawn.end(), [](bool b) { return b; });
    if (tiles.size() > 1 && fewImages && !allDrawn && (way == Way::region || noneDrawn)) {
        bool ready = true;
        if (way == Way::region) {
            build(false);
            collect();
            ready = miniatures_->flush().ok;
        }
        const GPU::Renderer::Result again =
            ready ? drawTiles(frames, tiles, scale, fill) : GPU::Renderer::Result{{}, {}, false};
        for (std::size_t i = 0; i < tiles.size(); ++i)
            drawn[i] = i < again.results.size() && again.results[i];
        result.deviceFailed = again.deviceFailed;
        miniaturesReady = ready;
        result.timing.cache += again.timing.cache;
        result.timing.cpu += again.timing.cpu;
        result.timing.gpu += again.timing.gpu;
        result.timing.total += again.timing.total;
    }

    {
        std::lock_guard g(lock_);
        lastTiming_ = result.timing;
        lastSceneMillis_ = sceneMillis;
        lastMiniatures_ = {flushed.count, flushed.millis};
        lastBuilt_ = fresh;
    }

    if (log_) {
        const GPU::Timing& t = result.timing;
        std::printf(
            "gpu: %d tiles, %d frames, scene %.1f ms, %d miniatures %.1f ms, geometry %.1f, binning %.1f, "
            "GPU %.1f, total %.1f ms \u00b7 %d cmds, %d entries, %d effects\n",
            int(tiles.size()), int(frames.size()), sceneMillis, int(flushed.count), flushed.millis, t.cache,
            t.cpu, t.gpu, t.total, int(t.cmds), int(t.tileEntries), int(t.effects));
        std::fflush(stdout);
    }

    const TileOutcome notDrawn = !miniaturesReady      ? TileOutcome::miniaturesFailed
                                 : result.deviceFailed ? TileOutcome::deviceError
                                                       : TileOutcome::incomplete;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        answers[i] = drawn[i] ? TileOutcome::drawn : notDrawn;
        for (const Rect& r : refused)
            if (answers[i] == TileOutcome::drawn && RectAlgebra::intersects(r, tiles[i].rect))
                answers[i] = TileOutcome::unsupportedLayer;
    }
    if (result.deviceFailed)
        std::fprintf(stderr, "Pelto GPU: the device failed, tiles are left to the CPU renderer: %s\n",
                     renderer_->lastError().value_or("no message").c_str());
    return answers;
}

TileOutcome GPUCanvas::render(const Document& doc, NodeID page, const Rect& rect, double scale,
                              const RGBA& background, const RenderOptions& options,
                              std::shared_ptr<GPU::DeviceImage> into) {
    const Tile tile{rect, std::move(into), std::nullopt, nullptr};
    return render(doc, page, std::span(&tile, 1), scale, background, options).front();
}

} // namespace pelto
