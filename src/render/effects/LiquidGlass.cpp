#include "render/effects/LiquidGlass.h"

#include "render/image/Blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace pelto::LiquidGlass {

namespace {

constexpr int maxSide = 16384;

// The mask as a padded a8 bitmap blurred with `sigma` (pixels outside counting as 0), or sharp when
// the blur is too small to change anything. Nothing when memory runs out.
std::shared_ptr<Bitmap> field(std::span<const std::uint8_t> mask, int width, int height, double sigma) {
    std::shared_ptr<Bitmap> f = Bitmap::create(width, height, PixelFormat::a8);
    if (!f)
        return nullptr;
    for (int y = 0; y < height; ++y)
        std::memcpy(f->data() + static_cast<std::ptrdiff_t>(y) * f->stride(),
                    mask.data() + static_cast<std::ptrdiff_t>(y) * width, static_cast<std::size_t>(width));
    Blur::apply(f->buffer(), sigma, Blur::Edges::transparent);
    return f;
}

// Reads one channel (0 red, 1 green, 2 blue) of premultiplied argb32 pixels in 0...1, sampled
// bilinearly at a position already clamped to the image.
class Sampler {
public:
    explicit Sampler(const Bitmap& image) : image_(image) {}

    [[nodiscard]] double channel(double x, double y, int which) const {
        const int shift = 16 - 8 * which;
        const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
        const int x1 = std::min(x0 + 1, image_.width() - 1), y1 = std::min(y0 + 1, image_.height() - 1);
        const double fx = x - x0, fy = y - y0;
        auto at = [&](int px, int py) { return static_cast<double>(image_.pixel(px, py) >> shift & 0xFF); };
        const double top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
        const double bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
        return (top + (bottom - top) * fy) / 255;
    }

private:
    const Bitmap& image_;
};

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// Settings read from a document are not checked anywhere else: a value that is not a number, or a
// fraction out of its range, would reach the pixel arithmetic and the conversions to integers.
Params sanitized(Params p) {
    auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    auto unit = [&](double v) { return clamp01(finite(v)); };
    p.depth = finite(p.depth);
    p.refraction = unit(p.refraction);
    p.dispersion = unit(p.dispersion);
    p.angle = finite(p.angle);
    p.intensity = unit(p.intensity);
    p.tint = {unit(p.tint.r), unit(p.tint.g), unit(p.tint.b), unit(p.tint.a)};
    p.rimWidth = finite(p.rimWidth);
    return p;
}

} // namespace

BitmapPtr render(const Bitmap& backdrop, const Bitmap& frosted, std::span<const std::uint8_t> mask, int width,
                 int height, const Params& settings) {
    const Params params = sanitized(settings);
    if (width < 3 || height < 3 || width > maxSide || height > maxSide)
        return nullptr;
    if (mask.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return nullptr;
    for (const Bitmap* b : {&backdrop, &frosted})
        if (b->format() != PixelFormat::argb32 || b->width() != width || b->height() != height || !b->data())
            return nullptr;
    std::shared_ptr<Bitmap> out = Bitmap::create(width, height);
    if (!out)
        return nullptr;

    // The height field rises from 0 outside the shape to 255 about `depth` pixels inside its edge;
    // its slope gives the edge's normal and its height how close to the rim a pixel lies.
    const double d = std::max(params.depth, 1.0);
    const std::shared_ptr<Bitmap> heightField = field(mask, width, height, d / 2.5);
    // The rim field is the same, over `rimWidth`: it places the thin highlight along the edge.
    const std::shared_ptr<Bitmap> rimField =
        field(mask, width, height, params.rimWidth > 1 ? params.rimWidth / 2 : 0);
    if (!heightField || !rimField)
        return nullptr;

    const double theta = params.angle * std::numbers::pi / 180;
    const double cosT = std::cos(theta), sinT = std::sin(theta);
    const bool regular = params.style == GlassStyle::regular;
    const double keep = regular ? 1 : 0.88, lift = regular ? 0.05 : 0, saturation = regular ? 1.25 : 1.15;
    const double a = params.tint.a;
    // The tint laid over the glass: premultiplied, so `tintOver[i] + (1 - a) * glass` is a plain
    // source-over of the tint.
    const double tintOver[3] = {params.tint.r * a, params.tint.g * a, params.tint.b * a};
    const double intensity = params.intensity;
    const double strength = d * params.refraction;
    const double redFactor = 1 + 0.6 * params.dispersion, blueFactor = 1 - 0.6 * params.dispersion;
    const Sampler sharp(backdrop), frost(frosted);

    auto heightAt = [&](int x, int y) {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return static_cast<double>(
            heightField->data()[static_cast<std::ptrdiff_t>(y) * heightField->stride() + x]);
    };

    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = out->row32(y);
        const std::uint8_t* coverage = mask.data() + static_cast<std::ptrdiff_t>(y) * width;
        const std::uint8_t* rim = rimField->data() + static_cast<std::ptrdiff_t>(y) * rimField->stride();
        for (int x = 0; x < width; ++x) {
            const int c = coverage[x];
            if (c == 0) {
                row[x] = 0;
                continue;
            }
            const double t = clamp01(2 * (1 - heightAt(x, y) / 255));
            double nx = (heightAt(x - 1, y) - heightAt(x + 1, y)) / 255;
            double ny = (heightAt(x, y - 1) - heightAt(x, y + 1)) / 255;
            const double length = std::sqrt(nx * nx + ny * ny);
            if (length > 0.0001) {
                nx /= length;
                ny /= length;
            } else {
                nx = ny = 0;
            }

            const double displacement = strength * std::pow(t, 1.5);
            auto sampleX = [&](double factor) {
                return std::clamp(x - factor * displacement * nx, 0.0, width - 1.0);
            };
            auto sampleY = [&](double factor) {
                return std::clamp(y - factor * displacement * ny, 0.0, height - 1.0);
            };
            const double gx = sampleX(1), gy = sampleY(1);
            const double t2 = t * t;
            double v[3] = {
                sharp.channel(sampleX(redFactor), sampleY(redFactor), 0),
                sharp.channel(gx, gy, 1),
                sharp.channel(sampleX(blueFactor), sampleY(blueFactor), 2),
            };
            for (int i = 0; i < 3; ++i) {
                const double f = frost.channel(gx, gy, i);
                v[i] = f + (v[i] - f) * t2;
            }
            const double luma = 0.299 * v[0] + 0.587 * v[1] + 0.114 * v[2];
            for (double& channel : v)
                channel = clamp01(luma + saturation * (channel - luma));

            const double rho = std::pow(clamp01(2 * (1 - rim[x] / 255.0)), 1.5);
            const double light = nx * cosT + ny * sinT;
            const double q = light < 0 ? -0.25 * light : 0;
            const double r = light <= 0 ? 0.45 : 0.45 + 0.55 * light;
            const double facing = std::max(light, 0.0);
            const double highlight =
                std::min(1.0, 0.35 * intensity * t2 * facing * facing + rho * intensity * (q + r));
            const double shade = 1 - 0.14 * intensity * t2 * std::pow(std::max(-light, 0.0), 1.5);

            std::uint32_t bytes[3];
            for (int i = 0; i < 3; ++i) {
                const double base = tintOver[i] + (1 - a) * (keep * v[i] + lift * (1 - v[i]));
                const double value = 255 * (c / 255.0) * shade * (base + (1 - base) * highlight);
                bytes[i] = static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0, 255.0)));
            }
            row[x] = packARGB(static_cast<std::uint32_t>(c), bytes[0], bytes[1], bytes[2]);
        }
    }
    return out;
}

} // namespace pelto::LiquidGlass
