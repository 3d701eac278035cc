#include "core/document/tree/ImageAsset.h"

#include "base/HexText.h"
#include "base/PortableSHA256.h"
#include "core/document/file/ImageHeader.h"

#include <algorithm>
#include <atomic>

namespace pelto {

namespace {

// Constant-initialised, so a probe installed during the start of the program is never overwritten.
std::atomic<ImageAsset::PixelSizeProbe> installedProbe{nullptr};

Size probePixelSize(std::span<const std::uint8_t> data) {
    const ImageAsset::PixelSizeProbe probe = installedProbe.load(std::memory_order_acquire);
    return (probe ? probe(data) : ImageHeader::pixelSize(data)).value_or(Size{0, 0});
}

} // namespace

void ImageAsset::setPixelSizeProbe(PixelSizeProbe probe) noexcept {
    installedProbe.store(probe, std::memory_order_release);
}

ImageAsset::ImageAsset(std::vector<std::uint8_t> data)
    : data_(std::move(data)), hash_(contentHash(data_)), pixelSize_(probePixelSize(data_)) {}

// The claim is never trusted: assets are shared across documents by hash, so a name that did not
// come from these bytes must not become their key. Hashing is cheap beside reading the file.
ImageAsset::ImageAsset(std::vector<std::uint8_t> data, std::string_view /*claimedHash*/)
    : ImageAsset(std::move(data)) {}

std::string ImageAsset::contentHash(std::span<const std::uint8_t> data) {
    const PortableSHA256::Digest digest = PortableSHA256::digest(data);
    return lowerHex(std::span(digest).first(hashLength / 2));
}

bool ImageAsset::isWellFormedHash(std::string_view text) {
    return text.size() == hashLength && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::optional<std::vector<std::uint8_t>> ImageAsset::preview() const {
    std::lock_guard lock(previewLock_);
    return storedPreview_;
}

void ImageAsset::setPreview(std::optional<std::vector<std::uint8_t>> preview) {
    // The old preview is freed outside the lock.
    std::lock_guard lock(previewLock_);
    storedPreview_.swap(preview);
}

} // namespace pelto
