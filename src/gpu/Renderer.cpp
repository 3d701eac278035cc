#include "gpu/Renderer.h"

#include "base/ParallelFor.h"
#include "base/WorkerPool.h"
#include "core/model/RectAlgebra.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace pelto::GPU {
namespace {

using Clock = std::chrono::steady_clock;

double millis(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

constexpr Float4 transparent{0, 0, 0, 0};

// More garbage than this (or than half the used edges of a big cache) and the cache is rebuilt.
constexpr std::size_t bigCacheEdges = 2'097'153;
constexpr std::size_t garbageLimit = 1'048'576;

// An effect cache holding more edges than this beyond twice what the last render's effect frames
// referred to is rebuilt: its shapes are mostly gone from the page.
constexpr std::size_t effectSlack = GeometryCache::initialEdgeCapacity;
// A one-off render's effect cache starts small: most renders have few effects or none.
constexpr std::size_t transientEffectEdges = 4'096;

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

bool isKind(const GPUCmd& cmd, CmdKind kind) {
    return cmd.kind == static_cast<std::uint32_t>(kind);
}

bool isFill(const GPUCmd& cmd) {
    return cmd.kind == 0 || cmd.kind == 1;
}

} // namespace

struct Renderer::ErrorBox {
    std::mutex lock;
    std::optional<std::string> error;
};

Made<Renderer> Renderer::create(std::shared_ptr<ComputeDevice> device, RendererTuning tuning) {
    if (!device)
        return Unavailable{"No compute device is available for drawing on the GPU.", true};
    std::unique_ptr<Renderer> r(new Renderer(std::move(device), tuning));
    if (!r->dummy_)
        return Unavailable{"The compute device \"" + r->device_->name() + "\" could not make an image.",
                           false};
    return r;
}

Renderer::Renderer(std::shared_ptr<ComputeDevice> device, RendererTuning tuning)
    : device_(std::move(device)), tuning_(tuning), errors_(std::make_shared<ErrorBox>()) {
    dummy_ = device_->makeImage({1, 1, false});
}

Renderer::~Renderer() = default;

std::optional<std::string> Renderer::lastError() const {
    std::lock_guard g(errors_->lock);
    return errors_->error;
}

Float4 Renderer::background() const {
    std::lock_guard g(lock_);
    return background_;
}

void Renderer::setBackground(Float4 background) {
    std::lock_guard g(lock_);
    background_ = background;
}

void Renderer::dropCaches() {
    std::lock_guard g(lock_);
    caches_.clear();
    atlasImages_ = {};
    renderBuffers_.clear();
}

std::vector<int> Renderer::cachedLevels() const {
    std::lock_guard g(lock_);
    std::vector<int> levels;
    for (const auto& [level, caches] : caches_)
        levels.push_back(level);
    return levels;
}

Renderer::LevelCaches& Renderer::cache(int level) {
    ++renders_;
    LevelCaches& chosen = caches_[level];
    std::unique_ptr<GeometryCache>& slot = chosen.frames;
    if (!slot)
        slot = std::make_unique<GeometryCache>(level, *device_);
    const std::size_t used = slot->used(), garbage = slot->garbage();
    if (used > bigCacheEdges ? garbage > used / 2 : garbage > garbageLimit)
        slot = std::make_unique<GeometryCache>(level, *device_);
    slot->lastUse = renders_;
    // Effect frames are built anew by every render, so their garbage counts edges that later builds
    // still share; what the last render referred to measures what the cache still needs.
    if (!chosen.effects || chosen.effects->used() > 2 * chosen.effectLive + effectSlack) {
        chosen.effects = std::make_unique<GeometryCache>(level, *device_);
        chosen.effectLive = 0;
    }
    while (caches_.size() > maxCaches) {
        auto oldest = caches_.begin();
        for (auto it = caches_.begin(); it != caches_.end(); ++it)
            if (it->second.frames->lastUse < oldest->second.frames->lastUse)
                oldest = it;
        caches_.erase(oldest);
    }
    return chosen;
}

std::shared_ptr<DeviceBuffer> Renderer::buffer(const void* data, std::size_t bytes) {
    const std::size_t size = std::max<std::size_t>(bytes, 16);
    const auto spare =
        std::find_if(spareBuffers_.begin(), spareBuffers_.end(), [&](const std::shared_ptr<DeviceBuffer>& b) {
            return b->size() == size && b.use_count() == 1;
        });
    std::shared_ptr<DeviceBuffer> b;
    if (spare != spareBuffers_.end()) {
        // Only this list holds it: the command buffers that read it have let go, and their reads
        // happen before our writes.
        std::atomic_thread_fence(std::memory_order_acquire);
        b = std::move(*spare);
        *spare = std::move(spareBuffers_.back());
        spareBuffers_.pop_back();
        const std::span<std::byte> c = b->contents();
        if (bytes > 0)
            std::memcpy(c.data(), data, bytes);
        std::memset(c.data() + bytes, 0, size - bytes);
    } else if (bytes >= size) {
        b = device_->makeBufferFrom({static_cast<const std::byte*>(data), bytes});
    } else {
        b = device_->makeBuffer(size);
        if (b && bytes > 0)
            std::memcpy(b->contents().data(), data, bytes);
    }
    if (b)
        renderBuffers_.push_back(b);
    return b;
}

Renderer::Result Renderer::render(std::span<const Frame> frames, std::span<const Target> targets,
                                  const Settings& settings) {
    std::lock_guard g(lock_);
    const Clock::time_point start = Clock::now();
    ++imageEpoch_;
    Result result;
    result.results.assign(targets.size(), false);
    const std::shared_ptr<CommandBuffer> cb = device_->makeCommandBuffer();
    if (!cb)
        return result;
    encodeCopies(*cb, settings.before);
    const std::uint64_t effectRound = ++effectRounds_;
    spareBuffers_.swap(renderBuffers_);
    renderBuffers_.clear();

    const Float4 fill = settings.background.value_or(background_);
    for (std::size_t t = 0; t < targets.size(); ++t) {
        const Target& target = targets[t];
        if (!target.texture)
            continue;
        const int tw = target.texture->width(), th = target.texture->height();
        const int width = std::min(tw, target.width.value_or(tw));
        const int height = std::min(th, target.height.value_or(th));
        const AffineTransform& view = target.view;
        const double scale = std::max(std::abs(view.a), std::abs(view.d));
        if (width < 1 || height < 1 || view.b != 0 || view.c != 0 || !(scale > 0) || !std::isfinite(scale))
            continue;
        const int level = std::max(int(std::ceil(std::log2(scale))), -10);

        const Clock::time_point cacheStart = Clock::now();
        LevelCaches own;
        LevelCaches* caches = nullptr;
        if (settings.transient) {
            own.frames = std::make_unique<GeometryCache>(level, *device_);
            own.effects = std::make_unique<GeometryCache>(level, *device_, transientEffectEdges);
            caches = &own;
        } else {
            caches = &this->cache(level);
        }
        GeometryCache* cache = caches->frames.get();
        if (!cache->valid() || !caches->effects->valid())
            continue;
        EffectGeometry effectGeometry{*caches->effects, effectRound};
        const Rect page = view.inverted().apply(Rect{{0, 0}, {double(width), double(height)}});
        std::vector<std::size_t> visible;
        for (std::size_t f = 0; f < frames.size(); ++f)
            if (RectAlgebra::intersects(frames[f].bounds, page))
                visible.push_back(f);
        const bool ensured = cache->ensure(frames, visible);
        result.timing.cache += millis(cacheStart, Clock::now());

        const Clock::time_point cpuStart = Clock::now();
        const bool ok =
            encodePass(*cb, frames, *cache, effectGeometry, {view, width, height, target.texture, 0, 0, fill},
                       PassDepth{0, fill}, result.timing);
        caches->effectLive = effectGeometry.live;
        result.results[t] = ok && ensured;
        result.timing.segs = std::int64_t(cache->used());
        result.timing.cpu += millis(cpuStart, Clock::now());
    }

    encodeCopies(*cb, settings.after);
    spareBuffers_.clear();

    if (settings.wait) {
        cb->commit();
        cb->waitUntilCompleted();
        const bool failed = cb->status() == CommandStatus::failed;
        {
            std::lock_guard e(errors_->lock);
            errors_->error = failed ? std::optional<std::string>(cb->error().value_or("The device failed."))
                                    : std::nullopt;
        }
        if (failed) {
            std::fill(result.results.begin(), result.results.end(), false);
            result.deviceFailed = true;
        } else
            result.timing.gpu = std::max(0.0, (cb->gpuEndTime() - cb->gpuStartTime()) * 1000);
    } else {
        std::weak_ptr<ErrorBox> box = errors_;
        cb->addCompletedHandler([box](const CommandBuffer& done) {
            if (done.status() != CommandStatus::failed)
                return;
            const std::optional<std::string> error = done.error();
            if (!error || error->empty())
                return;
            if (const std::shared_ptr<ErrorBox> b = box.lock()) {
                std::lock_guard e(b->lock);
                b->error = error;
            }
        });
        cb->commit();
    }

    images_.trim(imageEpoch_);
    result.timing.total = millis(start, Clock::now());
    return result;
}

std::pair<std::shared_ptr<DeviceImage>, Timing>
Renderer::render(std::span<const Frame> frames, const AffineTransform& view, int width, int height,
                 std::shared_ptr<DeviceImage> texture, std::optional<Float4> background) {
    if (!texture)
        texture = device_->makeImage({std::max(width, 1), std::max(height, 1), false});
    if (!texture)
        return {nullptr, {}};
    const Target target{view, texture, width, height};
    Result r = render(frames, std::span(&target, 1), {.background = background});
    return {texture, r.timing};
}

std::shared_ptr<DeviceImage> Renderer::scratchTexture(int width, int height) {
    return device_->makeImage({std::max(width, 1), std::max(height, 1), false});
}

std::vector<std::uint8_t> Renderer::image(const std::shared_ptr<DeviceImage>& image) {
    if (!image)
        return {};
    const int w = image->width(), h = image->height();
    const std::size_t bytes = std::size_t(w) * std::size_t(h) * 4;
    const std::shared_ptr<DeviceBuffer> readback = device_->makeBuffer(bytes);
    const std::shared_ptr<CommandBuffer> cb = device_->makeCommandBuffer();
    if (!readback || !cb)
        return {};
    cb->copyImageToBuffer(image, 0, {0, 0, w, h}, readback, 0, std::size_t(w) * 4);
    cb->commit();
    cb->waitUntilCompleted();
    if (cb->status() != CommandStatus::completed)
        return {};
    const std::span<std::byte> c = readback->contents();
    std::vector<std::uint8_t> out(bytes);
    std::memcpy(out.data(), c.data(), bytes);
    return out;
}

bool Renderer::encodePass(CommandBuffer& cb, std::span<const Frame> frames, GeometryCache& cache,
                          EffectGeometry& effectGeometry, const PassArea& area, const PassDepth& depth,
                          Timing& timing) {
    PrepareTuning prep;
    prep.banding = tuning_.banding;
    prep.bandMinEdges = tuning_.bandMinEdges;
    if (!preparePool_ && usableProcessorCount() > 1)
        preparePool_ = std::make_unique<WorkerPool>();
    prep.pool = preparePool_.get();
    Prepared prepared = prepare(frames, cache, area.view, area.width, area.height, prep);
    const EffectAtlas effects = effectAtlas(cb, prepared.jobs, area.view, effectGeometry, depth, timing);
    const bool complete = encodeRaster(cb, prepared, cache, area, effects, effectGeometry.rastered);
    if (!depth.topLevel())
        return complete;
    const int tilesX = (area.width + tileSize - 1) / tileSize,
              tilesY = (area.height + tileSize - 1) / tileSize;
    timing.cmds += std::int64_t(prepared.cmds.size());
    timing.tileEntries += std::int64_t(prepared.tileList.size());
    timing.effects += std::int64_t(prepared.jobs.size());
    if (tuning_.logKinds)
        logStatistics(prepared, tilesX, tilesY);
    // Tiles that nest deeper than the kernel keeps, and frames that could not be prepared whole, are
    // left to the processor's renderer.
    return complete && prepared.complete && prepared.overflowTiles.empty();
}

EffectAtlas Renderer::effectAtlas(CommandBuffer& cb, std::span<const EffectJob> jobs,
                                  const AffineTransform& view, EffectGeometry& geometry,
                                  const PassDepth& depth, Timing& timing) {
    EffectAtlas none{dummy_, dummy_, dummy_, {}};
    if (depth.nesting > maxEffectNesting || jobs.empty())
        return none;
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
                          const std::shared_ptr<DeviceImage>& to, double sigma, const AtlasRegion& r) {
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
    };
    // False when the region could not be drawn: a kept atlas image then still holds older pixels
    // there, so the job must not be shown.
    const auto draw = [&](const std::vector<Item>& items, const AffineTransform& m, const AtlasRegion& r,
                          const std::shared_ptr<DeviceImage>& into, Float4 over) {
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
                         {m, int(r.width), int(r.height), into, int(r.x), int(r.y), over}, depth.inner(),
                         timing);
        return geometry.rastered;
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
    }
    return atlas;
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

bool Renderer::encodeRaster(CommandBuffer& cb, Prepared& prepared, const GeometryCache& cache,
                            const PassArea& area, const EffectAtlas& effects, bool& rastered) {
    rastered = false;
    std::vector<GPUCmd>& cmds = prepared.cmds;
    // An effect without a place in the atlas (the atlas was full, or its images could not be made)
    // is not drawn, and the pass says so: the tile must not show the layer without its effect.
    bool effectsPlaced = true;
    for (GPUCmd& cmd : cmds) {
        if (!isKind(cmd, CmdKind::effect))
            continue;
        const std::size_t job = cmd.stopStart / 4;
        if (job >= effects.regions.size() || effects.regions[job].missing) {
            cmd.alpha = 0;
            effectsPlaced = false;
        } else {
            const AtlasRegion& r = effects.regions[job];
            cmd.m1 = {r.x, r.y, r.width, r.height};
        }
        cmd.stopStart &= 3u;
        cmd.stopCount &= 3u;
    }

    std::map<std::int64_t, double> needs;
    for (const GPUCmd& cmd : cmds) {
        if (!isFill(cmd) || cmd.paint != PaintCode::image)
            continue;
        const auto index = std::int64_t(cmd.stopStart);
        const ImageTable::Entry* entry = images_.entry(index);
        if (!entry)
            continue;
        double& need = needs.try_emplace(index, 0.0).first->second;
        const double det = std::abs(double(cmd.m0.x) * cmd.m0.w - double(cmd.m0.y) * cmd.m0.z);
        if (det == 0 || !std::isfinite(det))
            continue;
        const double texelsAcross = std::hypot(double(cmd.m0.w), double(cmd.m0.y)) / det;
        const double texelsDown = std::hypot(double(cmd.m0.z), double(cmd.m0.x)) / det;
        const double w = entry->size.width, h = entry->size.height;
        double n = 0;
        if (w > 0 && h > 0) {
            const double longest = std::max(w, h);
            n = std::max(longest * texelsAcross / w, longest * texelsDown / h);
        } else {
            n = std::max(texelsAcross, texelsDown);
        }
        if (!std::isfinite(n))
            n = maxImageTextureSide;
        need = std::max(need, n);
    }

    std::vector<std::shared_ptr<DeviceImage>> mips;
    const std::map<std::int64_t, std::shared_ptr<DeviceImage>> textures =
        needs.empty() ? std::map<std::int64_t, std::shared_ptr<DeviceImage>>{}
                      : images_.textures(needs, imageEpoch_, *device_, cb, mips);

    bool complete = effectsPlaced;
    RasterBindings b;
    b.images.fill(dummy_);
    std::map<std::int64_t, std::uint32_t> slots;
    for (GPUCmd& cmd : cmds) {
        if (!isFill(cmd) || cmd.paint != PaintCode::image)
            continue;
        const auto index = std::int64_t(cmd.stopStart);
        const auto texture = textures.find(index);
        if (texture == textures.end() || !texture->second) {
            cmd.paint = 0;
            cmd.alpha = 0;
            continue;
        }
        auto slot = slots.find(index);
        if (slot == slots.end()) {
            if (slots.size() >= std::size_t(maxImages)) {
                cmd.paint = 0;
                cmd.alpha = 0;
                complete = false;
                continue;
            }
            slot = slots.emplace(index, std::uint32_t(slots.size())).first;
            b.images[slot->second] = texture->second;
        }
        cmd.stopStart = slot->second;
    }
    for (const std::shared_ptr<DeviceImage>& image : mips)
        cb.generateMipmaps(image);

    const AffineTransform& view = area.view;
    const int tilesX = (area.width + tileSize - 1) / tileSize,
              tilesY = (area.height + tileSize - 1) / tileSize;
    b.constants.info[0] = std::uint32_t(area.width);
    b.constants.info[1] = std::uint32_t(area.height);
    b.constants.info[2] = std::uint32_t(tilesX);
    b.constants.info[3] = std::uint32_t(tilesY);
    b.constants.background = area.background;
    b.constants.view = {float(view.a), float(view.d), float(view.tx), float(view.ty)};
    b.constants.outOffset[0] = std::uint32_t(area.originX);
    b.constants.outOffset[1] = std::uint32_t(area.originY);
    b.segs = cache.buffer();
    b.cmds = buffer(cmds.data(), cmds.size() * sizeof(GPUCmd));
    b.tileStart = buffer(prepared.tileStart.data(), prepared.tileStart.size() * sizeof(std::uint32_t));
    b.tileList = buffer(prepared.tileList.data(), prepared.tileList.size() * sizeof(std::uint32_t));
    b.stops = buffer(prepared.stops.data(), prepared.stops.size() * sizeof(GPUStop));
    b.segIndex = buffer(prepared.segIndex.data(), prepared.segIndex.size() * sizeof(std::uint32_t));
    b.bands = buffer(prepared.bands.data(), prepared.bands.size() * sizeof(Band));
    if (!b.cmds || !b.tileStart || !b.tileList || !b.stops || !b.segIndex || !b.bands)
        return false;
    b.out = area.image;
    b.effectContent = effects.content;
    b.effectBlurred = effects.blurred;
    b.effectBackdrop = effects.backdrop;
    cb.raster(b);
    rastered = true;
    return complete;
}

void Renderer::encodeCopies(CommandBuffer& cb, std::span<const Copy> copies) {
    for (const Copy& c : copies) {
        if (!c.source || !c.into)
            continue;
        int w = std::min(c.source->width() - c.x, c.into->width() - c.toX);
        int h = std::min(c.source->height() - c.y, c.into->height() - c.toY);
        if (c.width)
            w = std::min(w, *c.width);
        if (c.height)
            h = std::min(h, *c.height);
        if (w > 0 && h > 0 && c.x >= 0 && c.y >= 0 && c.toX >= 0 && c.toY >= 0)
            cb.copyImage(c.source, {c.x, c.y, w, h}, c.into, c.toX, c.toY);
    }
}

void Renderer::logStatistics(const Prepared& p, int tilesX, int tilesY) const {
    std::int64_t kinds[12] = {};
    std::int64_t full = 0, walked = 0, longest = 0;
    for (int ty = 0; ty < tilesY; ++ty)
        for (int tx = 0; tx < tilesX; ++tx) {
            const std::size_t tile = std::size_t(ty) * std::size_t(tilesX) + std::size_t(tx);
            if (tile + 1 >= p.tileStart.size())
                continue;
            const std::uint32_t from = p.tileStart[tile], to = p.tileStart[tile + 1];
            longest = std::max<std::int64_t>(longest, std::int64_t(to) - from);
            for (std::uint32_t e = from; e < to && e < p.tileList.size(); ++e) {
                const std::uint32_t index = p.tileList[e];
                if (index >= p.cmds.size())
                    continue;
                const GPUCmd& cmd = p.cmds[index];
                if (cmd.kind < 12)
                    ++kinds[cmd.kind];
                if (cmd.flags & CmdFlag::fullTile) {
                    ++full;
                } else if (isFill(cmd) || isKind(cmd, CmdKind::pushClip)) {
                    if (cmd.flags & CmdFlag::banded) {
                        std::int64_t sum = 0;
                        for (int k = 0; k < stripRows; ++k) {
                            const std::int64_t band =
                                std::int64_t(cmd.segStart) + ty * stripRows + k - std::int64_t(cmd.segCount);
                            if (band >= 0 && band < std::int64_t(p.bands.size()))
                                sum += p.bands[std::size_t(band)].count;
                        }
                        walked += sum / stripRows;
                    } else {
                        walked += cmd.segCount;
                    }
                }
            }
        }
    std::string list = "[";
    for (int k = 0; k < 12; ++k)
        list += (k ? ", " : "") + std::to_string(kinds[k]);
    list += "]";
    std::fprintf(
        stderr,
        "kinds per tile entry: %s full: %lld edges walked per row: %lld max entries in one tile: %lld\n",
        list.c_str(), static_cast<long long>(full), static_cast<long long>(walked),
        static_cast<long long>(longest));
}

} // namespace pelto::GPU

namespace pelto::GPU {

std::int64_t Renderer::image(const std::string& key, Size size, ImageMaker make) {
    std::lock_guard g(lock_);
    return images_.add(key, size, std::move(make));
}

std::int64_t Renderer::image(const std::string& key, std::shared_ptr<DeviceImage> texture) {
    std::lock_guard g(lock_);
    return images_.add(key, std::move(texture));
}

void Renderer::setImages(std::vector<std::shared_ptr<const ImagePixels>> images) {
    std::lock_guard g(lock_);
    images_.set(std::move(images));
}

void Renderer::dropImages() {
    std::lock_guard g(lock_);
    images_.drop();
}

std::int64_t Renderer::imageBytes() const {
    std::lock_guard g(lock_);
    return images_.bytes();
}

std::vector<int> Renderer::imageBuckets(std::int64_t index) const {
    std::lock_guard g(lock_);
    std::vector<int> buckets;
    if (const ImageTable::Entry* entry = images_.entry(index))
        for (const auto& [bucket, made] : entry->textures)
            buckets.push_back(bucket);
    return buckets;
}

} // namespace pelto::GPU
