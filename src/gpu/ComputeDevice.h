#pragma once

// The compute device the GPU renderer draws with: buffers the host writes and the kernels read,
// 2D images (optionally with a full mip chain), and command buffers that record copies, mip
// generation and dispatches of the two kernels, "raster" and "blur", over the bindings of
// GPUFormats.h. Backends: the CPU device (CPUDevice.h), which runs the kernels on a thread pool and
// is the reference every other backend is measured against, and GPU backends that compile the same
// kernels for the hardware. Nothing here names a backend's own types.
//
// Ordering and lifetime, which a backend must provide however its platform works:
// - The commands of one command buffer run in the order they were recorded, each seeing every write
//   of the commands before it; command buffers committed to one device run in commit order, each
//   seeing the writes of the earlier ones.
// - A command buffer keeps every buffer and image it names alive until it has completed, so callers
//   may drop their references right after recording.
// - The host may write a buffer's contents at any time, but bytes that a committed, unfinished
//   command buffer reads must not change until it completes.
//
//     auto cb = device.makeCommandBuffer();
//     cb->raster(bindings);
//     cb->copyImageToBuffer(target, 0, {0, 0, w, h}, readback, 0, 4 * w);
//     cb->commit();
//     cb->waitUntilCompleted();
//     if (cb->status() == CommandStatus::completed) use(readback->contents());

#include "gpu/GPUFormats.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace pelto::GPU {

/// Why a device, a renderer or a canvas was not made.
struct Unavailable {
    std::string reason;
    /// No Vulkan driver, or no device with a compute queue: nothing is wrong, the machine just has
    /// no usable GPU. False for failures of a device that exists (kernels that do not compile,
    /// objects that cannot be made).
    bool noDevice = false;
};

/// What a `create` gives: the object, or why there is none.
template <class T> using Made = std::variant<std::unique_ptr<T>, Unavailable>;

/// Memory shared by the host and the kernels; its bytes start as zeros.
class DeviceBuffer {
public:
    virtual ~DeviceBuffer() = default;
    [[nodiscard]] virtual std::size_t size() const = 0;
    /// The buffer's bytes as the host sees them; valid as long as the buffer lives.
    [[nodiscard]] virtual std::span<std::byte> contents() = 0;
};

/// A 2D image of premultiplied RGBA, 8 bits per channel in the byte order R, G, B, A; it starts
/// transparent. Level 0 is the full size; each further level halves both sides (rounding down, at
/// least 1) down to 1 × 1.
class DeviceImage {
public:
    virtual ~DeviceImage() = default;
    [[nodiscard]] virtual int width() const = 0;
    [[nodiscard]] virtual int height() const = 0;
    /// Number of mip levels: 1 for an image without mipmaps.
    [[nodiscard]] virtual int levels() const = 0;
};

struct ImageDesc {
    int width = 1;
    int height = 1;
    /// A full mip chain down to 1 × 1.
    bool mipmapped = false;
};

/// A rectangle of texels.
struct ImageRegion {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/// A copy out of a raster's target into another image (see `RasterBindings::copies`).
struct ImageCopy {
    ImageRegion region;
    std::shared_ptr<DeviceImage> into;
    int toX = 0;
    int toY = 0;
};

/// What "raster" reads and writes. Buffers and images that are not set read as empty (a buffer of
/// zero records, a transparent 1 × 1 image); every buffer is read only within its size.
struct RasterBindings {
    std::shared_ptr<DeviceBuffer> segs;      ///< Edge records.
    std::shared_ptr<DeviceBuffer> cmds;      ///< GPUCmd records.
    std::shared_ptr<DeviceBuffer> tileStart; ///< u32, tilesX × tilesY + 1 values.
    std::shared_ptr<DeviceBuffer> tileList;  ///< u32 command indices.
    std::shared_ptr<DeviceBuffer> stops;     ///< GPUStop records.
    std::shared_ptr<DeviceBuffer> segIndex;  ///< u32 edge indices of the bands.
    std::shared_ptr<DeviceBuffer> bands;     ///< Band records.
    RasterConstants constants;
    /// The target; written at each pixel position plus the out offset, within its size.
    std::shared_ptr<DeviceImage> out;
    std::shared_ptr<DeviceImage> effectContent;
    std::shared_ptr<DeviceImage> effectBlurred;
    std::shared_ptr<DeviceImage> effectBackdrop;
    /// Sampled images, by slot.
    std::array<std::shared_ptr<DeviceImage>, maxImages> images;
    /// Copies of `out` into other images, run after the dispatch as `CommandBuffer::copyImage` runs
    /// them, in order. With any, `out` is a scratch and its pixels are undefined afterwards: a
    /// device may write the pixels the copies read straight into their destinations instead, which
    /// saves drawing a large area once and copying it again tile by tile.
    std::vector<ImageCopy> copies;
};

/// One pass of the separable blur over `constants.region` of `source`, written to the same texels
/// of `destination`.
struct BlurBindings {
    BlurConstants constants;
    std::shared_ptr<DeviceImage> source;
    std::shared_ptr<DeviceImage> destination;
};

enum class CommandStatus { recording, committed, completed, failed };

class CommandBuffer {
public:
    virtual ~CommandBuffer() = default;

    /// Copies `region` of level `level` from `source` rows of `bytesPerRow` bytes starting at
    /// `offset`. Skipped when the region does not lie within the image or the bytes within the
    /// buffer.
    virtual void copyBufferToImage(std::shared_ptr<DeviceBuffer> source, std::size_t offset,
                                   std::size_t bytesPerRow, std::shared_ptr<DeviceImage> destination,
                                   int level, ImageRegion region) = 0;
    /// The reverse copy, with the same checks.
    virtual void copyImageToBuffer(std::shared_ptr<DeviceImage> source, int level, ImageRegion region,
                                   std::shared_ptr<DeviceBuffer> destination, std::size_t offset,
                                   std::size_t bytesPerRow) = 0;
    /// Copies `region` of level 0 of `source` to (toX, toY) of level 0 of `destination`. Skipped when
    /// either rectangle does not lie within its image.
    virtual void copyImage(std::shared_ptr<DeviceImage> source, ImageRegion region,
                           std::shared_ptr<DeviceImage> destination, int toX, int toY) = 0;
    /// Fills every level below 0 from the one above it.
    virtual void generateMipmaps(std::shared_ptr<DeviceImage> image) = 0;
    /// Dispatches "raster" over every tile of `bindings.constants.info`.
    virtual void raster(const RasterBindings& bindings) = 0;
    /// Dispatches "blur" over its region.
    virtual void blur(const BlurBindings& bindings) = 0;

    /// Called once when the buffer has finished, on a thread the device chooses; register before
    /// `commit`.
    virtual void addCompletedHandler(std::function<void(const CommandBuffer&)> handler) = 0;
    /// Hands the recorded commands to the device; nothing more may be recorded afterwards.
    virtual void commit() = 0;
    /// Blocks until the committed buffer has finished and its completed handlers have returned (at
    /// once when it was never committed).
    virtual void waitUntilCompleted() = 0;

    [[nodiscard]] virtual CommandStatus status() const = 0;
    /// What went wrong, once the status is `failed`.
    [[nodiscard]] virtual std::optional<std::string> error() const = 0;
    /// When the device began and ended the work, in seconds of a monotonic clock; 0 until completed.
    [[nodiscard]] virtual double gpuStartTime() const = 0;
    [[nodiscard]] virtual double gpuEndTime() const = 0;
};

/// The tuning the kernels are built with.
struct KernelConfig {
    /// Pixels each kernel thread owns in a tile row: 1, 2, 4, 8 or 16.
    int span = 8;
};

class ComputeDevice {
public:
    virtual ~ComputeDevice() = default;

    [[nodiscard]] virtual std::string name() const = 0;
    [[nodiscard]] virtual KernelConfig kernelConfig() const = 0;
    /// The largest anisotropy image sampling uses (1 when the device filters only trilinearly).
    [[nodiscard]] virtual float maxAnisotropy() const = 0;

    /// A zero-filled buffer of `bytes` bytes (at least 1), or null when it cannot be made.
    [[nodiscard]] virtual std::shared_ptr<DeviceBuffer> makeBuffer(std::size_t bytes) = 0;
    /// A buffer holding a copy of `bytes` (one zero byte when empty), or null when it cannot be made.
    /// Backends write the bytes straight into new memory instead of zero-filling it first; the default
    /// fills a `makeBuffer`.
    [[nodiscard]] virtual std::shared_ptr<DeviceBuffer> makeBufferFrom(std::span<const std::byte> bytes);
    /// A transparent image, or null when it cannot be made (a side below 1 or too large).
    [[nodiscard]] virtual std::shared_ptr<DeviceImage> makeImage(const ImageDesc& desc) = 0;
    [[nodiscard]] virtual std::shared_ptr<CommandBuffer> makeCommandBuffer() = 0;
};

/// The number of mip levels of a full chain for an image of `width` × `height`.
[[nodiscard]] int mipLevelCount(int width, int height);

} // namespace pelto::GPU
