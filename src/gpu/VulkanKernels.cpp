#include "gpu/VulkanKernels_p.h"

#include "gpu/GPUFormats.h"
#include "gpu/GPUScene.h"

#include <string>

namespace pelto::GPU::vulkan {

namespace {

#include "gpu/VulkanKernels.comp.inc"

} // namespace

std::string_view kernelSource() {
    return {kernelText, sizeof kernelText - 1};
}

std::vector<KernelDefinition> kernelDefinitions(std::string_view kernel, int span) {
    return {
        {std::string(kernel), "1"},
        {"TILE", std::to_string(tileSize)},
        // Level 0 of the clip stack is "no clip"; the levels the kernel keeps come above it.
        {"CLIP_LEVELS", std::to_string(kernelClipLevels + 1)},
        {"GROUP_LEVELS", std::to_string(kernelGroupLevels)},
        {"MAX_IMAGES", std::to_string(maxImages)},
        {"SPAN", std::to_string(span)},
        {"STRIP", std::to_string(stripRows)},
    };
}

} // namespace pelto::GPU::vulkan
