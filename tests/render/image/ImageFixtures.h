#pragma once

// Image files made in the tests themselves: JPEG (with an optional EXIF orientation), PNG and WebP of
// a colour function of the pixel position.

#include <cstdint>
#include <functional>
#include <vector>

namespace pelto::fixtures {

struct Colour {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};
using Pattern = std::function<Colour(int x, int y)>;

std::vector<std::uint8_t> jpeg(int width, int height, const Pattern& pattern, int quality = 95);
/// A JPEG of CMYK samples as stored (the inverted form: 255 means no ink).
std::vector<std::uint8_t> cmykJpeg(int width, int height, std::uint8_t c, std::uint8_t m, std::uint8_t y,
                                   std::uint8_t k);
/// The JPEG with an EXIF block holding only an Orientation entry, right after its start marker.
std::vector<std::uint8_t> withOrientation(std::vector<std::uint8_t> jpeg, std::uint16_t orientation);
std::vector<std::uint8_t> png(int width, int height, const Pattern& pattern, bool alpha);
std::vector<std::uint8_t> webp(int width, int height, const Pattern& pattern);

} // namespace pelto::fixtures
