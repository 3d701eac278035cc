#include "gpu/VulkanLoader_p.h"

#include <dlfcn.h>

#include <mutex>

namespace pelto::GPU::vulkan {

PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
#define PELTO_VULKAN_DEFINE(name) PFN_##name name = nullptr;
PELTO_VULKAN_GLOBAL(PELTO_VULKAN_DEFINE)
PELTO_VULKAN_INSTANCE(PELTO_VULKAN_DEFINE)
#undef PELTO_VULKAN_DEFINE

namespace {

template <class F> bool fetch(VkInstance instance, const char* name, F& into) {
    into = reinterpret_cast<F>(vkGetInstanceProcAddr(instance, name));
    return into != nullptr;
}

} // namespace

std::optional<std::string> loadGlobal() {
    static std::once_flag once;
    static std::optional<std::string> problem;
    std::call_once(once, [] {
        // Never closed: the entry points stay valid for the rest of the process.
        void* library = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = dlerror();
            problem = std::string("The Vulkan loader (libvulkan.so.1) could not be opened") +
                      (why ? std::string(": ") + why : std::string()) + ".";
            return;
        }
        vkGetInstanceProcAddr =
            reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(library, "vkGetInstanceProcAddr"));
        if (!vkGetInstanceProcAddr) {
            problem = "The Vulkan loader has no vkGetInstanceProcAddr.";
            return;
        }
#define PELTO_VULKAN_FETCH(name)                                                                             \
    if (!problem && !fetch(VK_NULL_HANDLE, #name, name))                                                     \
        problem = "The Vulkan loader has no " #name ".";
        PELTO_VULKAN_GLOBAL(PELTO_VULKAN_FETCH)
#undef PELTO_VULKAN_FETCH
    });
    return problem;
}

std::optional<std::string> loadInstance(VkInstance instance) {
    static std::mutex lock;
    static bool loaded = false;
    const std::lock_guard guard(lock);
    if (loaded)
        return std::nullopt;
    std::optional<std::string> missing;
#define PELTO_VULKAN_FETCH(name)                                                                             \
    if (!missing && !fetch(instance, #name, name))                                                           \
        missing = #name;
    PELTO_VULKAN_INSTANCE(PELTO_VULKAN_FETCH)
#undef PELTO_VULKAN_FETCH
    loaded = !missing;
    return missing;
}

} // namespace pelto::GPU::vulkan
