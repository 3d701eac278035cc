#include "base/RegularFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace pelto {
namespace regularfiletest {

namespace fs = std::filesystem;

// Each case lays one entry at "entry" in a fresh folder; none may block, so a pipe with no writer is
// among them and the test would hang (and time out by name) if opening waited for one.
TEST(RegularFile, ReadsOnlyRegularFilesAndNeverBlocks) {
    char pattern[] = "/tmp/pelto-regularfile-XXXXXX";
    const fs::path folder = ::mkdtemp(pattern);
    const auto write = [](const fs::path& path, const std::string& text) { std::ofstream(path) << text; };
    write(folder / "target", "bytes");
    struct Case {
        const char* label;
        std::function<void(const fs::path&)> make;
        RegularFile::Links links;
        std::optional<std::string> bytes;
        int error;
    };
    const Case cases[] = {
        {"a file", [&](const fs::path& p) { write(p, "hello"); }, RegularFile::Links::refuse, "hello", 0},
        {"an empty file", [&](const fs::path& p) { write(p, ""); }, RegularFile::Links::refuse, "", 0},
        {"nothing", [](const fs::path&) {}, RegularFile::Links::follow, std::nullopt, ENOENT},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, RegularFile::Links::follow,
         std::nullopt, EISDIR},
        {"a pipe without a writer", [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); },
         RegularFile::Links::follow, std::nullopt, EINVAL},
        {"a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         RegularFile::Links::follow, std::nullopt, EINVAL},
        {"a link to a file, followed", [&](const fs::path& p) { fs::create_symlink(folder / "target", p); },
         RegularFile::Links::follow, "bytes", 0},
        {"a link to a file, refused", [&](const fs::path& p) { fs::create_symlink(folder / "target", p); },
         RegularFile::Links::refuse, std::nullopt, ELOOP},
        {"a link loop", [](const fs::path& p) { fs::create_symlink(p, p); }, RegularFile::Links::follow,
         std::nullopt, ELOOP},
    };
    for (const Case& c : cases) {
        const fs::path entry = folder / "entry";
        c.make(entry);
        const RegularFile::Contents read = RegularFile::read(entry, c.links);
        EXPECT_EQ(read.bytes, c.bytes) << c.label;
        EXPECT_EQ(read.error, c.error) << c.label;
        fs::remove_all(entry);
    }
    const RegularFile::Contents large = RegularFile::read(folder / "target", RegularFile::Links::follow, 4);
    EXPECT_FALSE(large.bytes);
    EXPECT_EQ(large.error, EFBIG);
    fs::remove_all(folder);
}

} // namespace regularfiletest
} // namespace pelto
