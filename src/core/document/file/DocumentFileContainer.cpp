// The container and folder forms of the document file, and single-entry edits of a container.

#include "core/document/file/DocumentFile.h"
#include "core/document/file/StoredZip.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <list>
#include <random>
#include <stdexcept>

namespace pelto::DocumentFile {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view payloadName = payloadEntryName;
constexpr std::string_view mimeTypeName = "mimetype";
constexpr std::string_view imagesPrefix = "images/";
constexpr std::string_view previewsPrefix = "previews/";

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string_view textOf(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool beginsWithLocalHeader(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 0x50 && bytes[1] == 0x4B && bytes[2] == 0x03 && bytes[3] == 0x04;
}

/// An image read under the name `claimedHash`, or nothing when the name is not a content hash or the
/// bytes are not the ones it names (a renamed or damaged entry): such an image is dropped, since a
/// layer that names the hash must never show other bytes.
ImageAssetPtr verifiedImage(std::vector<std::uint8_t> data, std::string_view claimedHash) {
    if (!ImageAsset::isWellFormedHash(claimedHash))
        return nullptr;
    ImageAssetPtr asset = ImageAsset::make(std::move(data), claimedHash);
    return asset->hash() == claimedHash ? asset : nullptr;
}

/// The images and previews of a container. The archive hands out views, and its directory may point
/// many names at one stored range (the archive reader checks such a range once): no writer does
/// that, and copying and hashing the range once per name would cost minutes for a crafted file of a
/// few megabytes. So a range is looked at once, and one that more than one entry claims gives no
/// image or preview at all.
std::map<std::string, ImageAssetPtr>
containerImages(const std::map<std::string, StoredZip::EntryData>& entries) {
    using Range = std::pair<const std::uint8_t*, std::size_t>;
    std::map<Range, std::size_t> claims;
    for (const auto& [name, data] : entries)
        ++claims[{data.data(), data.size()}];
    const auto claimedOnce = [&](StoredZip::EntryData data) {
        // An empty range holds no bytes to share, wherever it points.
        return data.empty() || claims.at({data.data(), data.size()}) == 1;
    };

    std::map<std::string, ImageAssetPtr> images;
    std::size_t refused = 0;
    for (const auto& [name, data] : entries) {
        if (!name.starts_with(imagesPrefix))
            continue;
        const std::string hash = name.substr(imagesPrefix.size());
        if (!ImageAsset::isWellFormedHash(hash))
            continue;
        if (!claimedOnce(data)) {
            ++refused;
            continue;
        }
        if (ImageAssetPtr asset = verifiedImage({data.begin(), data.end()}, hash))
            images.emplace(hash, std::move(asset));
    }
    for (const auto& [name, data] : entries) {
        if (!name.starts_with(previewsPrefix))
            continue;
        const auto image = images.find(name.substr(previewsPrefix.size()));
        if (image == images.end())
            continue;
        if (!claimedOnce(data)) {
            ++refused;
            continue;
        }
        image->second->setPreview(std::vector<std::uint8_t>(data.begin(), data.end()));
    }
    if (refused > 0)
        std::fprintf(stderr,
                     "Pelto document file: image or preview entries that share their stored bytes with "
                     "another entry were not read (%zu).\n",
                     refused);
    return images;
}

/// The whole file, or nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

void writeFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (out)
        out.close();
    if (!out)
        throw FileSystemError("write", path, std::make_error_code(std::errc::io_error));
}

/// The regular files of a folder whose names are content hashes. Anything else in it (hidden files,
/// folders, links, devices, other names) is left alone: names from a file never reach a path
/// unchecked. A folder that cannot be listed has none.
std::vector<std::string> hashNamedFiles(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return names;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            break;
        const std::string name = it->path().filename().string();
        std::error_code statusError;
        if (ImageAsset::isWellFormedHash(name) && fs::is_regular_file(it->symlink_status(statusError)))
            names.push_back(name);
    }
    return names;
}

/// Six random hexadecimal digits for a temporary folder name.
std::string randomSuffix() {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::random_device source;
    std::string out;
    for (int i = 0; i < 6; ++i)
        out.push_back(digits[source() % 16]);
    return out;
}

/// Swaps `prepared` into `target`: an existing target is exchanged atomically and the old folder,
/// now at `prepared`, removed; a missing one is a plain rename.
void moveIntoPlace(const fs::path& prepared, const fs::path& target) {
    std::error_code error;
    const bool exists = fs::exists(fs::symlink_status(target, error));
    if (!exists) {
        fs::rename(prepared, target, error);
        if (error)
            throw FileSystemError("move", target, error);
        return;
    }
    if (::renameat2(AT_FDCWD, prepared.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        fs::remove_all(prepared, error); // the old folder; a leftover costs space, not data
        return;
    }
    const int exchangeError = errno;
    if (exchangeError != EINVAL && exchangeError != ENOSYS && exchangeError != ENOTSUP)
        throw FileSystemError("replace", target, std::error_code(exchangeError, std::generic_category()));
    // File systems without an atomic exchange: move the old folder aside first, so that a failure
    // in between can put it back.
    const fs::path aside = fs::path(prepared).concat(".old");
    fs::rename(target, aside, error);
    if (error)
        throw FileSystemError("replace", target, error);
    fs::rename(prepared, target, error);
    if (error) {
        std::error_code restoreError;
        fs::rename(aside, target, restoreError);
        throw FileSystemError("replace", target, error);
    }
    fs::remove_all(aside, error);
}

} // namespace

FileSystemError::FileSystemError(const std::string& action, const std::filesystem::path& path,
                                 std::error_code code)
    : Error("Could not " + action + " \"" + path.string() + "\" (" + code.message() + ")."), code_(code) {}

// ---- The container

std::vector<std::uint8_t> containerData(const Document& document, std::span<const ExtraEntry> extras) {
    const std::string payloadBytes = encode(document);
    std::vector<StoredZip::Entry> entries;
    entries.push_back({std::string(mimeTypeName), bytesOf(mimeType)});
    entries.push_back({std::string(payloadName), bytesOf(payloadBytes)});
    for (const ExtraEntry& extra : extras)
        entries.push_back({extra.name, extra.data});
    // Previews are copied out under each image's lock; a list keeps every copy where the entries'
    // views point until the archive is written.
    std::list<std::vector<std::uint8_t>> previews;
    for (const std::string& hash : usedImages(document)) {
        const auto found = document.images().find(hash);
        if (found == document.images().end() || !found->second || !ImageAsset::isWellFormedHash(hash))
            continue;
        entries.push_back({std::string(imagesPrefix) + hash, found->second->data()});
        if (std::optional<std::vector<std::uint8_t>> preview = found->second->preview()) {
            previews.push_back(std::move(*preview));
            entries.push_back({std::string(previewsPrefix) + hash, previews.back()});
        }
    }
    return StoredZip::write(entries);
}

Document document(std::span<const std::uint8_t> container) {
    // The platform's serialized package form has no reader here; such bytes hold no document for us.
    if (!beginsWithLocalHeader(container))
        throw FileError::missingDocument();
    const std::map<std::string, StoredZip::EntryData> entries = StoredZip::read(container);
    const auto payloadEntry = entries.find(std::string(payloadName));
    if (payloadEntry == entries.end())
        throw FileError::missingDocument();

    std::map<std::string, ImageAssetPtr> images = containerImages(entries);
    return decode(textOf(payloadEntry->second), std::move(images));
}

std::optional<std::vector<std::uint8_t>> entry(std::string_view name,
                                               std::span<const std::uint8_t> container) {
    if (!beginsWithLocalHeader(container))
        return std::nullopt;
    try {
        const auto entries = StoredZip::read(container);
        const auto found = entries.find(std::string(name));
        if (found == entries.end())
            return std::nullopt;
        return std::vector<std::uint8_t>(found->second.begin(), found->second.end());
    } catch (const StoredZip::Failure&) {
        return std::nullopt;
    }
}

std::vector<std::uint8_t> settingEntry(std::string_view name,
                                       std::optional<std::span<const std::uint8_t>> data,
                                       std::span<const std::uint8_t> container) {
    if (name == mimeTypeName || name == payloadName)
        throw std::invalid_argument("settingEntry cannot set the entry " + std::string(name));
    if (!beginsWithLocalHeader(container))
        throw FileError::missingDocument();
    // Views into `container`, which the caller keeps alive for the call; it is never changed.
    const std::map<std::string, StoredZip::EntryData> entries = StoredZip::read(container);
    const auto payloadEntry = entries.find(std::string(payloadName));
    if (payloadEntry == entries.end())
        throw FileError::missingDocument();

    std::vector<StoredZip::Entry> list;
    list.reserve(entries.size() + 1);
    if (const auto mime = entries.find(std::string(mimeTypeName)); mime != entries.end())
        list.push_back({mime->first, mime->second});
    list.push_back({payloadEntry->first, payloadEntry->second});
    for (const auto& [entryName, bytes] : entries) { // a map: ascending by name
        if (entryName != mimeTypeName && entryName != payloadName && entryName != name)
            list.push_back({entryName, bytes});
    }
    if (data)
        list.push_back({std::string(name), *data});
    return StoredZip::write(list);
}

// ---- The folder form

Document read(const std::filesystem::path& folder) {
    const fs::path payloadPath = folder / payloadName;
    std::error_code error;
    if (!fs::exists(payloadPath, error))
        throw FileError::missingDocument();

    std::map<std::string, ImageAssetPtr> images;
    for (const std::string& hash : hashNamedFiles(folder / "images")) {
        if (std::optional<std::vector<std::uint8_t>> data = readFile(folder / "images" / hash)) {
            if (ImageAssetPtr asset = verifiedImage(std::move(*data), hash))
                images.emplace(hash, std::move(asset));
        }
    }
    for (const std::string& hash : hashNamedFiles(folder / "previews")) {
        const auto image = images.find(hash);
        if (image != images.end())
            image->second->setPreview(readFile(folder / "previews" / hash));
    }

    const std::optional<std::vector<std::uint8_t>> payloadBytes = readFile(payloadPath);
    if (!payloadBytes)
        throw FileSystemError("read", payloadPath, std::make_error_code(std::errc::io_error));
    Document doc = decode(textOf(*payloadBytes), std::move(images));
    // The folder's own name wins over the stored one, so a renamed document shows its new name.
    const fs::path named = folder.filename().empty() ? folder.parent_path() : folder;
    doc.name = named.stem().string();
    return doc;
}

void write(const Document& document, const std::filesystem::path& folder) {
    const fs::path target = folder.filename().empty() ? folder.parent_path() : folder;
    const fs::path prepared =
        target.parent_path() / (target.filename().string() + "." + randomSuffix() + ".tmp");
    std::error_code error;
    fs::create_directories(prepared / "images", error);
    if (error)
        throw FileSystemError("create", prepared, error);
    try {
        const std::string payloadBytes = encode(document);
        writeFile(prepared / payloadName, bytesOf(payloadBytes));
        for (const std::string& hash : usedImages(document)) {
            const auto found = document.images().find(hash);
            if (found == document.images().end() || !found->second || !ImageAsset::isWellFormedHash(hash))
                continue;
            writeFile(prepared / "images" / hash, found->second->data());
            if (const std::optional<std::vector<std::uint8_t>> preview = found->second->preview()) {
                fs::create_directories(prepared / "previews", error);
                if (error)
                    throw FileSystemError("create", prepared / "previews", error);
                writeFile(prepared / "previews" / hash, *preview);
            }
        }
        moveIntoPlace(prepared, target);
    } catch (...) {
        std::error_code cleanup;
        fs::remove_all(prepared, cleanup);
        throw;
    }
}

} // namespace pelto::DocumentFile
