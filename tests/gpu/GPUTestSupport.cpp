#include "GPUTestSupport.h"

#include "gpu/GeometryCache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace pelto::GPU::test {

int Pixels::maxDifference(const Pixels& other) const {
    int worst = 0;
    for (std::size_t i = 0; i < std::min(rgba.size(), other.rgba.size()); ++i)
        worst = std::max(worst, std::abs(int(rgba[i]) - int(other.rgba[i])));
    return rgba.size() == other.rgba.size() ? worst : 256;
}

std::string describe(const RGBA8& p) {
    std::ostringstream out;
    out << "(" << p[0] << ", " << p[1] << ", " << p[2] << ", " << p[3] << ")";
    return out.str();
}

std::shared_ptr<DeviceImage> makeImage(ComputeDevice& device, int width, int height,
                                       const std::vector<std::uint8_t>& rgba, bool mipmapped) {
    std::shared_ptr<DeviceImage> image = device.makeImage({width, height, mipmapped});
    const std::shared_ptr<DeviceBuffer> bytes = upload(device, std::span<const std::uint8_t>(rgba));
    const std::shared_ptr<CommandBuffer> cb = device.makeCommandBuffer();
    cb->copyBufferToImage(bytes, 0, std::size_t(width) * 4, image, 0, {0, 0, width, height});
    if (mipmapped)
        cb->generateMipmaps(image);
    cb->commit();
    cb->waitUntilCompleted();
    return image;
}

Pixels readBack(ComputeDevice& device, const std::shared_ptr<DeviceImage>& image, int level) {
    int w = image->width(), h = image->height();
    for (int i = 0; i < level; ++i) {
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    const std::shared_ptr<DeviceBuffer> bytes = device.makeBuffer(std::size_t(w) * std::size_t(h) * 4);
    const std::shared_ptr<CommandBuffer> cb = device.makeCommandBuffer();
    cb->copyImageToBuffer(image, level, {0, 0, w, h}, bytes, 0, std::size_t(w) * 4);
    cb->commit();
    cb->waitUntilCompleted();
    Pixels out{w, h, std::vector<std::uint8_t>(std::size_t(w) * std::size_t(h) * 4)};
    std::memcpy(out.rgba.data(), bytes->contents().data(), out.rgba.size());
    return out;
}

Pixels run(ComputeDevice& device, const RawPass& pass) {
    const std::uint32_t tilesX = std::uint32_t(pass.width + tileSize - 1) / tileSize;
    const std::uint32_t tilesY = std::uint32_t(pass.height + tileSize - 1) / tileSize;
    std::vector<std::uint32_t> tileStart = pass.tileStart, tileList = pass.tileList;
    if (tileStart.empty()) {
        for (std::uint32_t t = 0; t < tilesX * tilesY; ++t) {
            tileStart.push_back(std::uint32_t(tileList.size()));
            for (std::uint32_t c = 0; c < pass.cmds.size(); ++c)
                tileList.push_back(c);
        }
        tileStart.push_back(std::uint32_t(tileList.size()));
    }
    RasterBindings b;
    b.segs = upload(device, std::span<const Edge>(pass.segs));
    b.cmds = upload(device, std::span<const GPUCmd>(pass.cmds));
    b.tileStart = upload(device, std::span<const std::uint32_t>(tileStart));
    b.tileList = upload(device, std::span<const std::uint32_t>(tileList));
    b.stops = upload(device, std::span<const GPUStop>(pass.stops));
    b.segIndex = upload(device, std::span<const std::uint32_t>(pass.segIndex));
    b.bands = upload(device, std::span<const Band>(pass.bands));
    b.constants.info[0] = std::uint32_t(pass.width);
    b.constants.info[1] = std::uint32_t(pass.height);
    b.constants.info[2] = tilesX;
    b.constants.info[3] = tilesY;
    b.constants.background = pass.background;
    b.constants.view = pass.view;
    b.out = device.makeImage({pass.width, pass.height, false});
    b.effectContent = pass.content;
    b.effectBlurred = pass.blurred;
    b.effectBackdrop = pass.backdrop;
    b.images = pass.images;
    const std::shared_ptr<CommandBuffer> cb = device.makeCommandBuffer();
    cb->raster(b);
    cb->commit();
    cb->waitUntilCompleted();
    return readBack(device, b.out);
}

std::vector<Edge> polygon(std::initializer_list<Point> points) {
    std::vector<Edge> edges;
    const std::vector<Point> p(points);
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Point a = p[i], b = p[(i + 1) % p.size()];
        edges.push_back({float(a.x), float(a.y), float(b.x), float(b.y)});
    }
    return edges;
}

GPUCmd solidFill(std::uint32_t start, std::uint32_t count, Color color, std::uint32_t flags) {
    GPUCmd cmd;
    cmd.kind = std::uint32_t(CmdKind::fill);
    cmd.segStart = start;
    cmd.segCount = count;
    cmd.flags = flags;
    cmd.c0 = {color.r, color.g, color.b, color.a};
    return cmd;
}

SceneRender renderScene(ComputeDevice& device, std::span<const Frame> frames, const AffineTransform& view,
                        int width, int height, Float4 background, const PrepareTuning& tuning,
                        const std::array<std::shared_ptr<DeviceImage>, maxImages>& images) {
    const int level = std::max(int(std::ceil(std::log2(std::max(std::abs(view.a), std::abs(view.d))))), -10);
    GeometryCache cache(level, device);
    std::vector<std::size_t> all(frames.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    if (!cache.ensure(frames, all))
        return {};
    SceneRender out;
    out.prepared = prepare(frames, cache, view, width, height, tuning);
    const Prepared& p = out.prepared;
    RasterBindings b;
    b.segs = cache.buffer();
    b.cmds = upload(device, std::span<const GPUCmd>(p.cmds));
    b.tileStart = upload(device, std::span<const std::uint32_t>(p.tileStart));
    b.tileList = upload(device, std::span<const std::uint32_t>(p.tileList));
    b.stops = upload(device, std::span<const GPUStop>(p.stops));
    b.segIndex = upload(device, std::span<const std::uint32_t>(p.segIndex));
    b.bands = upload(device, std::span<const Band>(p.bands));
    b.constants.info[0] = std::uint32_t(width);
    b.constants.info[1] = std::uint32_t(height);
    b.constants.info[2] = std::uint32_t(width + tileSize - 1) / tileSize;
    b.constants.info[3] = std::uint32_t(height + tileSize - 1) / tileSize;
    b.constants.background = background;
    b.constants.view = {float(view.a), float(view.d), float(view.tx), float(view.ty)};
    b.out = device.makeImage({width, height, false});
    b.images = images;
    const std::shared_ptr<CommandBuffer> cb = device.makeCommandBuffer();
    cb->raster(b);
    cb->commit();
    cb->waitUntilCompleted();
    out.pixels = readBack(device, b.out);
    return out;
}

} // namespace pelto::GPU::test
