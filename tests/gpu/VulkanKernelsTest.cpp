// The built-in kernel text checked by the reference GLSL compiler, glslangValidator, with the macros
// the Vulkan device compiles it with: every kernel of the text, at every span a device may choose.

#include "gpu/VulkanKernels_p.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace pelto::GPU {
namespace vulkankernelstest {

struct Checked {
    int status = -1;
    std::string output;
};

Checked validate(const std::filesystem::path& file, std::string_view kernel, int span) {
    std::string command = PELTO_GLSLANG_VALIDATOR " -V --target-env vulkan1.1 -S comp -o /dev/null";
    for (const vulkan::KernelDefinition& d : vulkan::kernelDefinitions(kernel, span))
        command += " -D" + d.name + "=" + d.value;
    command += " '" + file.string() + "' 2>&1";
    Checked checked;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return checked;
    std::array<char, 4096> chunk;
    while (const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe))
        checked.output.append(chunk.data(), n);
    checked.status = pclose(pipe);
    return checked;
}

TEST(VulkanKernelsTest, TheReferenceCompilerAcceptsEveryKernel) {
    if (std::string_view(PELTO_GLSLANG_VALIDATOR).empty())
        GTEST_SKIP() << "glslangValidator was not found when the build was configured";
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("pelto-kernels-" + std::to_string(getpid()) + ".comp");
    {
        std::ofstream out(file, std::ios::binary);
        const std::string_view text = vulkan::kernelSource();
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        ASSERT_TRUE(out.good());
    }
    for (const std::string_view kernel : {"RASTER_KERNEL", "BLUR_KERNEL", "MIP_KERNEL"}) {
        for (const int span : {1, 2, 4, 8, 16}) {
            const Checked checked = validate(file, kernel, span);
            EXPECT_EQ(checked.status, 0) << kernel << " at span " << span << ":\n" << checked.output;
        }
    }
    std::filesystem::remove(file);
}

TEST(VulkanKernelsTest, TheTextTakesItsNumbersFromTheDefinitions) {
    // The text must not fix a number the C++ side defines, or the two could drift apart.
    const std::string_view text = vulkan::kernelSource();
    for (const char* name : {"TILE", "CLIP_LEVELS", "GROUP_LEVELS", "MAX_IMAGES", "SPAN", "STRIP"})
        EXPECT_EQ(text.find("#define " + std::string(name) + " "), std::string_view::npos) << name;
    EXPECT_NE(text.find("#version 450"), std::string_view::npos);
}

} // namespace vulkankernelstest
} // namespace pelto::GPU
