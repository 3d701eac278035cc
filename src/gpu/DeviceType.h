#pragma once

// What kind of processor a Vulkan device is, and the renderer's default that follows from the devices a
// machine offers. A software device (a CPU rasteriser behind the Vulkan interface) draws no faster than
// the renderer's own CPU device and reads batches of tiles back wrong, so only a hardware device turns
// the GPU renderer on for someone who never chose.

#include <span>

namespace pelto::GPU {

enum class DeviceType { discrete, integrated, virtualGPU, cpu, other };

/// Whether the GPU renderer is on by default with these devices: on when any of them is a hardware
/// device (discrete, integrated, or a virtual machine's view of one), off when there is none or only
/// software and unknown ones.
[[nodiscard]] constexpr bool gpuRendererByDefault(std::span<const DeviceType> devices) {
    for (DeviceType type : devices)
        if (type == DeviceType::discrete || type == DeviceType::integrated || type == DeviceType::virtualGPU)
            return true;
    return false;
}

} // namespace pelto::GPU
