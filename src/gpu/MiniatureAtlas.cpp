#include "gpu/MiniatureAtlas.h"

#include "gpu/Renderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>

namespace pelto::GPU {

MiniatureAtlas::MiniatureAtlas(Renderer& renderer) : renderer_(renderer) {}
MiniatureAtlas::~MiniatureAtlas() = default;

std::int64_t MiniatureAtlas::begin() {
    std::lock_guard g(lock_);
    ++epoch_;
    ++active_[epoch_];
    return epoch_;
}

void MiniatureAtlas::end(std::int64_t epoch) {
    std::lock_guard g(lock_);
    const auto it = active_.find(epoch);
    if (it == active_.end())
        return;
    if (--it->second <= 0)
        active_.erase(it);
}

std::optional<MiniatureAtlas::Cell> MiniatureAtlas::live(std::uint64_t key, std::int64_t epoch) {
    const auto it = cells_.find(key);
    if (it == cells_.end())
        return std::nullopt;
    Page& page = pages_[std::size_t(it->second.page)];
    if (it->second.generation != page.generation) {
        cells_.erase(it);
        return std::nullopt;
    }
    page.lastUse = std::max(page.lastUse, epoch);
    return it->second;
}

bool MiniatureAtlas::valid(std::span<const std::uint64_t> keys, std::int64_t epoch) {
    if (keys.empty())
        return true;
    std::lock_guard g(lock_);
    bool all = true;
    for (const std::uint64_t key : keys) {
        const auto it = cells_.find(key);
        if (it == cells_.end()) {
            all = false;
            continue;
        }
        Page& page = pages_[std::size_t(it->second.page)];
        if (it->second.generation != page.generation) {
            cells_.erase(it);
            all = false;
            continue;
        }
        page.lastUse = std::max(page.lastUse, epoch);
    }
    return all;
}

std::optional<MiniatureAtlas::Cell> MiniatureAtlas::reserve(int width, int height, std::int64_t epoch) {
    if (width < 0 || height < 0)
        return std::nullopt;
    std::lock_guard g(lock_);
    const std::optional<Place> place = allocate(width + 2 * gutter, height + 2 * gutter, epoch);
    if (!place)
        return std::nullopt;
    const Page& page = pages_[std::size_t(place->page)];
    return Cell{place->page, page.generation, place->x + gutter, place->y + gutter,
                width,       height,          page.image};
}

std::optional<MiniatureAtlas::Place> MiniatureAtlas::allocateIn(std::size_t p, int width, int shelf,
                                                                std::int64_t epoch) {
    Page& page = pages_[p];
    for (Shelf& s : page.shelves)
        if (s.h == shelf && s.x + width <= pageSide) {
            const Place place{int(p), s.x, s.y};
            s.x += width;
            page.lastUse = std::max(page.lastUse, epoch);
            return place;
        }
    if (page.top + shelf <= pageSide) {
        page.shelves.push_back({page.top, shelf, width});
        const Place place{int(p), 0, page.top};
        page.top += shelf;
        page.lastUse = std::max(page.lastUse, epoch);
        return place;
    }
    return std::nullopt;
}

std::optional<MiniatureAtlas::Place> MiniatureAtlas::allocate(int width, int height, std::int64_t epoch) {
    if (width > pageSide || height > pageSide)
        return std::nullopt;
    const int shelf = (height + shelfStep - 1) / shelfStep * shelfStep;
    for (std::size_t p = 0; p < pages_.size(); ++p)
        if (const std::optional<Place> place = allocateIn(p, width, shelf, epoch))
            return place;
    if (pages_.size() < std::size_t(maxPages)) {
        std::shared_ptr<DeviceImage> texture = renderer_.device().makeImage({pageSide, pageSide, false});
        if (!texture)
            return std::nullopt;
        Page page;
        page.image = renderer_.image("miniatures " + std::to_string(pages_.size()), texture);
        page.texture = std::move(texture);
        pages_.push_back(std::move(page));
        return allocateIn(pages_.size() - 1, width, shelf, epoch);
    }
    const std::int64_t oldestActive =
        active_.empty() ? std::numeric_limits<std::int64_t>::max() : active_.begin()->first;
    std::optional<std::size_t> candidate;
    for (std::size_t p = 0; p < pages_.size(); ++p)
        if (pages_[p].lastUse < oldestActive &&
            (!candidate || pages_[p].lastUse < pages_[*candidate].lastUse))
            candidate = p;
    if (!candidate)
        return std::nullopt;
    empty(*candidate);
    return allocateIn(*candidate, width, shelf, epoch);
}

void MiniatureAtlas::empty(std::size_t p) {
    Page& page = pages_[p];
    ++page.generation;
    page.shelves.clear();
    page.top = 0;
    std::erase_if(cells_, [&](const auto& entry) { return entry.second.page == int(p); });
    std::erase_if(pending_, [&](const Job& job) { return job.page == int(p); });
}

bool MiniatureAtlas::commit(std::uint64_t key, const Cell& cell, std::vector<Item> items) {
    std::lock_guard g(lock_);
    if (cell.page < 0 || std::size_t(cell.page) >= pages_.size() ||
        cell.generation != pages_[std::size_t(cell.page)].generation || refused_.contains(key))
        return false;
    cells_[key] = cell;
    pending_.push_back({cell.page,
                        {cell.x - gutter, cell.y - gutter, cell.width + 2 * gutter, cell.height + 2 * gutter},
                        std::move(items),
                        key});
    return true;
}

MiniatureAtlas::FlushResult MiniatureAtlas::flush() {
    std::lock_guard f(flushLock_);
    std::vector<Job> jobs;
    std::vector<std::shared_ptr<DeviceImage>> textures;
    {
        std::lock_guard g(lock_);
        jobs.swap(pending_);
        for (const Page& page : pages_)
            textures.push_back(page.texture);
    }
    if (jobs.empty())
        return {true, 0, 0};
    const auto start = std::chrono::steady_clock::now();
    FlushResult result{true, std::int64_t(jobs.size()), 0};

    // Batches per page, in page order, each with at most 64 distinct images and `batchJobs` jobs.
    std::vector<std::vector<const Job*>> batches;
    for (std::size_t p = 0; p < textures.size(); ++p) {
        std::vector<const Job*> batch;
        std::set<std::int64_t> images;
        for (const Job& job : jobs) {
            if (job.page != int(p))
                continue;
            std::set<std::int64_t> joined = images;
            imageIndices(job.items, joined);
            if (!batch.empty() && (joined.size() > std::size_t(maxImages) || batch.size() >= batchJobs)) {
                batches.push_back(std::move(batch));
                batch.clear();
                joined.clear();
                imageIndices(job.items, joined);
            }
            batch.push_back(&job);
            images = std::move(joined);
        }
        if (!batch.empty())
            batches.push_back(std::move(batch));
    }

    for (const std::vector<const Job*>& batch : batches) {
        int x0 = std::numeric_limits<int>::max(), y0 = x0, x1 = std::numeric_limits<int>::min(), y1 = x1;
        for (const Job* job : batch) {
            x0 = std::min(x0, job->rect.x);
            y0 = std::min(y0, job->rect.y);
            x1 = std::max(x1, job->rect.x + job->rect.width);
            y1 = std::max(y1, job->rect.y + job->rect.height);
        }
        const int w = x1 - x0, h = y1 - y0;
        if (!scratch_ || scratch_->width() < w || scratch_->height() < h) {
            const int sw = scratch_ ? std::max(w, scratch_->width()) : w;
            const int sh = scratch_ ? std::max(h, scratch_->height()) : h;
            scratch_ = renderer_.scratchTexture(sw, sh);
        }
        const auto refuse = [&] {
            std::lock_guard g(lock_);
            for (const Job* job : batch) {
                cells_.erase(job->key);
                refused_.insert(job->key);
            }
            result.ok = false;
        };
        if (!scratch_) {
            result.ok = false;
            continue;
        }
        const std::shared_ptr<DeviceImage>& page = textures[std::size_t(batch.front()->page)];
        std::vector<Frame> frames;
        std::vector<Renderer::Copy> copies;
        for (const Job* job : batch) {
            const ImageRegion& r = job->rect;
            frames.push_back(
                {Rect{{double(r.x), double(r.y)}, {double(r.width), double(r.height)}}, job->items, 0, 0});
            copies.push_back({scratch_, r.x - x0, r.y - y0, page, r.x, r.y, r.width, r.height});
        }
        const Renderer::Target target{AffineTransform::translation(-x0, -y0), scratch_, w, h};
        const Renderer::Result r = renderer_.render(
            frames, std::span(&target, 1),
            {.background = Float4{0, 0, 0, 0}, .after = copies, .transient = true, .wait = false});
        if (renderer_.tuning().log)
            std::fprintf(
                stderr,
                "miniatures: %zu in %d × %d px, geometry %.1f, binning %.1f, GPU %.1f, total %.1f ms · "
                "%lld cmds, %lld entries, %lld effects\n",
                batch.size(), w, h, r.timing.cache, r.timing.cpu, r.timing.gpu, r.timing.total,
                static_cast<long long>(r.timing.cmds), static_cast<long long>(r.timing.tileEntries),
                static_cast<long long>(r.timing.effects));
        if (r.results.empty() || !r.results[0])
            refuse();
    }
    result.millis =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return result;
}

void MiniatureAtlas::purge() {
    std::lock_guard f(flushLock_);
    scratch_.reset();
    std::lock_guard g(lock_);
    for (std::size_t p = 0; p < pages_.size(); ++p)
        empty(p);
    refused_.clear();
}

std::size_t MiniatureAtlas::pageCount() const {
    std::lock_guard g(lock_);
    return pages_.size();
}

std::size_t MiniatureAtlas::pendingCount() const {
    std::lock_guard g(lock_);
    return pending_.size();
}

std::shared_ptr<DeviceImage> MiniatureAtlas::pageTexture(int page) const {
    std::lock_guard g(lock_);
    if (page < 0 || std::size_t(page) >= pages_.size())
        return nullptr;
    return pages_[std::size_t(page)].texture;
}

} // namespace pelto::GPU
