#pragma once

// What the export tests need besides the scene fixtures: outside checkers run as child processes
// (argument vectors, never a shell), a scratch folder for the files they read, and picture
// comparison of premultiplied argb32 bitmaps.

#include "render/image/Bitmap.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace pelto::exporttest {

/// The full path of an executable named `name` in one of the PATH folders; nothing when absent.
[[nodiscard]] std::optional<std::string> findTool(const std::string& name);

/// The message a test skips with when a checker is missing.
[[nodiscard]] std::string missingTool(const std::string& name);

struct ToolResult {
    int exitCode = -1;
    /// Standard output and standard error, interleaved.
    std::string output;
};

/// Runs `program` (a full path) with `args` (without the program name), standard input empty and its
/// output captured; nothing when it cannot be started or did not exit normally.
[[nodiscard]] std::optional<ToolResult> runTool(const std::string& program,
                                                const std::vector<std::string>& args);

/// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    /// Writes `bytes` into the file `name` in the folder and returns its path.
    std::filesystem::path write(const std::string& name, std::span<const std::uint8_t> bytes) const;
    std::filesystem::path write(const std::string& name, const std::string& text) const;
    /// The bytes of the file `name`; nothing when it cannot be read.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> read(const std::string& name) const;

private:
    std::filesystem::path path_;
};

/// How far two pictures of the same size lie apart, over every channel of every premultiplied pixel.
struct Difference {
    double mean = 0;
    int worst = 0;
};
/// Nothing when the sizes differ or either is not argb32.
[[nodiscard]] std::optional<Difference> compare(const Bitmap& a, const Bitmap& b);

/// The bitmap composited over an opaque white ground.
[[nodiscard]] BitmapPtr overWhite(const Bitmap& bitmap);

/// A premultiplied pixel's channels.
struct Channels {
    int r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Channels&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Channels& c);
[[nodiscard]] Channels channels(const Bitmap& bitmap, int x, int y);

/// Decodes PNG, JPEG or WebP data at full size.
[[nodiscard]] BitmapPtr decode(std::span<const std::uint8_t> data);

} // namespace pelto::exporttest
