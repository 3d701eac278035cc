#pragma once

// The Vulkan entry points the Vulkan device calls, fetched at run time from the system's loader
// ("libvulkan.so.1") instead of being linked: a machine without Vulkan then runs on the CPU device
// and says why, rather than failing to start. Internal to the Vulkan device.
//
// The names below shadow the loader's own within this namespace, so the device's code calls them as
// it would call the linked functions.

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <optional>
#include <string>

namespace pelto::GPU::vulkan {

// Commands callable before any instance exists.
#define PELTO_VULKAN_GLOBAL(X)                                                                               \
    X(vkCreateInstance)                                                                                      \
    X(vkEnumerateInstanceExtensionProperties)                                                                \
    X(vkEnumerateInstanceLayerProperties)

// Everything else the device uses. The loader's entry points dispatch on the handle they are given,
// so the ones fetched through the first instance serve every later instance and device.
#define PELTO_VULKAN_INSTANCE(X)                                                                             \
    X(vkAllocateCommandBuffers)                                                                              \
    X(vkAllocateDescriptorSets)                                                                              \
    X(vkAllocateMemory)                                                                                      \
    X(vkBeginCommandBuffer)                                                                                  \
    X(vkBindBufferMemory)                                                                                    \
    X(vkBindImageMemory)                                                                                     \
    X(vkCmdBindDescriptorSets)                                                                               \
    X(vkCmdBindPipeline)                                                                                     \
    X(vkCmdClearColorImage)                                                                                  \
    X(vkCmdCopyBuffer)                                                                                       \
    X(vkCmdCopyBufferToImage)                                                                                \
    X(vkCmdCopyImage)                                                                                        \
    X(vkCmdCopyImageToBuffer)                                                                                \
    X(vkCmdDispatch)                                                                                         \
    X(vkCmdPipelineBarrier)                                                                                  \
    X(vkCmdPushConstants)                                                                                    \
    X(vkCmdResetQueryPool)                                                                                   \
    X(vkCmdWriteTimestamp)                                                                                   \
    X(vkCreateBuffer)                                                                                        \
    X(vkCreateCommandPool)                                                                                   \
    X(vkCreateComputePipelines)                                                                              \
    X(vkCreateDescriptorPool)                                                                                \
    X(vkCreateDescriptorSetLayout)                                                                           \
    X(vkCreateDevice)                                                                                        \
    X(vkCreateFence)                                                                                         \
    X(vkCreateImage)                                                                                         \
    X(vkCreateImageView)                                                                                     \
    X(vkCreatePipelineLayout)                                                                                \
    X(vkCreateQueryPool)                                                                                     \
    X(vkCreateSampler)                                                                                       \
    X(vkCreateShaderModule)                                                                                  \
    X(vkDestroyBuffer)                                                                                       \
    X(vkDestroyCommandPool)                                                                                  \
    X(vkDestroyDescriptorPool)                                                                               \
    X(vkDestroyDescriptorSetLayout)                                                                          \
    X(vkDestroyDevice)                                                                                       \
    X(vkDestroyFence)                                                                                        \
    X(vkDestroyImage)                                                                                        \
    X(vkDestroyImageView)                                                                                    \
    X(vkDestroyInstance)                                                                                     \
    X(vkDestroyPipeline)                                                                                     \
    X(vkDestroyPipelineLayout)                                                                               \
    X(vkDestroyQueryPool)                                                                                    \
    X(vkDestroySampler)                                                                                      \
    X(vkDestroyShaderModule)                                                                                 \
    X(vkDeviceWaitIdle)                                                                                      \
    X(vkEndCommandBuffer)                                                                                    \
    X(vkEnumeratePhysicalDevices)                                                                            \
    X(vkFreeMemory)                                                                                          \
    X(vkGetBufferMemoryRequirements)                                                                         \
    X(vkGetDeviceQueue)                                                                                      \
    X(vkGetImageMemoryRequirements)                                                                          \
    X(vkGetPhysicalDeviceFeatures)                                                                           \
    X(vkGetPhysicalDeviceMemoryProperties)                                                                   \
    X(vkGetPhysicalDeviceProperties)                                                                         \
    X(vkGetPhysicalDeviceQueueFamilyProperties)                                                              \
    X(vkGetQueryPoolResults)                                                                                 \
    X(vkMapMemory)                                                                                           \
    X(vkQueueSubmit)                                                                                         \
    X(vkUpdateDescriptorSets)                                                                                \
    X(vkWaitForFences)

#define PELTO_VULKAN_DECLARE(name) extern PFN_##name name;
extern PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr;
PELTO_VULKAN_GLOBAL(PELTO_VULKAN_DECLARE)
PELTO_VULKAN_INSTANCE(PELTO_VULKAN_DECLARE)
#undef PELTO_VULKAN_DECLARE

/// Opens the loader and fetches the global commands, once per process; why not when it failed.
[[nodiscard]] std::optional<std::string> loadGlobal();

/// Fetches the other commands through `instance`, once per process; the name of one that is
/// missing, when one is.
[[nodiscard]] std::optional<std::string> loadInstance(VkInstance instance);

} // namespace pelto::GPU::vulkan
