#include "gpu/GeometryCache.h"

#include "base/HashMix.h"
#include "base/ParallelFor.h"
#include "core/model/RectAlgebra.h"
#include "gpu/GPUGeometry.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace pelto::GPU {

namespace {

// Item keys live only in memory, so a per-process seed keeps them from being relied on across runs.
std::uint64_t processSeed() {
    static const std::uint64_t seed = [] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device();
    }();
    return seed;
}

void mixTransform(HashMix& h, const AffineTransform& t) {
    h.add(t.a).add(t.b).add(t.c).add(t.d).add(t.tx).add(t.ty);
}

bool finite(const Edge& e) {
    return std::isfinite(e.x0) && std::isfinite(e.y0) && std::isfinite(e.x1) && std::isfinite(e.y1);
}

// Union of the page bounds of the items each inverted clip governs, up to its matching close; nested
// effect lists are not looked into, null and infinite bounds are left out.
void boundInvertedClips(const std::vector<Item>& items, std::vector<GeometryCache::Entry>& entries) {
    struct Scope {
        std::ptrdiff_t invertedClip = -1; // entry to receive the union, or -1
        Rect union_ = Rect::null();
    };
    std::vector<Scope> scopes;
    const auto add = [&](const Rect& r) {
        if (!scopes.empty() && !r.isNull() && !r.isInfinite())
            scopes.back().union_ = RectAlgebra::united(scopes.back().union_, r);
    };
    const auto close = [&] {
        const Scope scope = scopes.back();
        scopes.pop_back();
        if (scope.invertedClip >= 0)
            entries[static_cast<std::size_t>(scope.invertedClip)].bounds = scope.union_;
        if (!scopes.empty() && !scope.union_.isNull())
            scopes.back().union_ = RectAlgebra::united(scopes.back().union_, scope.union_);
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        switch (item.kind()) {
        case ItemKind::pushClip:
        case ItemKind::pushLayer:
        case ItemKind::pushMask: {
            add(item.pageBounds());
            const auto* clip = item.as<Item::PushClip>();
            scopes.push_back({clip && clip->invert ? static_cast<std::ptrdiff_t>(i) : -1, Rect::null()});
            break;
        }
        case ItemKind::popClip:
        case ItemKind::popLayer:
            if (!scopes.empty())
                close();
            break;
        default:
            add(item.pageBounds());
            break;
        }
    }
    while (!scopes.empty())
        close();
}

} // namespace

namespace {
std::uint64_t nextSerial() {
    static std::atomic<std::uint64_t> serials{0};
    return ++serials;
}
} // namespace

GeometryCache::GeometryCache(int level, ComputeDevice& device, std::size_t initialEdges)
    : level_(level), serial_(nextSerial()), device_(&device) {
    buffer_ = device.makeBuffer(std::max<std::size_t>(initialEdges, 1) * sizeof(Edge));
}

std::uint64_t GeometryCache::itemKey(const Item& item) {
    HashMix h;
    h.add(processSeed());
    if (const auto* fill = item.as<Item::Fill>()) {
        if (fill->path.key == 0)
            return 0;
        h.add(std::uint64_t{0}).add(fill->path.key);
        mixTransform(h, fill->transform);
    } else if (const auto* clip = item.as<Item::PushClip>()) {
        if (clip->path.key == 0)
            return 0;
        h.add(std::uint64_t{1}).add(clip->path.key).add(clip->invert);
        mixTransform(h, clip->transform);
    } else if (const auto* stroke = item.as<Item::Stroke>()) {
        if (stroke->path.key == 0)
            return 0;
        h.add(std::uint64_t{2}).add(stroke->path.key);
        mixTransform(h, stroke->transform);
        const StrokeStyle& s = stroke->style;
        h.add(s.width)
            .add(std::uint64_t{static_cast<std::uint8_t>(s.join)})
            .add(std::uint64_t{static_cast<std::uint8_t>(s.cap)})
            .add(s.miterLimit)
            .add(static_cast<std::uint64_t>(s.dashes.size()));
        for (double length : s.dashes)
            h.add(length);
        h.add(s.dashPhase);
    } else {
        return 0;
    }
    return h.value() | 1;
}

std::uint64_t GeometryCache::frameKey(const Frame& frame, std::size_t index) {
    return frame.id != 0 ? frame.id : (static_cast<std::uint64_t>(index) | (std::uint64_t{1} << 63));
}

GeometryCache::Build GeometryCache::flatten(const Frame& frame) const {
    const double scale = std::ldexp(1.0, level_);
    const double tolerance = 0.05 / scale;
    Build build;
    build.entries.reserve(frame.items.size());
    for (const Item& item : frame.items) {
        const std::uint64_t key = itemKey(item);
        if (key != 0) {
            if (auto found = itemEdges_.find(key); found != itemEdges_.end()) {
                Entry reused = found->second;
                reused.reused = true;
                build.entries.push_back(reused);
                continue;
            }
        }
        const std::size_t start = build.edges.size();
        const Rect pb = item.pageBounds();
        const bool tiny = scale * std::max(pb.width(), pb.height()) < 3;
        const auto* clip = item.as<Item::PushClip>();
        if (clip) {
            Geometry::fill(clip->path, clip->transform, tolerance, build.edges);
        } else if (const auto* fill = item.as<Item::Fill>()) {
            Geometry::fill(fill->path, fill->transform, tiny ? 16 * tolerance : tolerance, build.edges);
        } else if (const auto* stroke = item.as<Item::Stroke>()) {
            Geometry::stroke(stroke->path, stroke->style, stroke->transform,
                             tiny ? 16 * tolerance : tolerance, build.edges);
        }

        Entry entry;
        entry.bounds = pb;
        entry.itemKey = key;
        const Path* shape = nullptr;
        const AffineTransform* transform = nullptr;
        if (const auto* fill = item.as<Item::Fill>()) {
            shape = &fill->path;
            transform = &fill->transform;
        } else if (clip && !clip->invert) {
            shape = &clip->path;
            transform = &clip->transform;
        }
        if (shape && shape->interior && transform->b == 0 && transform->c == 0)
            entry.interior = transform->apply(*shape->interior);

        // A tiny item with many edges draws as its bounding box at the opacity of the fraction it
        // covers: at under three pixels the shape is invisible, the cost of its edges is not.
        if (!clip && build.edges.size() - start >= 25 && tiny) {
            float area2 = 0;
            for (std::size_t i = start; i < build.edges.size(); ++i) {
                const Edge& e = build.edges[i];
                area2 += e.x0 * e.y1 - e.x1 * e.y0;
            }
            const float box = static_cast<float>(pb.width() * pb.height());
            entry.alpha = box > 0 ? std::min(std::abs(area2) * 0.5f / box, 1.0f) : 1.0f;
            build.edges.resize(start);
            Geometry::fill(Path::rect(pb), AffineTransform::identity(), 0.05, build.edges);
        }

        const auto first = build.edges.begin() + static_cast<std::ptrdiff_t>(start);
        if (!std::all_of(first, build.edges.end(), finite))
            build.edges.erase(
                std::remove_if(first, build.edges.end(), [](const Edge& e) { return !finite(e); }),
                build.edges.end());

        // Indices are checked against 32 bits when the build is committed.
        entry.segStart = static_cast<std::uint32_t>(std::min<std::size_t>(start, UINT32_MAX));
        entry.segCount =
            static_cast<std::uint32_t>(std::min<std::size_t>(build.edges.size() - start, UINT32_MAX));
        build.entries.push_back(entry);
    }
    boundInvertedClips(frame.items, build.entries);
    return build;
}

bool GeometryCache::ensure(std::span<const Frame> frames, std::span<const std::size_t> indices) {
    if (!buffer_)
        return false;
    std::vector<std::size_t> work;
    for (std::size_t index : indices) {
        if (index >= frames.size())
            continue;
        const auto found = entries_.find(frameKey(frames[index], index));
        if (found == entries_.end() || found->second.version != frames[index].version)
            work.push_back(index);
    }
    if (work.empty())
        return true;

    std::vector<Build> builds(work.size());
    parallelFor(work.size(), [&](std::size_t i) { builds[i] = flatten(frames[work[i]]); });

    std::size_t total = used_;
    for (const Build& build : builds)
        total += build.edges.size();
    if (total > UINT32_MAX)
        return false;

    const std::size_t needed = total * sizeof(Edge);
    if (buffer_->size() < needed) {
        std::size_t length = std::max<std::size_t>(buffer_->size(), sizeof(Edge));
        while (length < needed)
            length *= 2;
        std::shared_ptr<DeviceBuffer> grown = device_->makeBuffer(length);
        if (!grown)
            return false;
        if (used_ > 0)
            std::memcpy(grown->contents().data(), buffer_->contents().data(), used_ * sizeof(Edge));
        buffer_ = std::move(grown);
    }

    std::byte* base = buffer_->contents().data();
    for (std::size_t i = 0; i < work.size(); ++i) {
        Build& build = builds[i];
        const Frame& frame = frames[work[i]];
        if (!build.edges.empty())
            std::memcpy(base + used_ * sizeof(Edge), build.edges.data(), build.edges.size() * sizeof(Edge));
        const std::uint64_t key = frameKey(frame, work[i]);
        if (const auto previous = entries_.find(key); previous != entries_.end())
            garbage_ += previous->second.edges;
        for (Entry& entry : build.entries) {
            if (entry.reused)
                continue;
            entry.segStart += static_cast<std::uint32_t>(used_);
            if (entry.itemKey != 0)
                itemEdges_[entry.itemKey] = entry;
        }
        entries_[key] = Cached{frame.version, std::move(build.entries), build.edges.size()};
        used_ += build.edges.size();
    }
    return true;
}

const std::vector<GeometryCache::Entry>* GeometryCache::items(const Frame& frame, std::size_t index) const {
    const auto found = entries_.find(frameKey(frame, index));
    if (found == entries_.end() || found->second.version != frame.version ||
        found->second.items.size() != frame.items.size())
        return nullptr;
    return &found->second.items;
}

Edge GeometryCache::edge(std::size_t index) const {
    Edge e;
    if (buffer_ && index < used_)
        std::memcpy(&e, buffer_->contents().data() + index * sizeof(Edge), sizeof(Edge));
    return e;
}

std::size_t GeometryCache::readEdges(std::size_t first, std::size_t count, Edge* out) const {
    if (!buffer_ || first >= used_)
        return 0;
    const std::size_t n = std::min(count, used_ - first);
    std::memcpy(out, buffer_->contents().data() + first * sizeof(Edge), n * sizeof(Edge));
    return n;
}

} // namespace pelto::GPU
