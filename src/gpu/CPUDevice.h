#pragma once

// The compute device that runs on the processor: the reference backend. It runs the raster kernel
// tile by tile and the blur kernel row by row on a pool of worker threads, with its own mip pyramid
// and anisotropic image sampling, and executes committed command buffers in order on a queue thread
// of its own. It is what GPU backends are checked against, and the device used where no GPU
// compute is available.

#include "gpu/ComputeDevice.h"

#include <memory>
#include <string>

namespace pelto::GPU {

class CPUDevice final : public ComputeDevice {
public:
    struct Options {
        KernelConfig kernels;
        /// Worker threads besides the queue thread; 0 for one fewer than the usable processors.
        std::size_t threads = 0;
        /// Probes per image sample at most; 1 filters trilinearly only.
        float maxAnisotropy = 16;
    };

    /// A device with the given kernel tuning; a span other than 1, 2, 4, 8 or 16 is taken as 8. The
    /// processor is always there, so this never gives a reason; it is the `create` of every device.
    [[nodiscard]] static Made<CPUDevice> create(Options options);

    /// As `create`, for owners that hold the device by value or in a shared pointer.
    explicit CPUDevice(Options options);
    CPUDevice();
    /// Waits for every committed command buffer to finish. Command buffers must not be committed
    /// after the device is gone.
    ~CPUDevice() override;

    [[nodiscard]] std::string name() const override;
    [[nodiscard]] KernelConfig kernelConfig() const override;
    [[nodiscard]] float maxAnisotropy() const override;
    [[nodiscard]] std::shared_ptr<DeviceBuffer> makeBuffer(std::size_t bytes) override;
    [[nodiscard]] std::shared_ptr<DeviceBuffer> makeBufferFrom(std::span<const std::byte> bytes) override;
    [[nodiscard]] std::shared_ptr<DeviceImage> makeImage(const ImageDesc& desc) override;
    [[nodiscard]] std::shared_ptr<CommandBuffer> makeCommandBuffer() override;

    /// The next command buffer committed fails with `message` instead of running, as a device
    /// error would; for exercising the failure paths of callers.
    void failNextCommandBuffer(std::string message);

    /// The largest side an image may have.
    static constexpr int maxImageSide = 16384;
    /// The largest buffer, in bytes.
    static constexpr std::size_t maxBufferBytes = std::size_t{1} << 32;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace pelto::GPU
