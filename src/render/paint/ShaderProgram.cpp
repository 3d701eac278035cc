// The seven shader programs. Each kind is a small struct of the constants it captured and a call
// operator giving the colour at a point; the row filler visits the kind once per band, so the
// per-pixel call is direct and inlined.

#include "render/paint/ShaderNoise.h"
#include "render/paint/ShaderRaster_p.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <variant>

namespace pelto::ShaderRaster {

// The patterns are named (not anonymous) because the program handle holds them.
namespace patterns {

// Float π as the single-precision constant of the patterns (0x40490FDA, just below π).
constexpr float pi = 3.1415925f;
constexpr float twoPi = 2.0f * pi;

float smoothstep(float t) {
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return t * t * (3.0f - 2.0f * t);
}

float clampUnit(float t) {
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// How much of a band of half-width w around c a value d lies in, with a soft edge of width 2w.
float band(float d, float c, float w) {
    const float lo = c - w;
    const float hi = c + w;
    if (lo < hi)
        return smoothstep((d - lo) / (hi - lo));
    return d < lo ? 0.0f : 1.0f;
}

PColor scaled(const PColor& c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a * k};
}

// from + delta × t, component by component.
PColor mixed(const PColor& from, const PColor& delta, float t) {
    return {from.r + delta.r * t, from.g + delta.g * t, from.b + delta.b * t, from.a + delta.a * t};
}

PColor difference(const PColor& to, const PColor& from) {
    return {to.r - from.r, to.g - from.g, to.b - from.b, to.a - from.a};
}

PColor premultiplied(const RGBA& c) {
    return {static_cast<float>(c.r * c.a), static_cast<float>(c.g * c.a), static_cast<float>(c.b * c.a),
            static_cast<float>(c.a)};
}

// What every kind knows of the layer.
struct Common {
    float width = 0;
    float height = 0;
    float cx = 0;
    float cy = 0;
    float minSide = 0;
    float pixel = 0;
    float phase = 0;

    Common(Size size, float pixel, float phase)
        : width(static_cast<float>(size.width)), height(static_cast<float>(size.height)), cx(width / 2.0f),
          cy(height / 2.0f), minSide(std::max(std::min(width, height), 0.001f)), pixel(pixel), phase(phase) {}

    // The centred coordinates: the layer's centre at 0, its shorter side one unit long.
    float u(float x) const { return (x - cx) / minSide; }
    float v(float y) const { return (y - cy) / minSide; }
};

// Readers of parameters already held to their documented ranges, so the conversions to whole numbers
// below stay well inside the integer types.
struct Parameters {
    const ShaderSettings& settings;

    float number(std::string_view key) const { return static_cast<float>(parameterValue(settings, key)); }
    int whole(std::string_view key) const { return static_cast<int>(parameterValue(settings, key)); }
    // The seed's term in the lattice hash: the 32-bit seed times 977, truncated.
    std::uint32_t seedTerm() const {
        return static_cast<std::uint32_t>(static_cast<int>(number("seed") * 977.0f));
    }
    PColor color(std::string_view key) const { return premultiplied(settings.color(key)); }
};

struct Clear {
    PColor operator()(float, float) const { return {}; }
};

struct Dithering {
    Common common;
    PColor color;
    std::vector<float> matrix; // empty: hashed thresholds
    std::uint32_t mask = 0;    // matrix side - 1
    int side = 0;
    float dot = 0;
    float scale = 0;
    int shape = 0;
    float lx = 0;
    float ly = 0;
    float lz = 0.66f;
    float twicePhase = 0;
    float thricePhase = 0;
    float phaseAndAHalf = 0;
    float fbmShiftX = 0;
    float fbmShiftY = 0;
    float sway = 0;

    Dithering(const Parameters& p, const Common& c) : common(c), color(p.color("color")) {
        static constexpr std::array<int, 4> sides{0, 2, 4, 8};
        side = sides[static_cast<std::size_t>(std::clamp(p.whole("type"), 0, 3))];
        if (side > 0) {
            matrix = bayer(side);
            mask = static_cast<std::uint32_t>(side - 1);
        }
        dot = std::max(p.number("size"), 0.5f);
        const float s = p.number("scale");
        scale = s <= 0.01f ? 0.01f : s;
        shape = p.whole("shape");
        const float theta = c.phase * 0.6f + 4.07f;
        lx = 0.75f * std::cos(theta);
        ly = 0.75f * std::sin(theta);
        twicePhase = 2.0f * c.phase;
        thricePhase = 3.0f * c.phase;
        phaseAndAHalf = 1.5f * c.phase;
        fbmShiftX = 0.3f * c.phase;
        fbmShiftY = 0.1f * c.phase;
        sway = 0.25f * std::sin(0.8f * c.phase);
    }

    PColor operator()(float x, float y) const {
        const float bx = std::floor(x / dot);
        const float by = std::floor(y / dot);
        float X = (dot * (bx + 0.5f) - common.cx) / common.minSide;
        float Y = (dot * (by + 0.5f) - common.cy) / common.minSide;
        const float phase = common.phase;
        float r = 0;
        switch (shape) {
        case 0: { // a lit sphere
            X = X / (scale * 0.5f);
            Y = Y / (scale * 0.5f);
            if (X * X + Y * Y >= 1.0f)
                return {};
            r = 0.92f * std::max(lx * X + ly * Y + lz * std::sqrt(1.0f - X * X - Y * Y), 0.0f);
            break;
        }
        case 1: // a wave
            r = 0.5f +
                0.5f * std::sin(twicePhase + (X + 0.25f * std::sin(5.0f * Y / scale + phase)) * 9.0f / scale);
            break;
        case 2: { // ripples
            const float rho = std::sqrt(X * X + Y * Y);
            r = 0.5f + 0.5f * std::cos(30.0f * rho / scale - thricePhase);
            break;
        }
        case 3: { // a swirl
            const float rho = std::sqrt(X * X + Y * Y);
            r = 0.5f + 0.5f * std::sin(18.0f * rho / scale + 3.0f * std::atan2(Y, X) - phaseAndAHalf);
            break;
        }
        case 4: // noise
            r = clampUnit(
                (fbm(3.0f * X / scale + 17.0f + fbmShiftX, 3.0f * Y / scale + 5.0f + fbmShiftY, 4) - 0.5f) *
                    2.2f +
                0.5f);
            break;
        default: // a vertical gradient
            r = clampUnit(0.5f - Y / scale + sway);
            break;
        }
        const float t = side > 0 ? matrix[(latticeWord(by) & mask) * static_cast<std::uint32_t>(side) +
                                          (latticeWord(bx) & mask)]
                                 : unitValue(latticeHash(bx, by, 0), 0);
        return t < r ? color : PColor{};
    }
};

struct MeshGradient {
    struct Point {
        float x = 0;
        float y = 0;
    };

    Common common;
    std::array<Point, 4> points;
    std::array<PColor, 4> colors;
    float boundedWidth = 0;
    float boundedHeight = 0;
    float swirl = 0; // "swirl" × 4
    float tau = 0;
    float tau13 = 0;
    float tau17 = 0;
    float d = 0;
    float halfD = 0;

    MeshGradient(const Parameters& p, const Common& c) : common(c) {
        const std::uint32_t s = p.seedTerm();
        for (std::uint32_t k = 0; k < 4; ++k) {
            const std::uint32_t h = cellHash(k, 0, s);
            const float alpha =
                6.283f * unitValue(h, 0xA7B2131Cu) + c.phase * (0.3f * unitValue(h, 0xF215FBDFu) + 0.35f);
            points[k] = {0.7f * unitValue(h, 0x973FA29Au) + 0.15f + 0.12f * std::cos(alpha),
                         0.7f * unitValue(h, 0x62CD2AD8u) + 0.15f + 0.12f * std::sin(alpha)};
        }
        colors = {p.color("color1"), p.color("color2"), p.color("color3"), p.color("color4")};
        boundedWidth = std::max(c.width, 0.001f);
        boundedHeight = std::max(c.height, 0.001f);
        swirl = p.number("swirl") * 4.0f;
        tau = p.number("seed") * 0.37f + c.phase * 0.4f;
        tau13 = 1.3f * tau;
        tau17 = 1.7f * tau;
        d = p.number("distortion") * 0.12f;
        halfD = 0.5f * d;
    }

    PColor operator()(float x, float y) const {
        const float a = x / boundedWidth - 0.5f;
        const float b = y / boundedHeight - 0.5f;
        const float beta = swirl * std::max(1.0f - 1.6f * std::sqrt(a * a + b * b), 0.0f);
        const float cosBeta = std::cos(beta);
        const float sinBeta = std::sin(beta);
        const float p = a * cosBeta - b * sinBeta + 0.5f;
        const float q = b * cosBeta + a * sinBeta + 0.5f;
        const float pw = p + d * std::sin(tau + 6.3f * q) + halfD * std::sin(tau17 + 11.0f * q + 4.0f * p);
        const float qw = q + d * std::cos(tau13 + 5.7f * p) + halfD * std::cos(tau + 9.0f * p - 3.0f * q);
        PColor sum;
        float weights = 0;
        for (std::size_t k = 0; k < points.size(); ++k) {
            const float dx = pw - points[k].x;
            const float dy = qw - points[k].y;
            const float squared = dx * dx + dy * dy;
            const float w = 1.0f / (squared * squared + 0.0001f);
            weights += w;
            sum.r += w * colors[k].r;
            sum.g += w * colors[k].g;
            sum.b += w * colors[k].b;
            sum.a += w * colors[k].a;
        }
        return {sum.r / weights, sum.g / weights, sum.b / weights, sum.a / weights};
    }
};

struct Noise {
    Common common;
    PColor from;
    PColor delta;
    float frequency = 0;
    int octaves = 1;
    float seedX = 0;
    float seedY = 0;
    float driftX = 0;
    float driftY = 0;
    float contrast = 0; // 5 × "contrast" + 1

    Noise(const Parameters& p, const Common& c)
        : common(c), from(p.color("color1")), delta(difference(p.color("color2"), from)) {
        frequency = 4.0f / std::max(p.number("scale"), 0.01f);
        octaves = std::max(p.whole("detail"), 1);
        const float seed = p.number("seed");
        seedX = 13.1f * seed;
        seedY = 7.7f * seed;
        driftX = 0.3f * c.phase;
        driftY = 0.12f * c.phase;
        contrast = 5.0f * p.number("contrast") + 1.0f;
    }

    PColor operator()(float x, float y) const {
        const float n =
            fbm(common.u(x) * frequency + seedX + driftX, common.v(y) * frequency + seedY + driftY, octaves);
        return mixed(from, delta, smoothstep(contrast * (n - 0.5f) + 0.5f));
    }
};

struct Waves {
    Common common;
    PColor color;
    float c = 0;
    float s = 0;
    float frequency = 0;
    float amplitude = 0; // 0.12 × "amplitude"
    float thickness = 0;
    float halfWidth = 0;
    float wavePhase = 0;
    float drift = 0;

    Waves(const Parameters& p, const Common& common) : common(common), color(p.color("color")) {
        const float angle = p.number("angle") * pi / 180.0f;
        c = std::cos(angle);
        s = std::sin(angle);
        frequency = p.number("frequency");
        amplitude = 0.12f * p.number("amplitude");
        thickness = p.number("thickness");
        halfWidth = std::max(0.5f * p.number("softness"), 1.5f * frequency * common.pixel / common.minSide);
        wavePhase = 1.5f * common.phase;
        drift = 0.25f * common.phase;
    }

    PColor operator()(float x, float y) const {
        const float u = common.u(x);
        const float v = common.v(y);
        const float wave = std::sin(wavePhase + (u * c + v * s) * twoPi * 1.5f);
        const float position = drift + frequency * (v * c - u * s + amplitude * wave);
        const float d = std::abs(position - std::floor(position) - 0.5f);
        return scaled(color, band(2.0f * d, thickness, halfWidth));
    }
};

struct Voronoi {
    struct Site {
        float x = 0;
        float y = 0;
    };

    Common common;
    PColor from;
    PColor delta;
    PColor edgeColor;
    float cells = 0;
    float jitter = 0;
    float edge = 0;
    float halfWidth = 0; // 0.125 × "edge"
    float blur = 0;      // a pixel in cell units
    std::uint32_t seed = 0;

    Voronoi(const Parameters& p, const Common& c)
        : common(c), from(p.color("color1")), delta(difference(p.color("color2"), from)),
          edgeColor(p.color("edgeColor")) {
        cells = p.number("cells");
        jitter = p.number("jitter");
        edge = p.number("edge");
        halfWidth = 0.125f * edge;
        blur = c.pixel / c.minSide * cells;
        seed = p.seedTerm();
    }

    Site site(float i, float j) const {
        const float ex = unitValue(latticeHash(i, j, seed), 0) - 0.5f;
        const float ey = unitValue(latticeHash(i + 31.7f, j - 11.3f, seed), 0) - 0.5f;
        const float speed = unitValue(latticeHash(i - 3.1f, j + 8.7f, seed), 0) + 0.5f;
        const float theta = 6.283f * ex + common.phase * speed;
        return {i + 0.5f + jitter * (0.6f * ex + 0.2f * std::cos(theta)),
                j + 0.5f + jitter * (0.6f * ey + 0.2f * std::sin(theta))};
    }

    // The 5 × 5 cells around one cell and their sites. Neighbouring pixels mostly share their cell,
    // so a row of pixels keeps one window and refills it only when the cell changes.
    struct Scratch {
        float fx = std::numeric_limits<float>::quiet_NaN();
        float fy = std::numeric_limits<float>::quiet_NaN();
        std::array<float, 25> columns;
        std::array<float, 25> rows;
        std::array<Site, 25> sites;
    };

    PColor operator()(float x, float y) const {
        Scratch scratch;
        return (*this)(x, y, scratch);
    }

    PColor operator()(float x, float y, Scratch& window) const {
        const float px = x / common.minSide * cells;
        const float py = y / common.minSide * cells;
        const float fx = std::floor(px);
        const float fy = std::floor(py);
        if (!(fx == window.fx && fy == window.fy)) {
            std::size_t n = 0;
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx, ++n) {
                    window.columns[n] = fx + static_cast<float>(dx);
                    window.rows[n] = fy + static_cast<float>(dy);
                    window.sites[n] = site(window.columns[n], window.rows[n]);
                }
            }
            window.fx = fx;
            window.fy = fy;
        }
        const auto& sites = window.sites;
        std::size_t nearest = 0;
        float best = std::numeric_limits<float>::infinity();
        for (std::size_t n = 0; n < sites.size(); ++n) {
            const float ox = sites[n].x - px;
            const float oy = sites[n].y - py;
            const float squared = ox * ox + oy * oy;
            if (squared < best) {
                best = squared;
                nearest = n;
            }
        }
        const float t =
            unitValue(latticeHash(window.columns[nearest] + 5.3f, window.rows[nearest] + 2.9f, seed), 0);
        const PColor cell = mixed(from, delta, t);
        if (!(edge > 0.0f))
            return cell;

        // The distance to the nearest bisector between the winning site and another.
        const Site m = sites[nearest];
        float e = std::numeric_limits<float>::infinity();
        for (std::size_t k = 0; k < sites.size(); ++k) {
            if (k == nearest)
                continue;
            const float ax = sites[k].x - m.x;
            const float ay = sites[k].y - m.y;
            const float length = std::sqrt(ax * ax + ay * ay);
            if (length > 0.00001f)
                e = std::min(e,
                             (ax * ((m.x + sites[k].x) / 2.0f - px) + ay * ((m.y + sites[k].y) / 2.0f - py)) /
                                 length);
        }
        const float lo = halfWidth - blur;
        const float hi = halfWidth + blur;
        const float k = lo < hi ? smoothstep((e - lo) / (hi - lo)) : (e < lo ? 0.0f : 1.0f);
        return mixed(cell, difference(edgeColor, cell), 1.0f - k);
    }
};

struct Spiral {
    Common common;
    PColor color;
    float arms = 0;
    float twist = 0;
    float thickness = 0;
    float softness = 0; // 0.5 × "softness"
    float pixelScale = 0;
    float drift = 0;

    Spiral(const Parameters& p, const Common& c) : common(c), color(p.color("color")) {
        arms = static_cast<float>(p.whole("arms"));
        twist = p.number("twist");
        thickness = p.number("thickness");
        softness = 0.5f * p.number("softness");
        pixelScale = 1.5f * (c.pixel / c.minSide);
        drift = 0.5f * c.phase;
    }

    PColor operator()(float x, float y) const {
        const float u = common.u(x);
        const float v = common.v(y);
        const float rho = std::sqrt(u * u + v * v);
        const float phi = std::atan2(v, u);
        const float w0 = pixelScale * (twist + arms / std::max(twoPi * rho, 0.001f));
        const float w = std::max(std::min(w0, 0.5f), softness);
        const float position = twist * rho + arms * phi / 6.283185f - drift;
        const float d = std::abs(position - std::floor(position) - 0.5f);
        return scaled(color, band(2.0f * d, thickness, w));
    }
};

struct Metaballs {
    struct Blob {
        float x = 0;
        float y = 0;
        float squaredRadius = 0;
    };

    Common common;
    PColor color;
    std::vector<Blob> blobs;
    float halfWidth = 0;

    Metaballs(const Parameters& p, const Common& c) : common(c), color(p.color("color")) {
        const float r0 = c.minSide * p.number("size") * 0.25f;
        const std::uint32_t s = p.seedTerm();
        const int count = std::max(p.whole("count"), 1);
        blobs.reserve(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) {
            const std::uint32_t h = cellHash(static_cast<std::uint32_t>(k), 0, s);
            const float alpha = 6.283f * unitValue(h, 0xA6620117u);
            const float mu = c.phase * (0.4f * unitValue(h, 0x22616A59u) + 0.3f);
            const float radius = r0 * (0.9f * unitValue(h, 0xD919ACF3u) + 0.55f);
            blobs.push_back(
                {c.width * (0.76f * unitValue(h, 0x72487852u) + 0.12f + 0.1f * std::sin(alpha + mu)),
                 c.height * (0.76f * unitValue(h, 0xE42BF7BEu) + 0.12f + 0.1f * std::cos(alpha + 1.3f * mu)),
                 radius * radius});
        }
        halfWidth = std::max(2.0f * c.pixel / std::max(r0, 0.001f), 0.5f * p.number("softness"));
    }

    PColor operator()(float x, float y) const {
        float field = 0;
        for (const Blob& blob : blobs) {
            const float dx = x - blob.x;
            const float dy = y - blob.y;
            field += blob.squaredRadius / (dx * dx + dy * dy + 0.001f);
        }
        return scaled(color, band(field, 1.0f, halfWidth));
    }
};

// A kind may keep per-row working state between neighbouring pixels (`Kind::Scratch`); it never
// changes the colours, only how often the same constants are worked out.
template <class Kind> struct Sampler {
    const Kind& kind;
    PColor operator()(float x, float y) { return kind(x, y); }
};

template <class Kind>
requires requires {
    typename Kind::Scratch;
}
struct Sampler<Kind> {
    const Kind& kind;
    typename Kind::Scratch scratch{};
    PColor operator()(float x, float y) { return kind(x, y, scratch); }
};

template <class Kind>
void fillWith(const Kind& kind, Bitmap& bitmap, int firstRow, int endRow, const SampleGrid& grid,
              Sampling sampling) {
    const int width = bitmap.width();
    const double qx = grid.stepX / 4;
    const double qy = grid.stepY / 4;
    Sampler<Kind> sample{kind};
    for (int i = firstRow; i < endRow; ++i) {
        std::uint32_t* row = bitmap.row32(i);
        const double y = grid.minY + (i + 0.5) * grid.stepY;
        for (int j = 0; j < width; ++j) {
            const double x = grid.minX + (j + 0.5) * grid.stepX;
            if (sampling == Sampling::centre) {
                row[j] = pack(sample(static_cast<float>(x), static_cast<float>(y)));
                continue;
            }
            const float left = static_cast<float>(x - qx);
            const float right = static_cast<float>(x + qx);
            const float top = static_cast<float>(y - qy);
            const float bottom = static_cast<float>(y + qy);
            const PColor c1 = sample(left, top);
            const PColor c2 = sample(right, top);
            const PColor c3 = sample(left, bottom);
            const PColor c4 = sample(right, bottom);
            row[j] = pack({(c1.r + c2.r + c3.r + c4.r) * 0.25f, (c1.g + c2.g + c3.g + c4.g) * 0.25f,
                           (c1.b + c2.b + c3.b + c4.b) * 0.25f, (c1.a + c2.a + c3.a + c4.a) * 0.25f});
        }
    }
}

} // namespace patterns

using namespace patterns;

struct Program::Impl {
    std::variant<Clear, Dithering, MeshGradient, Noise, Waves, Voronoi, Spiral, Metaballs> kind;
};

double parameterValue(const ShaderSettings& settings, std::string_view key) {
    const double stored = settings.value(key);
    const ShaderParameter* p = parameter(settings.kind, key);
    if (!p)
        return std::isnan(stored) ? 0 : stored;
    return p->clamp(std::isnan(stored) ? p->defaultValue : stored);
}

Program program(const ShaderSettings& settings, Size size, float pixel, float phase) {
    const Parameters p{settings};
    const Common c(size, pixel, phase);
    auto impl = std::make_shared<Program::Impl>();
    switch (settings.kind) {
    case ShaderKind::dithering:
        impl->kind.emplace<Dithering>(p, c);
        break;
    case ShaderKind::meshGradient:
        impl->kind.emplace<MeshGradient>(p, c);
        break;
    case ShaderKind::noise:
        impl->kind.emplace<Noise>(p, c);
        break;
    case ShaderKind::waves:
        impl->kind.emplace<Waves>(p, c);
        break;
    case ShaderKind::voronoi:
        impl->kind.emplace<Voronoi>(p, c);
        break;
    case ShaderKind::spiral:
        impl->kind.emplace<Spiral>(p, c);
        break;
    case ShaderKind::metaballs:
        impl->kind.emplace<Metaballs>(p, c);
        break;
    }
    return Program(std::move(impl));
}

PColor Program::operator()(float x, float y) const {
    return std::visit([&](const auto& kind) { return kind(x, y); }, impl_->kind);
}

void fillRows(const Program& program, Bitmap& bitmap, int firstRow, int endRow, const SampleGrid& grid,
              Sampling sampling) {
    std::visit([&](const auto& kind) { fillWith(kind, bitmap, firstRow, endRow, grid, sampling); },
               program.impl().kind);
}

} // namespace pelto::ShaderRaster
