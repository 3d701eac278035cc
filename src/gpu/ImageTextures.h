#pragma once

// The renderer's image table: the images that image paints name by index. An entry holds either a
// ready device image (miniature atlas pages) or a maker that draws the image at a requested size;
// made textures are kept in power-of-two buckets of their longest side so that zooming asks for a
// new texture only when the need passes the next power of two. Made textures are counted in bytes
// and the least recently used are trimmed after every render.
//
// Not thread-safe: the renderer changes and reads it under its render lock.

#include "gpu/ComputeDevice.h"

#include "core/model/Geometry.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pelto {
class WorkerPool;
}

namespace pelto::GPU {

/// Premultiplied RGBA bytes, row after row, 4 × width bytes a row.
struct ImagePixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

/// Draws an image for a wanted longest side in pixels; null when it cannot. Called from worker
/// threads, several at once; must not call back into the renderer.
using ImageMaker = std::function<std::shared_ptr<const ImagePixels>(int longest)>;

/// Made textures have at most this longest side.
inline constexpr int maxImageTextureSide = 4096;
/// Trimming starts above this many bytes of made textures and stops at `imageTrimTarget`.
inline constexpr std::int64_t imageTrimThreshold = 536'870'912;
inline constexpr std::int64_t imageTrimTarget = 402'653'184;

/// The bucket of an image of `size` pixels needed with a longest side of `need` pixels: the
/// power of two (at least 64) at or above the need, but never beyond the image's own longest side
/// (clamped to 1…4096).
[[nodiscard]] int imageBucket(Size size, double need);

/// `image` scaled by min(bucket / its longest side, 1) with area averaging; each side at least 1.
[[nodiscard]] ImagePixels scaledImage(const ImagePixels& image, int bucket);

class ImageTable {
public:
    struct Made {
        std::shared_ptr<DeviceImage> texture;
        std::int64_t lastUse = 0;
        std::int64_t bytes = 0;
    };
    struct Entry {
        std::shared_ptr<DeviceImage> fixed;
        Size size;
        ImageMaker make;
        /// By bucket.
        std::map<int, Made> textures;
    };

    ImageTable();
    ~ImageTable();
    ImageTable(const ImageTable&) = delete;
    ImageTable& operator=(const ImageTable&) = delete;

    std::int64_t add(const std::string& key, Size size, ImageMaker make);
    std::int64_t add(const std::string& key, std::shared_ptr<DeviceImage> texture);
    void set(std::vector<std::shared_ptr<const ImagePixels>> images);
    void drop();

    /// Textures for the needed longest sides by image index; made textures are uploaded with `cb`
    /// and appended to `mips`, whose lower levels the caller must generate before sampling.
    std::map<std::int64_t, std::shared_ptr<DeviceImage>>
    textures(const std::map<std::int64_t, double>& needs, std::int64_t epoch, ComputeDevice& device,
             CommandBuffer& cb, std::vector<std::shared_ptr<DeviceImage>>& mips);

    /// Above `threshold` bytes, removes the textures that the render of `epoch` did not use, oldest
    /// first, until the bytes are at most `target`.
    void trim(std::int64_t epoch, std::int64_t threshold = imageTrimThreshold,
              std::int64_t target = imageTrimTarget);

    [[nodiscard]] std::int64_t bytes() const { return bytes_; }
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] const Entry* entry(std::int64_t index) const;

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::int64_t> keys_;
    std::int64_t bytes_ = 0;
    std::unique_ptr<WorkerPool> pool_;
};

} // namespace pelto::GPU
