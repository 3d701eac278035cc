#pragma once

// What the image store reads of a document image: its content hash, its encoded file, its pixel size
// from the header, and the small preview kept with it. The store takes this interface instead of the
// document's image record so that it needs nothing of the document; `ImageSourceOf` adapts any
// record with these five members.

#include "core/model/Geometry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pelto {

class ImageSource {
public:
    virtual ~ImageSource() = default;

    /// The content hash naming the image.
    [[nodiscard]] virtual const std::string& hash() const = 0;
    /// The encoded file; valid while the source lives.
    [[nodiscard]] virtual std::span<const std::uint8_t> data() const = 0;
    /// Width and height as displayed, from the file's header; zeros when the header gives none.
    [[nodiscard]] virtual Size pixelSize() const = 0;
    /// The stored preview (PNG or JPEG data of at most 256 pixels on the longer side), or nothing.
    /// Called from any thread.
    [[nodiscard]] virtual std::optional<std::vector<std::uint8_t>> preview() const = 0;
    /// Stores a preview with the image. Called from any thread.
    virtual void setPreview(std::optional<std::vector<std::uint8_t>> preview) = 0;
};

/// An `ImageSource` over a borrowed record (the document's image asset) that has members of the
/// same names. The record must outlive the adapter.
template <class Asset> class ImageSourceOf final : public ImageSource {
public:
    explicit ImageSourceOf(Asset& asset) : asset_(asset) {}

    [[nodiscard]] const std::string& hash() const override { return asset_.hash(); }
    [[nodiscard]] std::span<const std::uint8_t> data() const override { return asset_.data(); }
    [[nodiscard]] Size pixelSize() const override { return asset_.pixelSize(); }
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> preview() const override {
        return asset_.preview();
    }
    void setPreview(std::optional<std::vector<std::uint8_t>> preview) override {
        asset_.setPreview(std::move(preview));
    }

private:
    Asset& asset_;
};

} // namespace pelto
