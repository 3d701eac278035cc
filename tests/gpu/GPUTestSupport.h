#pragma once

// Running kernel passes on the CPU device in tests: hand-built command lists, or frames taken
// through the geometry cache and command preparation, read back as RGBA bytes.

#include "gpu/ComputeDevice.h"
#include "gpu/GPUFormats.h"
#include "gpu/GPUScene.h"
#include "gpu/Prepared.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pelto::GPU::test {

using RGBA8 = std::array<int, 4>;

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    [[nodiscard]] RGBA8 at(int x, int y) const {
        const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
    /// The largest difference of any channel of any pixel.
    [[nodiscard]] int maxDifference(const Pixels& other) const;
};

std::string describe(const RGBA8& p);

/// A buffer holding `values` (16 zero bytes when there are none, as every slot must be bound).
template <class T> std::shared_ptr<DeviceBuffer> upload(ComputeDevice& device, std::span<const T> values) {
    const std::size_t bytes = std::max<std::size_t>(values.size_bytes(), 16);
    std::shared_ptr<DeviceBuffer> buffer = device.makeBuffer(bytes);
    if (!values.empty())
        std::memcpy(buffer->contents().data(), values.data(), values.size_bytes());
    return buffer;
}

/// An image whose level 0 holds `rgba` (premultiplied bytes, row after row).
std::shared_ptr<DeviceImage> makeImage(ComputeDevice& device, int width, int height,
                                       const std::vector<std::uint8_t>& rgba, bool mipmapped = false);

/// Level `level` of the image.
Pixels readBack(ComputeDevice& device, const std::shared_ptr<DeviceImage>& image, int level = 0);

/// A hand-built raster pass.
struct RawPass {
    int width = 16;
    int height = 16;
    std::vector<Edge> segs;
    std::vector<GPUCmd> cmds;
    std::vector<GPUStop> stops;
    /// Empty: every command in every tile.
    std::vector<std::uint32_t> tileStart;
    std::vector<std::uint32_t> tileList;
    std::vector<std::uint32_t> segIndex;
    std::vector<Band> bands;
    Float4 background{0, 0, 0, 0};
    /// page → device scale x, scale y, offset x, offset y.
    Float4 view{1, 1, 0, 0};
    std::shared_ptr<DeviceImage> content, blurred, backdrop;
    std::array<std::shared_ptr<DeviceImage>, maxImages> images{};
};

Pixels run(ComputeDevice& device, const RawPass& pass);

/// The edges of the closed polygon through `points`, in order.
std::vector<Edge> polygon(std::initializer_list<Point> points);

/// A fill command over the edges [start, start + count) with a solid colour.
GPUCmd solidFill(std::uint32_t start, std::uint32_t count, Color color, std::uint32_t flags = 0);

/// Frames drawn through a geometry cache of the view's level, command preparation and a raster
/// pass; images are bound in the slot equal to their index.
struct SceneRender {
    Pixels pixels;
    Prepared prepared;
};
SceneRender renderScene(ComputeDevice& device, std::span<const Frame> frames, const AffineTransform& view,
                        int width, int height, Float4 background, const PrepareTuning& tuning = {},
                        const std::array<std::shared_ptr<DeviceImage>, maxImages>& images = {});

} // namespace pelto::GPU::test
