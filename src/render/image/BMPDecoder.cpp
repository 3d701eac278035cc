// BMP files as Windows and OS/2 write them, read by our own code: the core (12-byte), OS/2 2.x (16 to
// 64 bytes) and Windows (40-byte, V2, V3, V4 and V5) headers; 1, 2, 4 and 8 bits of palette index,
// 16 and 32 bits through colour masks, and 24 bits of blue, green, red; uncompressed or run-length
// encoded (RLE8, RLE4); rows stored bottom-up or, with a negative height, top-down.
//
// The files come from folders anyone can write into, so every read is bounds-checked and a damaged
// file is refused whole rather than drawn in part: a short file, a run or a delta that goes past its
// row's padding or leaves the picture, an index past the palette. JPEG and PNG streams inside a BMP (a
// printer format), OS/2 Huffman and 24-bit RLE are refused too.

#include "render/image/ImageCodec_p.h"
#include "render/image/ThumbnailCanvas.h"

#include <array>
#include <bit>
#include <cstring>

namespace pelto::ImageCodec::detail {

namespace {

constexpr std::size_t fileHeaderSize = 14;

// The compression field's values.
constexpr std::uint32_t biRGB = 0, biRLE8 = 1, biRLE4 = 2, biBitfields = 3, biAlphaBitfields = 6;

/// Little-endian fields of the file; callers check `has` before they read.
struct Bytes {
    std::span<const std::uint8_t> data;

    [[nodiscard]] bool has(std::uint64_t at, std::uint64_t count) const {
        return at <= data.size() && count <= data.size() - at;
    }
    [[nodiscard]] std::uint32_t u16(std::size_t at) const {
        return std::uint32_t(data[at] | data[at + 1] << 8);
    }
    [[nodiscard]] std::uint32_t u32(std::size_t at) const {
        return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 |
               std::uint32_t(data[at + 2]) << 16 | std::uint32_t(data[at + 3]) << 24;
    }
};

/// One colour channel of a 16- or 32-bit pixel word, widened or narrowed to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t largest = 0; ///< the mask's value range, 2^bits - 1

    /// False for a mask whose bits are not one contiguous run (the format asks for one).
    bool set(std::uint32_t bits) {
        mask = bits;
        if (bits == 0)
            return true;
        shift = std::countr_zero(bits);
        const int width = std::popcount(bits);
        if (std::countr_one(bits >> shift) != width)
            return false;
        largest = (std::uint64_t{1} << width) - 1;
        return true;
    }
    [[nodiscard]] std::uint32_t value(std::uint32_t word) const {
        if (mask == 0)
            return 0;
        const std::uint64_t v = (word & mask) >> shift;
        return std::uint32_t((v * 255 + largest / 2) / largest);
    }
};

struct Header {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = biRGB;
    /// Red, green, blue and alpha for 16- and 32-bit pixels.
    std::array<Channel, 4> channels;
    std::array<std::uint32_t, 256> palette{};
    std::uint32_t paletteSize = 0;
    std::size_t pixelsAt = 0;
};

/// The masks of 16- and 32-bit pixels: given in the file for the bit-field compressions (in the
/// header from V2 on, else right after it), else 5-5-5 and 8-8-8. A header that has an alpha mask
/// (V3 on) gives it for either compression; for a 32-bit file without one the spare byte is read as
/// alpha, and `decodeDirect` takes the picture as opaque when that byte is zero everywhere.
/// `headerMasks` is how many masks the Windows header holds: 0, 3 (V2) or 4.
bool readMasks(const Bytes& b, Header& h, int headerMasks, std::size_t& after) {
    std::array<std::uint32_t, 4> masks{};
    const bool fields = h.compression == biBitfields || h.compression == biAlphaBitfields;
    if (fields && headerMasks >= 3) {
        for (std::size_t i = 0; i < 3; ++i)
            masks[i] = b.u32(fileHeaderSize + 40 + 4 * i);
    } else if (fields) {
        const std::size_t count = h.compression == biAlphaBitfields ? 4 : 3;
        if (!b.has(after, 4 * count))
            return false;
        for (std::size_t i = 0; i < count; ++i)
            masks[i] = b.u32(after + 4 * i);
        after += 4 * count;
    } else if (h.bitCount == 16) {
        masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else {
        masks = {0xFF0000, 0xFF00, 0xFF, 0};
    }
    const std::uint32_t limit = h.bitCount == 16 ? 0xFFFF : 0xFFFFFFFF;
    const std::uint32_t colour = masks[0] | masks[1] | masks[2];
    if (headerMasks == 4)
        masks[3] = b.u32(fileHeaderSize + 52);
    else if (h.bitCount == 32 && h.compression != biAlphaBitfields && (colour & 0xFF000000) == 0)
        masks[3] = 0xFF000000;
    // Writers fill in the header's alpha mask whatever the depth: one outside the pixel means none.
    if ((masks[3] & ~limit) != 0 || (masks[3] & colour) != 0)
        masks[3] = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if ((masks[i] & ~limit) != 0 || !h.channels[i].set(masks[i]))
            return false;
    }
    return true;
}

/// Whether a header is held to the pixel bound: for decoding, or only read to be measured, so that a
/// picture too large to decode is refused as too large rather than as no picture.
enum class Bound { pixels, none };

/// The headers and palette, checked against the data and, by `bound`, the codec's limits; false for
/// anything this reader does not take.
bool readHeader(const Bytes& b, Header& h, Bound bound = Bound::pixels) {
    if (!b.has(0, fileHeaderSize + 4) || b.data[0] != 'B' || b.data[1] != 'M')
        return false;
    const std::uint32_t offset = b.u32(10);
    const std::uint32_t headerSize = b.u32(fileHeaderSize);
    const bool core = headerSize == 12;
    // OS/2 2.x headers may stop anywhere from 16 bytes on; the fields they leave out count as zero.
    const bool os2 =
        headerSize >= 16 && headerSize <= 64 && headerSize != 40 && headerSize != 52 && headerSize != 56;
    if (!core && !os2 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124)
        return false;
    if (!b.has(fileHeaderSize, headerSize))
        return false;
    std::array<std::uint8_t, 40> fields{};
    std::memcpy(fields.data(), b.data.data() + fileHeaderSize, std::min<std::size_t>(headerSize, 40));
    const Bytes f{fields};
    std::int64_t width = 0, height = 0;
    if (core) {
        width = f.u16(4);
        height = f.u16(6);
        h.bitCount = int(f.u16(10));
    } else {
        width = std::int32_t(f.u32(4));
        height = std::int32_t(f.u32(8));
        h.bitCount = int(f.u16(14));
        h.compression = f.u32(16);
    }
    h.topDown = height < 0;
    h.width = width < 0 ? 0 : std::uint64_t(width);
    h.height = std::uint64_t(height < 0 ? -height : height);
    if (h.width < 1 || h.height < 1 ||
        (bound == Bound::pixels && (!withinBound(h.width, h.height) || h.width > INT32_MAX / 4)))
        return false;

    // Which compressions go with which depths; OS/2's 3 and 4 are Huffman and 24-bit RLE.
    const int n = h.bitCount;
    const std::uint32_t c = h.compression;
    const bool fitting =
        (c == biRGB && (n == 1 || n == 2 || n == 4 || n == 8 || n == 16 || n == 24 || n == 32)) ||
        (c == biRLE8 && n == 8) || (c == biRLE4 && n == 4) ||
        (!core && !os2 && (c == biBitfields || c == biAlphaBitfields) && (n == 16 || n == 32));
    if (!fitting)
        return false;

    std::size_t after = fileHeaderSize + headerSize;
    const int headerMasks = core || os2 || headerSize == 40 ? 0 : headerSize == 52 ? 3 : 4;
    if (n >= 16 && !readMasks(b, h, headerMasks, after))
        return false;
    // The pixels start where the file header says; a palette lies between the headers and them.
    if (offset < after || offset > b.data.size())
        return false;
    h.pixelsAt = offset;
    if (n <= 8) {
        const std::size_t entry = core ? 3 : 4;
        const std::uint32_t used = core ? 0 : f.u32(32);
        std::uint64_t count = std::uint64_t{1} << n;
        if (used != 0 && used < count)
            count = used;
        count = std::min<std::uint64_t>(count, (offset - after) / entry);
        h.paletteSize = std::uint32_t(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* p = b.data.data() + after + i * entry;
            h.palette[i] = packARGB(255, p[2], p[1], p[0]);
        }
    }
    return true;
}

/// Uncompressed palette indices, rows padded to four bytes.
bool decodeIndexed(const Bytes& b, const Header& h, std::uint64_t rowBytes, Pixels& pixels) {
    const int n = h.bitCount;
    const std::uint32_t low = (1u << n) - 1;
    for (std::uint64_t y = 0; y < h.height; ++y) {
        const std::uint8_t* in = b.data.data() + h.pixelsAt + y * rowBytes;
        std::uint32_t* out = pixels.row(int(h.topDown ? y : h.height - 1 - y));
        for (std::uint64_t x = 0; x < h.width; ++x) {
            const std::uint64_t bit = x * std::uint64_t(n);
            const std::uint32_t index = (in[bit / 8] >> (8 - n - bit % 8)) & low;
            if (index >= h.paletteSize)
                return false;
            out[x] = h.palette[index];
        }
    }
    return true;
}

/// Uncompressed 16-, 24- and 32-bit pixels as straight argb32.
void decodeDirect(const Bytes& b, const Header& h, std::uint64_t rowBytes, Pixels& pixels) {
    const bool alpha = h.bitCount != 24 && h.channels[3].mask != 0;
    bool anyAlpha = false, allOpaque = true;
    for (std::uint64_t y = 0; y < h.height; ++y) {
        const std::size_t in = std::size_t(h.pixelsAt + y * rowBytes);
        std::uint32_t* out = pixels.row(int(h.topDown ? y : h.height - 1 - y));
        for (std::uint64_t x = 0; x < h.width; ++x) {
            if (h.bitCount == 24) {
                const std::uint8_t* p = b.data.data() + in + 3 * x;
                out[x] = packARGB(255, p[2], p[1], p[0]);
                continue;
            }
            const std::uint32_t word = h.bitCount == 16 ? b.u16(in + 2 * x) : b.u32(in + 4 * x);
            const std::uint32_t a = alpha ? h.channels[3].value(word) : 255;
            anyAlpha = anyAlpha || a != 0;
            allOpaque = allOpaque && a == 255;
            out[x] =
                packARGB(a, h.channels[0].value(word), h.channels[1].value(word), h.channels[2].value(word));
        }
    }
    // Many writers leave the spare byte of 32-bit pixels zero; a picture all clear is not what they meant.
    if (alpha && !anyAlpha) {
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                pixels.row(y)[x] |= 0xFF000000u;
    }
    pixels.opaque = !alpha || !anyAlpha || allOpaque;
}

/// RLE8 and RLE4: runs of one index (two alternating ones for RLE4), literal stretches padded to two
/// bytes, and escapes that end a row, end the picture or skip ahead. Pixels skipped stay clear.
bool decodeRLE(const Bytes& b, const Header& h, ThumbnailCanvas& target, bool& opaque) {
    const bool four = h.compression == biRLE4;
    // Some writers (ImageMagick among them) encode each row with the padding an uncompressed row has,
    // to four bytes; what falls there is dropped. A run beyond that is damage.
    const std::uint64_t rowEnd = four ? (h.width + 7) & ~std::uint64_t{7} : (h.width + 3) & ~std::uint64_t{3};
    std::uint64_t x = 0, y = 0, written = 0;
    std::size_t at = h.pixelsAt;
    const auto put = [&](std::uint32_t index) {
        if (index >= h.paletteSize)
            return false;
        if (x < h.width) {
            target.put(x, h.topDown ? y : h.height - 1 - y, h.palette[index]);
            ++written;
        }
        ++x;
        return true;
    };
    // Rows past the last are not read: a file may stop after its last end of row without an end mark.
    while (y < h.height) {
        if (!b.has(at, 2))
            return false;
        const std::uint32_t count = b.data[at], value = b.data[at + 1];
        at += 2;
        if (count > 0) {
            if (x + count > rowEnd)
                return false;
            for (std::uint32_t i = 0; i < count; ++i) {
                if (!put(four ? (i % 2 == 0 ? value >> 4 : value & 0xF) : value))
                    return false;
            }
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (!b.has(at, 2))
                return false;
            const std::uint32_t right = b.data[at], down = b.data[at + 1];
            at += 2;
            if (x + right > rowEnd || y + down > h.height || (y + down == h.height && x + right > 0))
                return false;
            x += right;
            y += down;
        } else {
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            const std::size_t padded = (bytes + 1) & ~std::size_t{1};
            if (x + value > rowEnd || !b.has(at, padded))
                return false;
            for (std::uint32_t i = 0; i < value; ++i) {
                const std::uint8_t byte = b.data[at + (four ? i / 2 : i)];
                if (!put(four ? (i % 2 == 0 ? byte >> 4 : byte & 0xF) : byte))
                    return false;
            }
            at += padded;
        }
    }
    opaque = written == h.width * h.height;
    return true;
}

} // namespace

bool isBMP(std::span<const std::uint8_t> data) {
    return data.size() >= fileHeaderSize + 4 && data[0] == 'B' && data[1] == 'M';
}

std::optional<Size> measureBMP(std::span<const std::uint8_t> data) {
    Header h;
    if (!readHeader(Bytes{data}, h, Bound::none))
        return std::nullopt;
    return Size{double(h.width), double(h.height)};
}

BitmapPtr decodeBMP(std::span<const std::uint8_t> data, int maxPixels) {
    const Bytes b{data};
    Header h;
    if (!readHeader(b, h))
        return nullptr;
    Pixels pixels;
    if (h.compression == biRLE8 || h.compression == biRLE4) {
        // The runs, ends of row and skips of a few bytes can leave millions of rows clear, so the picture
        // is held at its thumbnail's size: the work follows the pixels the data write, at most 255 for
        // every two bytes.
        ThumbnailCanvas target(int(h.width), int(h.height), fitted(int(h.width), int(h.height), maxPixels));
        bool opaque = false;
        if (!target.ready() || !decodeRLE(b, h, target, opaque))
            return nullptr;
        return target.result(opaque);
    }
    // Every row is there before anything is allocated; the last may lack its padding.
    const std::uint64_t rowBits = h.width * std::uint64_t(h.bitCount);
    const std::uint64_t rowBytes = (rowBits + 31) / 32 * 4;
    if (!b.has(h.pixelsAt, rowBytes * (h.height - 1) + (rowBits + 7) / 8))
        return nullptr;
    if (!allocate(pixels, int(h.width), int(h.height)))
        return nullptr;
    if (h.bitCount <= 8) {
        if (!decodeIndexed(b, h, rowBytes, pixels))
            return nullptr;
        pixels.opaque = true;
    } else {
        decodeDirect(b, h, rowBytes, pixels);
        premultiply(pixels);
    }
    return finish(pixels, maxPixels, 1);
}

} // namespace pelto::ImageCodec::detail
