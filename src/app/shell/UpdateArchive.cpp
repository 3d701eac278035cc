#include "app/shell/UpdateArchive.h"

#include "base/DecimalText.h"
#include "base/HexText.h"
#include "base/PortableSHA256.h"
#include "base/RegularFile.h"
#include "core/coding/Json.h"
#include "figimport/ZipArchive.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <charconv>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <vector>

#ifndef PELTO_UPDATE_PUBLIC_KEY
#define PELTO_UPDATE_PUBLIC_KEY ""
#endif

namespace pelto {

UpdateError UpdateError::noPlace() {
    return {Kind::noPlace,
            "Pelto cannot write to its folder or to Applications. Move it to Applications and try again."};
}
UpdateError UpdateError::damaged() {
    return {Kind::damaged, "The download is damaged. Please try again later."};
}
UpdateError UpdateError::notTrusted() {
    return {Kind::notTrusted,
            "The download is not a notarised Pelto from its developer and was not installed."};
}
UpdateError UpdateError::notNewer() {
    return {Kind::notNewer, "The download is not newer than this version."};
}
UpdateError UpdateError::cancelled() {
    return {Kind::cancelled, "The update was cancelled."};
}
UpdateError UpdateError::download(const std::string& description) {
    return {Kind::download, description};
}

namespace UpdateArchive {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t typeMask = S_IFMT;

std::string fileRecord(std::uint32_t permissions, std::span<const std::uint8_t> bytes) {
    char mode[8];
    const auto end = std::to_chars(mode, mode + sizeof mode, permissions & 0777u, 8).ptr;
    return "file " + std::string(mode, end) + " " + lowerHex(PortableSHA256::compute(bytes));
}

/// The components of an entry name, or nothing when the name could leave the folder it is
/// unpacked into.
std::optional<std::vector<std::string>> safeComponents(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t slash = std::min(name.find('/', start), name.size());
        std::string part = name.substr(start, slash - start);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        start = slash + 1;
    }
    if (parts.empty())
        return std::nullopt;
    return parts;
}

/// Whether the link target, read from the folder the link lies in, stays inside `root` by its text.
bool linkStaysInside(const std::vector<std::string>& linkParts, const std::string& target) {
    if (target.empty() || target.front() == '/')
        return false;
    std::vector<std::string> at(linkParts.begin(), linkParts.end() - 1);
    std::size_t start = 0;
    while (start <= target.size()) {
        const std::size_t slash = std::min(target.find('/', start), target.size());
        const std::string part = target.substr(start, slash - start);
        if (part == "..") {
            if (at.empty())
                return false;
            at.pop_back();
        } else if (!part.empty() && part != ".") {
            at.push_back(part);
        }
        start = slash + 1;
    }
    return true;
}

/// No folder on the way to `path` below `root` may be a link: a write through one could land
/// anywhere the link points.
bool noLinkOnTheWay(const fs::path& root, const std::vector<std::string>& parts) {
    fs::path at = root;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        at /= parts[i];
        std::error_code error;
        if (fs::is_symlink(fs::symlink_status(at, error)))
            return false;
    }
    return true;
}

bool inside(const fs::path& root, const fs::path& path) {
    const auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return r == root.end();
}

} // namespace

std::optional<Key> parseKey(std::string_view text) {
    if (text.size() != 64)
        return std::nullopt;
    Key key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, value, 16);
        if (error != std::errc{} || end != text.data() + 2 * i + 2)
            return std::nullopt;
        key[i] = static_cast<std::uint8_t>(value);
    }
    return key;
}

std::optional<Key> builtInKey() {
    return parseKey(PELTO_UPDATE_PUBLIC_KEY);
}

bool signatureValid(std::span<const std::uint8_t> archive, std::span<const std::uint8_t> signature,
                    const Key& key) {
    if (signature.size() != 64)
        return false;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!publicKey || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), archive.data(),
                            archive.size()) == 1;
}

std::optional<std::int64_t> parseBuild(std::string_view text) {
    return wholeDecimal(text);
}

std::optional<std::int64_t> bundleBuild(const fs::path& app) {
    const RegularFile::Contents info =
        RegularFile::read(app / "Info.json", RegularFile::Links::refuse, 1 << 20);
    if (!info.bytes)
        return std::nullopt;
    const Json json = parseJsonBounded(*info.bytes).value_or(Json());
    if (!json.is_object())
        return std::nullopt;
    const auto version = json.find("CFBundleVersion");
    if (version == json.end() || !version->is_string())
        return std::nullopt;
    return parseBuild(version->get_ref<const std::string&>());
}

namespace {

Unpacked unpackInto(std::span<const std::uint8_t> archive, const fs::path& into, const Limits& limits) {
    std::error_code ignored;
    std::optional<ZipArchive> zip;
    try {
        zip.emplace(archive);
    } catch (const Error&) {
        throw UpdateError::damaged();
    }
    if (zip->entries().size() > limits.entries)
        throw UpdateError::damaged();
    fs::create_directories(into);

    Unpacked unpacked;
    std::uint64_t budget = limits.totalBytes;
    for (const auto& [name, entry] : zip->entries()) {
        const auto parts = safeComponents(name);
        if (!parts || !noLinkOnTheWay(into, *parts))
            throw UpdateError::damaged();
        fs::path path = into;
        for (const std::string& part : *parts)
            path /= part;
        const std::uint32_t type = entry.unixMode & typeMask;
        if (type == S_IFDIR || name.back() == '/') {
            fs::create_directories(path);
            continue;
        }
        if (type != 0 && type != S_IFREG && type != S_IFLNK)
            throw UpdateError::damaged();
        std::optional<std::vector<std::uint8_t>> bytes;
        try {
            bytes = zip->read(name, budget);
        } catch (const std::exception&) {
            throw UpdateError::damaged();
        }
        if (!bytes || bytes->size() > budget)
            throw UpdateError::damaged();
        budget -= bytes->size();
        fs::create_directories(path.parent_path());
        if (fs::exists(fs::symlink_status(path)))
            throw UpdateError::damaged();
        if (type == S_IFLNK) {
            const std::string target(bytes->begin(), bytes->end());
            if (!linkStaysInside(*parts, target) || target.find('\0') != std::string::npos)
                throw UpdateError::damaged();
            fs::create_symlink(target, path);
            continue;
        }
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes->data()),
                      static_cast<std::streamsize>(bytes->size()));
            if (!out)
                throw UpdateError::download("The update could not be written to " + path.string() + ".");
        }
        // Only the permission bits travel: set-user-ID and the like never come from a download.
        const std::uint32_t permissions = type == S_IFREG ? (entry.unixMode & 0755u) | 0600u : 0644u;
        fs::permissions(path, static_cast<fs::perms>(permissions), fs::perm_options::replace);
    }

    // A chain of links can lead out though each link's text stays inside; resolve them for real.
    const fs::path root = fs::canonical(into);
    for (const auto& item : fs::recursive_directory_iterator(into)) {
        if (!item.is_symlink())
            continue;
        const fs::path resolved = fs::weakly_canonical(item.path(), ignored);
        if (ignored || !inside(root, resolved))
            throw UpdateError::damaged();
    }

    int apps = 0;
    for (const auto& item : fs::directory_iterator(into)) {
        if (item.path().extension() == ".app" && item.is_directory() && !item.is_symlink()) {
            unpacked.app = item.path();
            ++apps;
        }
    }
    if (apps != 1)
        throw UpdateError::damaged();
    unpacked.manifest = manifestOf(into);
    return unpacked;
}

} // namespace

Unpacked unpack(std::span<const std::uint8_t> archive, const fs::path& into, const Limits& limits) {
    std::error_code ignored;
    fs::remove_all(into, ignored);
    try {
        return unpackInto(archive, into, limits);
    } catch (...) {
        // Nothing half-unpacked stays behind, least of all a link that leads out.
        fs::remove_all(into, ignored);
        throw;
    }
}

Manifest manifestOf(const fs::path& folder) {
    Manifest manifest;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path relative = it->path().lexically_relative(folder);
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            manifest[relative.generic_string()] = "link " + fs::read_symlink(it->path(), error).string();
        } else if (fs::is_directory(status)) {
            manifest[relative.generic_string()] = "folder";
        } else {
            const RegularFile::Contents contents = RegularFile::read(it->path(), RegularFile::Links::refuse);
            const std::string bytes = contents.bytes.value_or(std::string());
            const auto permissions = static_cast<std::uint32_t>(status.permissions()) & 0777u;
            manifest[relative.generic_string()] =
                contents.bytes ? fileRecord(permissions, {reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                          bytes.size()})
                               : "unreadable";
        }
    }
    if (error)
        manifest["."] = "unreadable";
    return manifest;
}

} // namespace UpdateArchive
} // namespace pelto
