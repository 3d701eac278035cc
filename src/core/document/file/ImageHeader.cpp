#include "core/document/file/ImageHeader.h"

#include <algorithm>
#include <cstring>

namespace pelto::ImageHeader {

namespace {

// Bounds-checked reads over the examined bytes. A value that runs past the end reads as 0, the
// fallback each header format below expects. Offsets are 64-bit so that offsets taken
// from the data cannot wrap.
class Window {
public:
    explicit Window(std::span<const std::uint8_t> data) : data_(data) {}

    [[nodiscard]] std::uint64_t size() const { return data_.size(); }

    [[nodiscard]] bool has(std::uint64_t offset, std::uint64_t count) const {
        return offset <= size() && count <= size() - offset;
    }

    [[nodiscard]] std::uint8_t u8(std::uint64_t offset) const {
        return has(offset, 1) ? data_[static_cast<std::size_t>(offset)] : 0;
    }

    [[nodiscard]] bool matches(std::uint64_t offset, const char* text) const {
        const std::size_t count = std::strlen(text);
        return has(offset, count) &&
               std::memcmp(data_.data() + static_cast<std::size_t>(offset), text, count) == 0;
    }

    [[nodiscard]] std::uint32_t be(std::uint64_t offset, int count) const {
        if (!has(offset, static_cast<std::uint64_t>(count)))
            return 0;
        std::uint32_t v = 0;
        for (int i = 0; i < count; ++i)
            v = v << 8 | u8(offset + static_cast<std::uint64_t>(i));
        return v;
    }

    [[nodiscard]] std::uint32_t le(std::uint64_t offset, int count) const {
        if (!has(offset, static_cast<std::uint64_t>(count)))
            return 0;
        std::uint32_t v = 0;
        for (int i = count; i-- > 0;)
            v = v << 8 | u8(offset + static_cast<std::uint64_t>(i));
        return v;
    }

private:
    std::span<const std::uint8_t> data_;
};

Size sizeOf(std::uint32_t width, std::uint32_t height) {
    return {static_cast<double>(width), static_cast<double>(height)};
}

std::optional<Size> webpSize(const Window& b) {
    if (b.matches(12, "VP8X"))
        return sizeOf(1 + b.le(24, 3), 1 + b.le(27, 3));
    if (b.matches(12, "VP8L")) {
        if (b.size() <= 25)
            return std::nullopt;
        const std::uint32_t b21 = b.u8(21), b22 = b.u8(22), b23 = b.u8(23), b24 = b.u8(24);
        // The two 14-bit fields of the lossless header, each stored as size - 1.
        const std::uint32_t width = 1 + (b21 | (b22 & 0x3F) << 8);
        const std::uint32_t height = 1 + ((b22 >> 6) | b23 << 2 | (b24 & 0x0F) << 10);
        return sizeOf(width, height);
    }
    if (b.matches(12, "VP8 "))
        return sizeOf(b.le(26, 2) & 0x3FFF, b.le(28, 2) & 0x3FFF);
    return std::nullopt;
}

// The Orientation entry (tag 0x0112) of the first directory of the TIFF structure at `tiff`.
std::optional<std::uint32_t> exifOrientation(const Window& b, std::uint64_t tiff) {
    if (!b.has(tiff, 8))
        return std::nullopt;
    const bool little = b.u8(tiff) == 'I';
    auto u16 = [&](std::uint64_t at) { return little ? b.le(at, 2) : b.be(at, 2); };
    auto u32 = [&](std::uint64_t at) { return little ? b.le(at, 4) : b.be(at, 4); };
    const std::uint64_t directory = tiff + u32(tiff + 4);
    const std::uint32_t count = u16(directory);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t entry = directory + 2 + 12 * std::uint64_t{i};
        // Entries lie in ascending order, so once one runs past the data every later one does too.
        if (!b.has(entry, 2))
            break;
        if (u16(entry) == 0x0112)
            return u16(entry + 8);
    }
    return std::nullopt;
}

bool isFrameHeader(std::uint8_t marker) {
    switch (marker) {
    case 0xC0:
    case 0xC1:
    case 0xC2:
    case 0xC3:
    case 0xC5:
    case 0xC6:
    case 0xC7:
    case 0xC9:
    case 0xCA:
    case 0xCB:
    case 0xCD:
    case 0xCE:
    case 0xCF:
        return true;
    default:
        return false;
    }
}

struct JpegHeader {
    std::uint32_t width = 0, height = 0, orientation = 1;
    bool found = false; // a frame header was seen
};

JpegHeader scanJpeg(const Window& b) {
    JpegHeader header;
    std::uint64_t at = 2;
    while (b.has(at, 4)) {
        if (b.u8(at) != 0xFF) {
            ++at;
            continue;
        }
        const std::uint8_t marker = b.u8(at + 1);
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            break;
        const std::uint32_t length = b.be(at + 2, 2);
        if (marker == 0xE1 && b.matches(at + 4, "Exif")) {
            if (auto read = exifOrientation(b, at + 10))
                header.orientation = *read;
        }
        if (isFrameHeader(marker)) {
            header.height = b.be(at + 5, 2);
            header.width = b.be(at + 7, 2);
            header.found = true;
        }
        // Always at least two bytes on, so a zero length cannot stall the scan.
        at += std::uint64_t{length} + 2;
    }
    return header;
}

bool isJpeg(const Window& b) {
    return b.size() > 5 && b.u8(0) == 0xFF && b.u8(1) == 0xD8;
}

std::optional<Size> jpegSize(const Window& b) {
    const JpegHeader header = scanJpeg(b);
    if (!header.found)
        return std::nullopt;
    // Orientations 5 to 8 turn the image by a quarter; larger numbers are not orientations at all.
    if (header.orientation >= 5 && header.orientation <= 8)
        return sizeOf(header.height, header.width);
    return sizeOf(header.width, header.height);
}

} // namespace

std::optional<Size> pixelSize(std::span<const std::uint8_t> data) {
    const Window b(data.first(std::min(data.size(), examinedBytes)));
    if (b.size() >= 24 && b.u8(0) == 0x89 && b.matches(1, "PNG"))
        return sizeOf(b.be(16, 4), b.be(20, 4));
    if (b.matches(0, "GIF8"))
        return sizeOf(b.le(6, 2), b.le(8, 2));
    if (b.matches(0, "RIFF") && b.matches(8, "WEBP"))
        return webpSize(b);
    if (isJpeg(b))
        return jpegSize(b);
    return std::nullopt;
}

int orientation(std::span<const std::uint8_t> data) {
    const Window b(data.first(std::min(data.size(), examinedBytes)));
    if (!isJpeg(b))
        return 1;
    const std::uint32_t value = scanJpeg(b).orientation;
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
}

} // namespace pelto::ImageHeader
