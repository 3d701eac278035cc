#include "ui/toolbar/ImageFiles.h"

#include "base/RegularFile.h"

namespace pelto::ImageFiles {

std::optional<std::vector<std::uint8_t>> read(const std::filesystem::path& path, std::uint64_t limit) {
    const RegularFile::Contents contents = RegularFile::read(path, RegularFile::Links::follow, limit);
    if (!contents.bytes)
        return std::nullopt;
    return std::vector<std::uint8_t>(contents.bytes->begin(), contents.bytes->end());
}

} // namespace pelto::ImageFiles
