#include "render/image/Blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace pelto::Blur {

namespace {

// floor((sum + area / 2) / area) without a hardware division per channel: a double reciprocal
// gives the quotient to within one, and one integer check on each side makes it exact.
class RoundingDivider {
public:
    explicit RoundingDivider(std::uint64_t area)
        : area_(area), half_(area / 2), reciprocal_(1.0 / double(area)) {}

    [[nodiscard]] std::uint8_t operator()(std::uint64_t sum) const noexcept {
        const std::uint64_t n = sum + half_;
        auto q = static_cast<std::uint64_t>(double(n) * reciprocal_);
        if (q * area_ > n)
            --q;
        else if ((q + 1) * area_ <= n)
            ++q;
        return static_cast<std::uint8_t>(std::min<std::uint64_t>(q, 255));
    }

private:
    std::uint64_t area_;
    std::uint64_t half_;
    double reciprocal_;
};

// One box convolution of `src` into `dst` (same geometry), `Channels` bytes per pixel, each filtered
// on its own. Vertical window sums are kept per column and slid down one row at a time; each output
// row is then a horizontal sliding sum over them. Extra memory is one row of sums.
template <int Channels>
void boxPass(const std::uint8_t* src, std::uint8_t* dst, int width, int height, int stride, int kernel,
             Edges edges, std::vector<std::uint32_t>& columns, std::vector<std::uint32_t>& padded) {
    const int r = kernel / 2;
    const bool extend = edges == Edges::extend;
    const std::size_t rowValues = static_cast<std::size_t>(width) * Channels;
    columns.assign(rowValues, 0);
    const RoundingDivider divide(std::uint64_t(kernel) * std::uint64_t(kernel));

    auto rowAt = [&](int y) { return src + static_cast<std::ptrdiff_t>(y) * stride; };
    auto addRow = [&](int y, std::uint32_t times, bool subtract) {
        const std::uint8_t* row = rowAt(y);
        if (subtract)
            for (std::size_t i = 0; i < rowValues; ++i)
                columns[i] -= row[i] * times;
        else
            for (std::size_t i = 0; i < rowValues; ++i)
                columns[i] += row[i] * times;
    };

    // The window of output row 0 covers rows -r...r.
    const int lastInside = std::min(r, height - 1);
    for (int y = 0; y <= lastInside; ++y)
        addRow(y, 1, false);
    if (extend) {
        addRow(0, static_cast<std::uint32_t>(r), false);
        if (r > height - 1)
            addRow(height - 1, static_cast<std::uint32_t>(r - (height - 1)), false);
    }

    // Each row's column sums are laid into a padded row holding what lies r + 1 columns beyond each
    // edge, so the horizontal slide needs no edge tests.
    const std::size_t pad = static_cast<std::size_t>(r) + 1;
    padded.assign((static_cast<std::size_t>(width) + 2 * pad) * Channels, 0);
    for (int y = 0; y < height; ++y) {
        std::copy(columns.begin(), columns.end(),
                  padded.begin() + static_cast<std::ptrdiff_t>(pad * Channels));
        if (extend)
            for (std::size_t i = 0; i < pad; ++i)
                for (int c = 0; c < Channels; ++c) {
                    padded[i * Channels + c] = columns[c];
                    padded[(pad + std::size_t(width) + i) * Channels + c] =
                        columns[(std::size_t(width) - 1) * Channels + c];
                }
        std::uint64_t sums[Channels] = {};
        for (std::size_t i = 1; i <= 2 * pad - 1; ++i) // columns -r ... r
            for (int c = 0; c < Channels; ++c)
                sums[c] += padded[i * Channels + c];
        std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(y) * stride;
        const std::uint32_t* leavingColumn = padded.data() + Channels;            // column x - r
        const std::uint32_t* enteringColumn = padded.data() + 2 * pad * Channels; // column x + r + 1
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < Channels; ++c) {
                out[c] = divide(sums[c]);
                sums[c] += enteringColumn[c];
                sums[c] -= leavingColumn[c];
            }
            out += Channels;
            leavingColumn += Channels;
            enteringColumn += Channels;
        }
        if (y + 1 == height)
            break;
        const int leaving = y - r, entering = y + r + 1;
        if (leaving >= 0)
            addRow(leaving, 1, true);
        else if (extend)
            addRow(0, 1, true);
        if (entering < height)
            addRow(entering, 1, false);
        else if (extend)
            addRow(height - 1, 1, false);
    }
}

void pass(const std::uint8_t* src, std::uint8_t* dst, const PixelBuffer& geometry, int kernel, Edges edges,
          std::vector<std::uint32_t>& columns, std::vector<std::uint32_t>& padded) {
    if (geometry.format == PixelFormat::argb32)
        boxPass<4>(src, dst, geometry.width, geometry.height, geometry.stride, kernel, edges, columns,
                   padded);
    else
        boxPass<1>(src, dst, geometry.width, geometry.height, geometry.stride, kernel, edges, columns,
                   padded);
}

constexpr std::uint32_t div255(std::uint32_t x) noexcept {
    return (x + 128 + ((x + 128) >> 8)) >> 8;
}

// Source-over of `top` onto `bottom` through a coverage of `cover` / 255.
std::uint32_t overWithCoverage(std::uint32_t top, std::uint32_t bottom, std::uint32_t cover) noexcept {
    std::uint32_t scaled[4], result = 0;
    for (int shift = 0, i = 0; shift < 32; shift += 8, ++i)
        scaled[i] = div255(((top >> shift) & 0xFF) * cover);
    const std::uint32_t keep = 255 - scaled[3];
    for (int shift = 0, i = 0; shift < 32; shift += 8, ++i) {
        const std::uint32_t value =
            std::min<std::uint32_t>(scaled[i] + div255(((bottom >> shift) & 0xFF) * keep), 255);
        result |= value << shift;
    }
    return result;
}

} // namespace

int kernelSize(double sigma) noexcept {
    if (!(sigma > 0.3))
        return 0;
    const double box = std::round(std::sqrt(sigma * sigma * 4 + 1));
    if (box < 2)
        return 0;
    if (!(box < maxKernel))
        return maxKernel;
    return static_cast<int>(box) | 1;
}

void apply(PixelBuffer pixels, double sigma, Edges edges) {
    const int kernel = kernelSize(sigma);
    if (kernel == 0 || !pixels.data || pixels.width < 1 || pixels.height < 1)
        return;
    const std::size_t bytes =
        static_cast<std::size_t>(pixels.stride) * static_cast<std::size_t>(pixels.height);
    std::unique_ptr<std::uint8_t[]> scratch(new (std::nothrow) std::uint8_t[bytes]);
    if (!scratch)
        return;
    std::vector<std::uint32_t> columns, padded;
    // Three passes ping-pong between the pixels and the scratch; the last result is copied back.
    pass(pixels.data, scratch.get(), pixels, kernel, edges, columns, padded);
    pass(scratch.get(), pixels.data, pixels, kernel, edges, columns, padded);
    pass(pixels.data, scratch.get(), pixels, kernel, edges, columns, padded);
    std::memcpy(pixels.data, scratch.get(), bytes);
}

BitmapPtr progressive(const Bitmap& image, Point from, Point to, double startSigma, double endSigma,
                      Edges edges) {
    constexpr int maxSide = 16384;
    const int width = image.width(), height = image.height();
    if (image.format() != PixelFormat::argb32 || width < 1 || height < 1 || width > maxSide ||
        height > maxSide)
        return nullptr;

    std::shared_ptr<Bitmap> copies[5];
    for (int i = 0; i < 5; ++i) {
        copies[i] = Bitmap::create(width, height);
        if (!copies[i])
            return nullptr;
        for (int y = 0; y < height; ++y)
            std::memcpy(copies[i]->row32(y), image.row32(y), static_cast<std::size_t>(width) * 4);
        apply(copies[i]->buffer(), startSigma + (endSigma - startSigma) * i * 0.25, edges);
    }

    // The output starts as the least blurred copy; each ramp lays the next copy over it through a
    // coverage that runs from 0 at the ramp's start to 1 at its end, held outside.
    std::shared_ptr<Bitmap> output = copies[0];
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double length2 = (dx * dx + dy * dy) / 16; // squared length of one quarter
    const bool pointLike = !(length2 > 0);
    for (int j = 0; j < 4; ++j) {
        const double ax = from.x + dx * j / 4, ay = from.y + dy * j / 4;
        for (int y = 0; y < height; ++y) {
            std::uint32_t* out = output->row32(y);
            const std::uint32_t* top = copies[j + 1]->row32(y);
            for (int x = 0; x < width; ++x) {
                std::uint32_t cover = 255;
                if (!pointLike) {
                    const double t = ((x + 0.5 - ax) * dx / 4 + (y + 0.5 - ay) * dy / 4) / length2;
                    cover = static_cast<std::uint32_t>(std::lround(std::clamp(t, 0.0, 1.0) * 255));
                }
                if (cover != 0)
                    out[x] = overWithCoverage(top[x], out[x], cover);
            }
        }
    }
    return output;
}

} // namespace pelto::Blur
