#pragma once

// The records that pass from the CPU to the raster and blur kernels, byte for byte. Every backend's
// kernel reads these layouts (the GLSL source declares the same structs as std430 buffers), so the
// offsets below are fixed and checked at compile time. All numbers are little-endian.
//
// Spaces: page space holds the flattened edges; device space is the target's pixels, x right, y
// down, pixel (x, y) covering [x, x+1) × [y, y+1) and sampled at its centre. The view maps page to
// device with a scale and a translation only. Tiles are 16 × 16 pixels, tile (tx, ty) has index
// ty × tilesX + tx; a strip is 4 pixel rows. Command and stop colours are straight; the background,
// the atlases and the kernel's working pixels are premultiplied.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace pelto::GPU {

/// Tile side in pixels.
inline constexpr int tileSize = 16;
/// Pixel rows of one band strip.
inline constexpr int stripRows = 4;
/// Image slots of one raster pass.
inline constexpr int maxImages = 64;

struct Float4 {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;

    bool operator==(const Float4&) const = default;
};

/// One flattened edge, directed from (x0, y0) to (x1, y1) in page space. It counts +1 in the winding
/// sum where it runs downwards (y0 < y1), −1 upwards, and nothing when horizontal.
struct Edge {
    float x0 = 0;
    float y0 = 0;
    float x1 = 0;
    float y1 = 0;

    bool operator==(const Edge&) const = default;
};

/// Command kinds (kind 1 is never written; the kernel treats it as a fill).
enum class CmdKind : std::uint32_t {
    fill = 0,
    pushClip = 2,
    popClip = 3,
    shadow = 4,
    pushLayer = 5,
    popLayer = 6,
    pushMask = 7,
    endMask = 8,
    effect = 9,
};

/// Bits of `GPUCmd::flags`.
namespace CmdFlag {
/// Even-odd fill rule (fills only).
inline constexpr std::uint32_t evenOdd = 1u << 0;
/// Inverted clip: coverage 1 − c.
inline constexpr std::uint32_t invert = 1u << 1;
/// Luminance mask (push mask).
inline constexpr std::uint32_t luminance = 1u << 4;
/// Repeat the image instead of clamping to transparent.
inline constexpr std::uint32_t tiled = 1u << 5;
/// Coverage is 1 in every pixel the command reaches; no edges are read.
inline constexpr std::uint32_t fullTile = 1u << 6;
/// `segStart` and `segCount` address the band table.
inline constexpr std::uint32_t banded = 1u << 7;
/// Blend mode in bits 8–15.
inline constexpr std::uint32_t blendShift = 8;
/// Effect composite mode in bits 24–27.
inline constexpr std::uint32_t effectShift = 24;

[[nodiscard]] constexpr std::uint32_t blendMode(std::uint32_t flags) {
    return (flags >> blendShift) & 255u;
}
[[nodiscard]] constexpr std::uint32_t effectMode(std::uint32_t flags) {
    return (flags >> effectShift) & 15u;
}
} // namespace CmdFlag

/// `GPUCmd::paint` codes.
namespace PaintCode {
inline constexpr std::uint32_t solid = 0;
inline constexpr std::uint32_t linear = 1;
inline constexpr std::uint32_t radial = 2;
inline constexpr std::uint32_t angular = 3;
inline constexpr std::uint32_t diamond = 4;
inline constexpr std::uint32_t image = 5;
inline constexpr std::uint32_t glass = 6;
} // namespace PaintCode

/// Effect composite modes (flags bits 24–27 of an effect command).
namespace EffectMode {
inline constexpr std::uint32_t layerBlur = 0;
inline constexpr std::uint32_t dropShadow = 1;
inline constexpr std::uint32_t innerShadow = 2;
inline constexpr std::uint32_t backgroundBlur = 3;
inline constexpr std::uint32_t glass = 4;
} // namespace EffectMode

/// Atlas selectors of effect commands (in `stopStart` and `stopCount`).
namespace Atlas {
inline constexpr std::uint32_t content = 0;
inline constexpr std::uint32_t blurred = 1;
inline constexpr std::uint32_t backdrop = 2;
} // namespace Atlas

/// One drawing step of the raster kernel, 80 bytes. What each field holds depends on the kind:
/// - fill: `segStart`/`segCount` the edge range in the segment buffer (or band addressing with
///   `CmdFlag::banded`); `paint` 0–5; gradients: `stopStart`/`stopCount` the stop range; images:
///   `stopStart` the image slot; `alpha` the item's extra opacity (times the image opacity); `c0`
///   the solid colour; `m0` (a, b, c, d) and `m1` (tx, ty) the device→paint matrix.
/// - push clip: edges as a fill, `alpha` 1.
/// - shadow: `c0` the colour, `m0` the rectangle (x0, y0, x1, y1) in device pixels, `m1` (corner
///   radius, sigma) in device pixels.
/// - push layer: `alpha` the group opacity, flags carry the blend mode.
/// - effect: `m0` (origin x, origin y, offset x, offset y) in device pixels, `m1` the job's region
///   (x, y, width, height) in the atlases, `stopStart`/`stopCount` atlas selectors, `c0` the shadow
///   colour (or the glass hairline width in x), glass: `segStart` indexes its two stops.
struct GPUCmd {
    std::uint32_t kind = 0;
    std::uint32_t segStart = 0;
    std::uint32_t segCount = 0;
    std::uint32_t flags = 0;
    std::uint32_t paint = 0;
    std::uint32_t stopStart = 0;
    std::uint32_t stopCount = 0;
    float alpha = 1;
    Float4 c0;
    Float4 m0;
    Float4 m1;

    bool operator==(const GPUCmd&) const = default;
};

/// A gradient stop, 32 bytes: straight `color`, position in `pos.x`. Glass writes two records with
/// other meanings: (tint, glass rectangle x, y, width, height in region pixels) and ((radius, depth,
/// bend, dispersion), (cos light, sin light, intensity, clear style 1 or 0)).
struct GPUStop {
    Float4 color;
    Float4 pos;

    bool operator==(const GPUStop&) const = default;
};

/// The edge indices of one strip of a banded command: `count` entries of the segment index buffer
/// from `start`.
struct Band {
    std::uint32_t start = 0;
    std::uint32_t count = 0;

    bool operator==(const Band&) const = default;
};

/// The inline values of the raster kernel, 56 bytes: `info` (width, height, tilesX, tilesY),
/// `background` (premultiplied RGBA every pixel starts from), `view` (scale x, scale y, offset x,
/// offset y, page → device), `outOffset` (added to each pixel position on writing).
struct RasterConstants {
    std::uint32_t info[4] = {0, 0, 0, 0};
    Float4 background;
    Float4 view;
    std::uint32_t outOffset[2] = {0, 0};
};

/// The parameters of one blur pass: `params` (sigma in pixels, direction x, direction y, unused) and
/// `region` (x, y, width, height) of the atlas texels it covers.
struct BlurConstants {
    Float4 params;
    std::int32_t region[4] = {0, 0, 0, 0};
};

static_assert(std::is_trivially_copyable_v<Edge> && sizeof(Edge) == 16);
static_assert(offsetof(Edge, x0) == 0 && offsetof(Edge, y0) == 4 && offsetof(Edge, x1) == 8 &&
              offsetof(Edge, y1) == 12);

static_assert(std::is_trivially_copyable_v<GPUCmd> && sizeof(GPUCmd) == 80);
static_assert(offsetof(GPUCmd, kind) == 0 && offsetof(GPUCmd, segStart) == 4 &&
              offsetof(GPUCmd, segCount) == 8 && offsetof(GPUCmd, flags) == 12 &&
              offsetof(GPUCmd, paint) == 16 && offsetof(GPUCmd, stopStart) == 20 &&
              offsetof(GPUCmd, stopCount) == 24 && offsetof(GPUCmd, alpha) == 28 &&
              offsetof(GPUCmd, c0) == 32 && offsetof(GPUCmd, m0) == 48 && offsetof(GPUCmd, m1) == 64);

static_assert(std::is_trivially_copyable_v<GPUStop> && sizeof(GPUStop) == 32);
static_assert(offsetof(GPUStop, color) == 0 && offsetof(GPUStop, pos) == 16);

static_assert(std::is_trivially_copyable_v<Band> && sizeof(Band) == 8);
static_assert(offsetof(Band, start) == 0 && offsetof(Band, count) == 4);

static_assert(std::is_trivially_copyable_v<RasterConstants> && sizeof(RasterConstants) == 56);
static_assert(offsetof(RasterConstants, info) == 0 && offsetof(RasterConstants, background) == 16 &&
              offsetof(RasterConstants, view) == 32 && offsetof(RasterConstants, outOffset) == 48);

static_assert(std::is_trivially_copyable_v<BlurConstants> && sizeof(BlurConstants) == 32);
static_assert(offsetof(BlurConstants, params) == 0 && offsetof(BlurConstants, region) == 16);

} // namespace pelto::GPU
