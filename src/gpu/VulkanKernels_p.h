#pragma once

// The GLSL source of the Vulkan device's kernels (VulkanKernels.comp, built in). One text holds all
// three: compiled with RASTER_KERNEL defined it is "raster", with BLUR_KERNEL "blur", with MIP_KERNEL
// the kernel that makes one mip level from the level above. Its numbers (tile size, clip and group
// levels, image slots, pixels a thread) come from their C++ definitions as macros.

#include <string>
#include <string_view>
#include <vector>

namespace pelto::GPU::vulkan {

[[nodiscard]] std::string_view kernelSource();

/// A macro the kernel text is compiled with.
struct KernelDefinition {
    std::string name;
    std::string value;
};

/// The macros that make `kernel` ("RASTER_KERNEL", "BLUR_KERNEL" or "MIP_KERNEL") of the text, with
/// `span` pixels a thread.
[[nodiscard]] std::vector<KernelDefinition> kernelDefinitions(std::string_view kernel, int span);

/// Bits of the raster kernel's `bound` push constant: which storage buffers hold real data. An
/// unbound slot carries a placeholder buffer and must read as holding no records.
namespace Bound {
inline constexpr unsigned segs = 1u << 0;
inline constexpr unsigned cmds = 1u << 1;
inline constexpr unsigned tileStart = 1u << 2;
inline constexpr unsigned tileList = 1u << 3;
inline constexpr unsigned stops = 1u << 4;
inline constexpr unsigned segIndex = 1u << 5;
inline constexpr unsigned bands = 1u << 6;
} // namespace Bound

} // namespace pelto::GPU::vulkan
