#include "render/image/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace pelto {

namespace {

// The source indices and weights (summing to 1) that make up each output index along one axis.
struct Taps {
    std::vector<int> first;     // first source index of output i
    std::vector<int> count;     // number of source indices of output i
    std::vector<float> weights; // concatenated, in order
    std::vector<int> offset;    // where output i's weights start
};

Taps taps(int source, int output) {
    Taps result;
    const double scale = double(source) / double(output);
    for (int i = 0; i < output; ++i) {
        const double from = i * scale, to = (i + 1) * scale;
        const int first = static_cast<int>(std::floor(from));
        const int last = std::min(static_cast<int>(std::ceil(to)), source) - 1;
        result.first.push_back(first);
        result.count.push_back(last - first + 1);
        result.offset.push_back(static_cast<int>(result.weights.size()));
        for (int s = first; s <= last; ++s) {
            const double covered = std::min(to, double(s + 1)) - std::max(from, double(s));
            result.weights.push_back(static_cast<float>(covered / scale));
        }
    }
    return result;
}

} // namespace

std::shared_ptr<Bitmap> shrunk(const std::uint8_t* data, int width, int height, int stride, int outWidth,
                               int outHeight, bool opaque) {
    if (!data || width < 1 || height < 1 || outWidth < 1 || outHeight < 1 || outWidth > width ||
        outHeight > height)
        return nullptr;
    auto result = Bitmap::create(outWidth, outHeight, PixelFormat::argb32, opaque);
    if (!result)
        return nullptr;
    if (outWidth == width && outHeight == height) {
        for (int y = 0; y < height; ++y)
            std::memcpy(result->row32(y), data + std::ptrdiff_t(y) * stride, std::size_t(width) * 4);
        return result;
    }
    const Taps across = taps(width, outWidth), down = taps(height, outHeight);
    std::vector<float> sum(std::size_t(outWidth) * 4);
    for (int y = 0; y < outHeight; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (int k = 0; k < down.count[y]; ++k) {
            const float wy = down.weights[std::size_t(down.offset[y] + k)];
            const auto* source =
                reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(down.first[y] + k) * stride);
            for (int x = 0; x < outWidth; ++x) {
                float channels[4] = {};
                for (int j = 0; j < across.count[x]; ++j) {
                    const float wx = across.weights[std::size_t(across.offset[x] + j)];
                    const std::uint32_t p = source[across.first[x] + j];
                    for (int c = 0; c < 4; ++c)
                        channels[c] += wx * float((p >> (8 * c)) & 0xFF);
                }
                for (int c = 0; c < 4; ++c)
                    sum[std::size_t(x) * 4 + c] += wy * channels[c];
            }
        }
        std::uint32_t* out = result->row32(y);
        for (int x = 0; x < outWidth; ++x) {
            std::uint32_t bytes[4];
            for (int c = 0; c < 4; ++c)
                bytes[c] = static_cast<std::uint32_t>(
                    std::clamp(std::lround(sum[std::size_t(x) * 4 + c]), 0L, 255L));
            // Rounding must not leave a colour above its alpha.
            for (int c = 0; c < 3; ++c)
                bytes[c] = std::min(bytes[c], bytes[3]);
            out[x] = packARGB(bytes[3], bytes[2], bytes[1], bytes[0]);
        }
    }
    return result;
}

} // namespace pelto
