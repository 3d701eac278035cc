// The key of the installed Vulkan drivers: the same while nothing changes, another once a driver
// manifest is added to a folder the loader searches or the library it names is replaced.

#include "gpu/VulkanDrivers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

namespace pelto::GPU {
namespace {

namespace fs = std::filesystem;

/// Points an environment variable elsewhere for a scope and puts it back after.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(VulkanDrivers, TheKeyFollowsTheManifestsAndTheirLibraries) {
    const fs::path root = fs::temp_directory_path() / ("pelto-drivers-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "vulkan" / "icd.d");
    const ScopedVariable data("XDG_DATA_HOME", root.string());
    const std::string before = installedVulkanDriversKey();
    EXPECT_EQ(installedVulkanDriversKey(), before) << "nothing changed";
    EXPECT_EQ(before.size(), 32u);

    const fs::path library = root / "libvulkan_test.so";
    std::ofstream(library) << "driver";
    std::ofstream(root / "vulkan" / "icd.d" / "test_icd.json")
        << R"({"file_format_version": "1.0.0", "ICD": {"library_path": ")" << library.string()
        << R"(", "api_version": "1.3.0"}})";
    const std::string installed = installedVulkanDriversKey();
    EXPECT_NE(installed, before) << "a driver was installed";
    EXPECT_EQ(installedVulkanDriversKey(), installed);

    std::ofstream(library) << "a newer driver";
    EXPECT_NE(installedVulkanDriversKey(), installed) << "its library was replaced";

    fs::remove(root / "vulkan" / "icd.d" / "test_icd.json");
    EXPECT_EQ(installedVulkanDriversKey(), before) << "the driver was removed";
    fs::remove_all(root);
}

} // namespace
} // namespace pelto::GPU
