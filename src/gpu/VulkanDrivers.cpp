#include "gpu/VulkanDrivers.h"

#include "base/HexText.h"
#include "base/PortableSHA256.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

namespace pelto::GPU {

namespace {

namespace fs = std::filesystem;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

/// The folders of a colon-separated list, `fallback` when the variable is unset or empty.
std::vector<fs::path> folders(const char* variable, std::string_view fallback) {
    std::string list = environment(variable);
    if (list.empty())
        list = fallback;
    std::vector<fs::path> out;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        if (end > start)
            out.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

/// The loader's manifest folders on Linux, in its order of search.
std::vector<fs::path> manifestFolders() {
    const std::string home = environment("HOME");
    std::vector<fs::path> roots;
    const std::string configHome = environment("XDG_CONFIG_HOME");
    roots.emplace_back(!configHome.empty() ? fs::path(configHome) : fs::path(home) / ".config");
    for (const fs::path& p : folders("XDG_CONFIG_DIRS", "/etc/xdg"))
        roots.push_back(p);
    roots.emplace_back("/etc");
    roots.emplace_back("/usr/local/etc");
    const std::string dataHome = environment("XDG_DATA_HOME");
    roots.emplace_back(!dataHome.empty() ? fs::path(dataHome) : fs::path(home) / ".local/share");
    for (const fs::path& p : folders("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        roots.push_back(p);
    std::vector<fs::path> out;
    for (const fs::path& root : roots)
        out.push_back(root / "vulkan" / "icd.d");
    return out;
}

/// A file's path, size and modification time on one line; the path alone when it cannot be read.
std::string stamp(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (error)
        return file.string() + " -\n";
    const auto time = fs::last_write_time(file, error);
    return file.string() + ' ' + std::to_string(size) + ' ' +
           std::to_string(error ? 0 : time.time_since_epoch().count()) + '\n';
}

/// The driver library a manifest names by path (a bare file name is searched by the system's linker,
/// whose libraries change with the manifest's package).
std::string library(const fs::path& manifest) {
    std::ifstream in(manifest, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t key = text.find("\"library_path\"");
    if (key == std::string::npos)
        return "";
    const std::size_t open = text.find('"', text.find(':', key));
    const std::size_t close = open == std::string::npos ? open : text.find('"', open + 1);
    if (close == std::string::npos)
        return "";
    const fs::path named(text.substr(open + 1, close - open - 1));
    if (!named.has_parent_path())
        return "";
    return stamp(named.is_absolute() ? named : manifest.parent_path() / named);
}

/// The stamps of a manifest file, or of the manifests in a folder, and of the libraries they name.
std::string manifests(const fs::path& place) {
    std::error_code error;
    if (!fs::is_directory(place, error))
        return stamp(place) + library(place);
    std::vector<fs::path> found;
    for (fs::directory_iterator it(place, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".json")
            found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    std::string out;
    for (const fs::path& manifest : found)
        out += stamp(manifest) + library(manifest);
    return out;
}

} // namespace

std::string installedVulkanDriversKey() {
    std::string key;
    for (const char* variable : {"VK_DRIVER_FILES", "VK_ICD_FILENAMES", "VK_ADD_DRIVER_FILES",
                                 "VK_LOADER_DRIVERS_SELECT", "VK_LOADER_DRIVERS_DISABLE"})
        key += std::string(variable) + '=' + environment(variable) + '\n';
    // Files the variables name replace the folders' search (or add to it).
    for (const char* variable : {"VK_DRIVER_FILES", "VK_ICD_FILENAMES", "VK_ADD_DRIVER_FILES"}) {
        if (!environment(variable).empty()) {
            for (const fs::path& place : folders(variable, ""))
                key += manifests(place);
        }
    }
    for (const fs::path& folder : manifestFolders())
        key += manifests(folder);
    const PortableSHA256::Digest digest =
        PortableSHA256::compute(std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()));
    return lowerHex(std::span(digest).first(16));
}

} // namespace pelto::GPU
