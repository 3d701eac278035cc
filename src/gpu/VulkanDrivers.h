#pragma once

// What the Vulkan loader would find on this machine, without loading it: the driver manifests in the
// folders it searches (and the environment variables that change its search), each with its size and
// time, and the driver library each names. Asking Vulkan for its devices loads every driver, which
// costs a start-up hundreds of milliseconds; an answer kept under this key stays good until a driver
// is installed, removed or updated.

#include <string>

namespace pelto::GPU {

/// A text that changes whenever the installed Vulkan drivers do (a short digest, in hexadecimal).
[[nodiscard]] std::string installedVulkanDriversKey();

} // namespace pelto::GPU
