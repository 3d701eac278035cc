#include "gpu/Renderer.h"
#include "gpu/Renderer_p.h"

#include "base/ParallelFor.h"
#include "base/WorkerPool.h"
#include "core/model/RectAlgebra.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>

namespace pelto::GPU {
namespace {

using Clock = std::chrono::steady_clock;

double millis(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// More garbage than this (or than half the used edges of a big cache) and the cache is rebuilt.
constexpr std::size_t bigCacheEdges = 2'097'153;
constexpr std::size_t garbageLimit = 1'048'576;

// An effect cache holding more edges than this beyond twice what the last render's effect frames
// referred to is rebuilt: its shapes are mostly gone from the page.
constexpr std::size_t effectSlack = GeometryCache::initialEdgeCapacity;
// A one-off render's effect cache starts small: most renders have few effects or none.
constexpr std::size_t transientEffectEdges = 4'096;

bool isKind(const GPUCmd& cmd, CmdKind kind) {
    return cmd.kind == static_cast<std::uint32_t>(kind);
}

// A copy cut to what both images hold; none when nothing is left.
std::optional<ImageCopy> clipped(const Renderer::Copy& c) {
    if (!c.source || !c.into)
        return std::nullopt;
    int w = std::min(c.source->width() - c.x, c.into->width() - c.toX);
    int h = std::min(c.source->height() - c.y, c.into->height() - c.toY);
    if (c.width)
        w = std::min(w, *c.width);
    if (c.height)
        h = std::min(h, *c.height);
    if (w > 0 && h > 0 && c.x >= 0 && c.y >= 0 && c.toX >= 0 && c.toY >= 0)
        return ImageCopy{{c.x, c.y, w, h}, c.into, c.toX, c.toY};
    return std::nullopt;
}

bool isFill(const GPUCmd& cmd) {
    return cmd.kind == 0 || cmd.kind == 1;
}

// Target passes whose preparation is kept: a canvas draws a few areas again and again (its batches
// of visible tiles), and each kept pass holds every record of its area.
constexpr std::size_t maxRetainedPasses = 4;

} // namespace

struct Renderer::RetainedPass {
    struct FrameKey {
        std::uint64_t id = 0;
        std::uint64_t version = 0;
        Rect bounds;
        bool operator==(const FrameKey&) const = default;
    };
    std::uint64_t cacheSerial = 0;
    double a = 0, d = 0, tx = 0, ty = 0;
    int width = 0, height = 0;
    std::vector<FrameKey> frames;
    /// As prepared: the commands are copied for each render, which completes them.
    Prepared prepared;
    /// The kernel buffers of its records, once it was met again.
    bool buffers = false;
    std::shared_ptr<DeviceBuffer> tileStart, tileList, stops, segIndex, bands;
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
    : device_(std::move(device)), tuning_(tuning), errors_(std::make_shared<ErrorBox>()),
      kept_(std::make_unique<KeptEffects>()) {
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
    retained_.clear();
    atlasImages_ = {};
    renderBuffers_.clear();
    kept_ = std::make_unique<KeptEffects>();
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
    if (errors_->failedSince.exchange(false))
        kept_->clear();
    {
        std::lock_guard e(errors_->lock);
        errors_->running.insert(effectRound);
    }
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
        effectGeometry.keep = !settings.transient;
        const Rect page = view.inverted().apply(Rect{{0, 0}, {double(width), double(height)}});
        std::vector<std::size_t> visible;
        for (std::size_t f = 0; f < frames.size(); ++f)
            if (RectAlgebra::intersects(frames[f].bounds, page))
                visible.push_back(f);
        const bool ensured = cache->ensure(frames, visible);
        result.timing.cache += millis(cacheStart, Clock::now());

        const Clock::time_point cpuStart = Clock::now();
        const bool ok = encodePass(*cb, frames, *cache, effectGeometry,
                                   {view, width, height, target.texture, 0, 0, fill, target.copies},
                                   PassDepth{0, fill}, result.timing);
        caches->effectLive = effectGeometry.live;
        result.results[t] = ok && ensured;
        result.timing.segs = std::int64_t(cache->used());
        result.timing.cpu += millis(cpuStart, Clock::now());
    }

    encodeCopies(*cb, settings.after);
    spareBuffers_.clear();
    cb->addCompletedHandler([box = std::weak_ptr<ErrorBox>(errors_), effectRound](const CommandBuffer& done) {
        const std::shared_ptr<ErrorBox> b = box.lock();
        if (!b)
            return;
        if (done.status() == CommandStatus::failed)
            b->failedSince = true;
        std::lock_guard e(b->lock);
        b->running.erase(effectRound);
    });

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
    // A render's own target passes keep their preparation: the next frame of an unchanged scene
    // draws from it instead of walking, banding and binning every item again.
    const RetainedPass* retained =
        effectGeometry.keep && depth.topLevel() ? retainedPass(frames, cache, area, prep) : nullptr;
    Prepared fresh;
    if (!retained)
        fresh = prepare(frames, cache, area.view, area.width, area.height, prep);
    const Prepared& prepared = retained ? retained->prepared : fresh;
    const EffectAtlas effects = effectAtlas(cb, prepared.jobs, area.view, effectGeometry, depth, timing);
    std::vector<GPUCmd> cmds;
    if (retained)
        cmds = prepared.cmds;
    else
        cmds = std::move(fresh.cmds);
    const bool complete =
        encodeRaster(cb, prepared, cmds, retained, cache, area, effects, effectGeometry.rastered);
    if (!depth.topLevel())
        return complete;
    const int tilesX = (area.width + tileSize - 1) / tileSize,
              tilesY = (area.height + tileSize - 1) / tileSize;
    timing.cmds += std::int64_t(cmds.size());
    timing.tileEntries += std::int64_t(prepared.tileList.size());
    timing.effects += std::int64_t(prepared.jobs.size());
    if (tuning_.logKinds)
        logStatistics(prepared, cmds, tilesX, tilesY);
    // Tiles that nest deeper than the kernel keeps, and frames that could not be prepared whole, are
    // left to the processor's renderer.
    return complete && prepared.complete && prepared.overflowTiles.empty();
}

bool Renderer::encodeRaster(CommandBuffer& cb, const Prepared& prepared, std::vector<GPUCmd>& cmds,
                            const RetainedPass* retained, const GeometryCache& cache, const PassArea& area,
                            const EffectAtlas& effects, bool& rastered) {
    rastered = false;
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
    if (retained && retained->buffers) {
        b.tileStart = retained->tileStart;
        b.tileList = retained->tileList;
        b.stops = retained->stops;
        b.segIndex = retained->segIndex;
        b.bands = retained->bands;
    } else {
        b.tileStart = buffer(prepared.tileStart.data(), prepared.tileStart.size() * sizeof(std::uint32_t));
        b.tileList = buffer(prepared.tileList.data(), prepared.tileList.size() * sizeof(std::uint32_t));
        b.stops = buffer(prepared.stops.data(), prepared.stops.size() * sizeof(GPUStop));
        b.segIndex = buffer(prepared.segIndex.data(), prepared.segIndex.size() * sizeof(std::uint32_t));
        b.bands = buffer(prepared.bands.data(), prepared.bands.size() * sizeof(Band));
    }
    if (!b.cmds || !b.tileStart || !b.tileList || !b.stops || !b.segIndex || !b.bands)
        return false;
    b.out = area.image;
    b.effectContent = effects.content;
    b.effectBlurred = effects.blurred;
    b.effectBackdrop = effects.backdrop;
    for (const Copy& c : area.copies)
        if (c.source == area.image)
            if (const std::optional<ImageCopy> copy = clipped(c))
                b.copies.push_back(*copy);
    cb.raster(b);
    rastered = true;
    return complete;
}

Renderer::RetainedPass* Renderer::retainedPass(std::span<const Frame> frames, const GeometryCache& cache,
                                               const PassArea& area, const PrepareTuning& tuning) {
    std::vector<RetainedPass::FrameKey> keys;
    keys.reserve(frames.size());
    for (const Frame& f : frames) {
        if (f.id == 0)
            return nullptr;
        keys.push_back({f.id, f.version, f.bounds});
    }
    const AffineTransform& v = area.view;
    const auto sameArea = [&](const RetainedPass& r) {
        return r.a == v.a && r.d == v.d && r.tx == v.tx && r.ty == v.ty && r.width == area.width &&
               r.height == area.height;
    };
    const auto place = std::find_if(retained_.begin(), retained_.end(),
                                    [&](const std::unique_ptr<RetainedPass>& r) { return sameArea(*r); });
    if (place != retained_.end() && (*place)->cacheSerial == cache.serial() && (*place)->frames == keys) {
        std::rotate(retained_.begin(), place, place + 1);
        RetainedPass& r = *retained_.front();
        // Met again: its kernel buffers are made once and bound by every later render, instead of
        // being filled again each time. A pass drawn only once fills the renderer's reused buffers.
        if (!r.buffers) {
            const auto kept = [&](const auto& values) {
                const std::size_t bytes = values.size() * sizeof(values[0]);
                std::shared_ptr<DeviceBuffer> b = device_->makeBuffer(std::max<std::size_t>(bytes, 16));
                if (b && bytes > 0)
                    std::memcpy(b->contents().data(), values.data(), bytes);
                return b;
            };
            r.tileStart = kept(r.prepared.tileStart);
            r.tileList = kept(r.prepared.tileList);
            r.stops = kept(r.prepared.stops);
            r.segIndex = kept(r.prepared.segIndex);
            r.bands = kept(r.prepared.bands);
            r.buffers = r.tileStart && r.tileList && r.stops && r.segIndex && r.bands;
        }
        return &r;
    }
    // What was kept for this view and size shows another scene now: it is replaced, not kept beside.
    if (place != retained_.end())
        retained_.erase(place);
    auto made = std::make_unique<RetainedPass>();
    made->cacheSerial = cache.serial();
    made->a = v.a;
    made->d = v.d;
    made->tx = v.tx;
    made->ty = v.ty;
    made->width = area.width;
    made->height = area.height;
    made->frames = std::move(keys);
    made->prepared = prepare(frames, cache, area.view, area.width, area.height, tuning);
    retained_.insert(retained_.begin(), std::move(made));
    if (retained_.size() > maxRetainedPasses)
        retained_.pop_back();
    return retained_.front().get();
}

void Renderer::encodeCopies(CommandBuffer& cb, std::span<const Copy> copies) {
    for (const Copy& c : copies)
        if (const std::optional<ImageCopy> copy = clipped(c))
            cb.copyImage(c.source, copy->region, copy->into, copy->toX, copy->toY);
}

void Renderer::logStatistics(const Prepared& p, std::span<const GPUCmd> cmds, int tilesX, int tilesY) const {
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
                if (index >= cmds.size())
                    continue;
                const GPUCmd& cmd = cmds[index];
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
