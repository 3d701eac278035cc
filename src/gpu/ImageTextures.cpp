#include "gpu/ImageTextures.h"

#include "base/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <tuple>

namespace pelto::GPU {

int imageBucket(Size size, double need) {
    const double side = std::ceil(std::max(size.width, size.height));
    const int longest =
        std::isfinite(side) ? int(std::clamp(side, 1.0, double(maxImageTextureSide))) : maxImageTextureSide;
    const double wanted = std::min(std::ceil(need), double(longest));
    int bucket = 64;
    while (bucket < wanted)
        bucket *= 2;
    return std::min(longest, bucket);
}

ImagePixels scaledImage(const ImagePixels& image, int bucket) {
    const double s = std::min(double(bucket) / std::max(image.width, image.height), 1.0);
    ImagePixels out;
    out.width = std::max(1, int(std::lround(s * image.width)));
    out.height = std::max(1, int(std::lround(s * image.height)));
    out.rgba.resize(std::size_t(out.width) * std::size_t(out.height) * 4);
    if (out.width == image.width && out.height == image.height) {
        out.rgba = image.rgba;
        out.rgba.resize(std::size_t(out.width) * std::size_t(out.height) * 4);
        return out;
    }
    // Area averaging: each output pixel is the mean of the source texels its footprint covers, by
    // covered fraction.
    const double fx = double(image.width) / out.width, fy = double(image.height) / out.height;
    for (int y = 0; y < out.height; ++y) {
        const double y0 = y * fy, y1 = (y + 1) * fy;
        for (int x = 0; x < out.width; ++x) {
            const double x0 = x * fx, x1 = (x + 1) * fx;
            double sum[4] = {0, 0, 0, 0}, weight = 0;
            for (int sy = int(y0); sy < std::min(int(std::ceil(y1)), image.height); ++sy) {
                const double wy = std::min(y1, sy + 1.0) - std::max(y0, double(sy));
                for (int sx = int(x0); sx < std::min(int(std::ceil(x1)), image.width); ++sx) {
                    const double w = wy * (std::min(x1, sx + 1.0) - std::max(x0, double(sx)));
                    const std::size_t i = (std::size_t(sy) * std::size_t(image.width) + std::size_t(sx)) * 4;
                    if (i + 3 >= image.rgba.size())
                        continue;
                    for (int c = 0; c < 4; ++c)
                        sum[c] += w * image.rgba[i + std::size_t(c)];
                    weight += w;
                }
            }
            const std::size_t o = (std::size_t(y) * std::size_t(out.width) + std::size_t(x)) * 4;
            for (int c = 0; c < 4; ++c)
                out.rgba[o + std::size_t(c)] =
                    weight > 0 ? std::uint8_t(std::clamp(std::lround(sum[c] / weight), 0L, 255L)) : 0;
        }
    }
    return out;
}

ImageTable::ImageTable() = default;
ImageTable::~ImageTable() = default;

std::int64_t ImageTable::add(const std::string& key, Size size, ImageMaker make) {
    if (const auto it = keys_.find(key); it != keys_.end())
        return it->second;
    entries_.push_back({nullptr, size, std::move(make), {}});
    const auto index = std::int64_t(entries_.size()) - 1;
    keys_[key] = index;
    return index;
}

std::int64_t ImageTable::add(const std::string& key, std::shared_ptr<DeviceImage> texture) {
    const Size size = texture ? Size{double(texture->width()), double(texture->height())} : Size{};
    Entry entry{std::move(texture), size, nullptr, {}};
    if (const auto it = keys_.find(key); it != keys_.end()) {
        Entry& old = entries_[std::size_t(it->second)];
        for (const auto& [bucket, made] : old.textures)
            bytes_ -= made.bytes;
        old = std::move(entry);
        return it->second;
    }
    entries_.push_back(std::move(entry));
    const auto index = std::int64_t(entries_.size()) - 1;
    keys_[key] = index;
    return index;
}

void ImageTable::set(std::vector<std::shared_ptr<const ImagePixels>> images) {
    entries_.clear();
    keys_.clear();
    bytes_ = 0;
    for (std::shared_ptr<const ImagePixels>& image : images) {
        const Size size = image ? Size{double(image->width), double(image->height)} : Size{};
        entries_.push_back({nullptr, size, [image](int) { return image; }, {}});
    }
}

void ImageTable::drop() {
    for (auto it = keys_.begin(); it != keys_.end();) {
        Entry& entry = entries_[std::size_t(it->second)];
        if (entry.fixed) {
            ++it;
            continue;
        }
        entry.textures.clear();
        entry.make = nullptr;
        it = keys_.erase(it);
    }
    bytes_ = 0;
}

const ImageTable::Entry* ImageTable::entry(std::int64_t index) const {
    if (index < 0 || index >= std::int64_t(entries_.size()))
        return nullptr;
    return &entries_[std::size_t(index)];
}

std::map<std::int64_t, std::shared_ptr<DeviceImage>>
ImageTable::textures(const std::map<std::int64_t, double>& needs, std::int64_t epoch, ComputeDevice& device,
                     CommandBuffer& cb, std::vector<std::shared_ptr<DeviceImage>>& mips) {
    std::map<std::int64_t, std::shared_ptr<DeviceImage>> out;
    struct Job {
        std::int64_t index;
        int key;
        ImageMaker make;
        std::optional<ImagePixels> drawn;
    };
    std::vector<Job> jobs;
    for (const auto& [index, need] : needs) {
        if (index < 0 || index >= std::int64_t(entries_.size()))
            continue;
        Entry& entry = entries_[std::size_t(index)];
        if (entry.fixed) {
            out[index] = entry.fixed;
            continue;
        }
        const int key = imageBucket(entry.size, need);
        if (const auto it = entry.textures.lower_bound(key); it != entry.textures.end()) {
            it->second.lastUse = epoch;
            out[index] = it->second.texture;
        } else if (entry.make) {
            jobs.push_back({index, key, entry.make, std::nullopt});
        } else if (!entry.textures.empty()) {
            out[index] = entry.textures.rbegin()->second.texture;
        }
    }
    if (jobs.empty())
        return out;

    if (!pool_)
        pool_ = std::make_unique<WorkerPool>();
    pool_->parallelFor(jobs.size(), [&](std::size_t i) {
        Job& job = jobs[i];
        std::shared_ptr<const ImagePixels> image;
        // An image that cannot be made is drawn as nothing; the reason goes to the log.
        try {
            image = job.make(job.key);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Pelto GPU: image %lld could not be made: %s\n",
                         static_cast<long long>(job.index), e.what());
            return;
        } catch (...) {
            std::fprintf(stderr,
                         "Pelto GPU: image %lld could not be made: an exception that is not a "
                         "std::exception\n",
                         static_cast<long long>(job.index));
            return;
        }
        if (!image || image->width < 1 || image->height < 1)
            return;
        job.drawn = scaledImage(*image, job.key);
    });

    for (Job& job : jobs) {
        if (!job.drawn)
            continue;
        const ImagePixels& p = *job.drawn;
        std::shared_ptr<DeviceImage> texture = device.makeImage({p.width, p.height, true});
        const std::size_t rowBytes = std::size_t(p.width) * 4;
        std::shared_ptr<DeviceBuffer> upload = device.makeBuffer(std::max<std::size_t>(p.rgba.size(), 1));
        if (!texture || !upload)
            continue;
        std::memcpy(upload->contents().data(), p.rgba.data(), p.rgba.size());
        cb.copyBufferToImage(upload, 0, rowBytes, texture, 0, {0, 0, p.width, p.height});
        mips.push_back(texture);
        const std::int64_t bytes = std::int64_t(p.width) * p.height * 16 / 3;
        entries_[std::size_t(job.index)].textures[job.key] = {texture, epoch, bytes};
        bytes_ += bytes;
        out[job.index] = texture;
    }
    return out;
}

void ImageTable::trim(std::int64_t epoch, std::int64_t threshold, std::int64_t target) {
    if (bytes_ <= threshold)
        return;
    struct Candidate {
        std::int64_t lastUse;
        std::size_t index;
        int key;
        std::int64_t bytes;
    };
    std::vector<Candidate> list;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        for (const auto& [key, made] : entries_[i].textures)
            if (made.lastUse < epoch)
                list.push_back({made.lastUse, i, key, made.bytes});
    std::stable_sort(list.begin(), list.end(),
                     [](const Candidate& a, const Candidate& b) { return a.lastUse < b.lastUse; });
    for (const Candidate& c : list) {
        if (bytes_ <= target)
            break;
        entries_[c.index].textures.erase(c.key);
        bytes_ -= c.bytes;
    }
}

} // namespace pelto::GPU
