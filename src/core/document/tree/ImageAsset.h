#pragma once

// One image a document holds, kept once per content: the encoded file, its content hash, its pixel
// size and a small preview the renderer stores later. Assets are shared between document copies and
// threads through `ImageAssetPtr`; everything but the preview is fixed when the asset is made.
//
// The hash is the asset's name everywhere: layers refer to images by it and the document file stores
// the data under "images/" followed by it. Hashes arrive from files and peers, so the only text ever
// accepted as a hash is `isWellFormedHash`'s form, and an asset's hash is always the one of its own
// bytes: a stored name can neither reach outside the image folder nor make other bytes stand for a
// known image.

#include "core/model/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

class ImageAsset;
using ImageAssetPtr = std::shared_ptr<ImageAsset>;

class ImageAsset final {
public:
    /// The longer side, in pixels, of the preview the renderer makes and stores in `preview`.
    static constexpr int previewSide = 256;
    /// Hexadecimal digits of a hash: the first 16 bytes of the SHA-256 digest.
    static constexpr std::size_t hashLength = 32;

    /// An asset for `data`, hashed here. Data no decoder can read still makes an asset, with a pixel
    /// size of (0, 0).
    explicit ImageAsset(std::vector<std::uint8_t> data);

    /// Measures encoded image data: its width and height in pixels as displayed, or nothing when the
    /// data cannot be read. Called from any thread.
    using PixelSizeProbe = std::optional<Size> (*)(std::span<const std::uint8_t> data);
    /// Assets made from now on are measured by `probe` instead of the portable header probe, which
    /// knows PNG, GIF, WebP and JPEG only. The image codec lives above the document and installs its
    /// own measure wherever it is linked in, so an asset measures every format the program can draw;
    /// without it (a program that never decodes) the header probe answers.
    static void setPixelSizeProbe(PixelSizeProbe probe) noexcept;

    /// An asset for `data` read under the name `claimedHash` (a document file's entry name). The
    /// claim is checked against the data, and the asset takes the hash of its bytes whatever was
    /// claimed; a reader that finds `hash() != claimedHash` knows the entry was renamed or damaged.
    ImageAsset(std::vector<std::uint8_t> data, std::string_view claimedHash);

    [[nodiscard]] static ImageAssetPtr make(std::vector<std::uint8_t> data) {
        return std::make_shared<ImageAsset>(std::move(data));
    }
    [[nodiscard]] static ImageAssetPtr make(std::vector<std::uint8_t> data, std::string_view claimedHash) {
        return std::make_shared<ImageAsset>(std::move(data), claimedHash);
    }

    ImageAsset(const ImageAsset&) = delete;
    ImageAsset& operator=(const ImageAsset&) = delete;

    /// The content hash of `data`: its SHA-256 digest's first 16 bytes as 32 lower-case hexadecimal
    /// digits.
    [[nodiscard]] static std::string contentHash(std::span<const std::uint8_t> data);

    /// Whether `text` has the form of a content hash: exactly 32 digits 0-9 and a-f. Check every name
    /// from outside with this before using it as a key or in a path.
    [[nodiscard]] static bool isWellFormedHash(std::string_view text);

    [[nodiscard]] const std::string& hash() const noexcept { return hash_; }
    [[nodiscard]] const std::vector<std::uint8_t>& data() const noexcept { return data_; }
    /// Width and height in pixels as displayed (EXIF orientations 5 to 8 swap them); (0, 0) when the
    /// header cannot be read.
    [[nodiscard]] Size pixelSize() const noexcept { return pixelSize_; }

    /// The stored preview image data, or nothing. Safe from any thread.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> preview() const;
    /// Replaces the stored preview. Safe from any thread.
    void setPreview(std::optional<std::vector<std::uint8_t>> preview);

private:
    const std::vector<std::uint8_t> data_;
    const std::string hash_;
    const Size pixelSize_;
    // Held only to copy the preview in or out, so a renderer storing one never waits on a reader.
    mutable std::mutex previewLock_;
    std::optional<std::vector<std::uint8_t>> storedPreview_;
};

} // namespace pelto
