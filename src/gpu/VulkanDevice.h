#pragma once

// The compute device on a Vulkan GPU: the raster, blur and mip kernels compiled from GLSL at start-up,
// buffers in host-visible memory, images as RGBA 8-bit storage images kept in the general layout,
// and a queue whose command buffers finish on a waiter thread that watches their fences. A command
// buffer's start and end times measure the work by the device's timestamps when its queue writes
// them (placed on the host clock at the moment the host saw the work finish), by the host clock
// otherwise. Made only through `create`, which says why when there is no usable device (the CPU
// device is used then); the Vulkan loader itself is opened at run time, so a machine without it only
// has no device.
//
// The environment variable "PELTO_GPU_LOG", when present, prints the chosen device and every message
// of the validation layers to standard error.

#include "gpu/ComputeDevice.h"
#include "gpu/DeviceType.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace pelto::GPU {

class VulkanDevice final : public ComputeDevice {
public:
    struct Options {
        KernelConfig kernels;
        /// Enables the Khronos validation layer with synchronization validation and records each of
        /// its messages (see `validationMessages`).
        bool validation = false;
    };

    using Unavailable = GPU::Unavailable;

    /// The device, or why none could be made.
    [[nodiscard]] static Made<VulkanDevice> create(Options options);

    /// The type of each device with a compute queue that Vulkan offers on this machine, without making
    /// one; empty when there is no Vulkan loader, driver or device.
    [[nodiscard]] static std::vector<DeviceType> deviceTypes();

    struct Impl;
    explicit VulkanDevice(std::unique_ptr<Impl> impl);
    /// Waits for every committed command buffer to finish. Buffers and images may outlive the device.
    ~VulkanDevice() override;

    [[nodiscard]] std::string name() const override;
    [[nodiscard]] KernelConfig kernelConfig() const override;
    [[nodiscard]] float maxAnisotropy() const override;
    [[nodiscard]] std::shared_ptr<DeviceBuffer> makeBuffer(std::size_t bytes) override;
    [[nodiscard]] std::shared_ptr<DeviceBuffer> makeBufferFrom(std::span<const std::byte> bytes) override;
    [[nodiscard]] std::shared_ptr<DeviceImage> makeImage(const ImageDesc& desc) override;
    [[nodiscard]] std::shared_ptr<CommandBuffer> makeCommandBuffer() override;

    /// Whether the validation layer was asked for and is running.
    [[nodiscard]] bool validating() const;
    /// The warnings and errors the validation layer reported so far, oldest first.
    [[nodiscard]] std::vector<std::string> validationMessages() const;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace pelto::GPU
