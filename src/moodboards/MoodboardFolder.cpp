#include "moodboards/MoodboardFolder.h"

#include "core/document/file/ImageHeader.h"
#include "render/image/Bitmap.h"
#include "render/image/ImageCodec.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace pelto::MoodboardFolder {
namespace fs = std::filesystem;

namespace {

// How far the search for a moved folder reaches below the home folder, and how many folders it
// looks at in all, so that a huge home folder cannot stall a sync.
constexpr int homeSearchDepth = 3;
constexpr int searchBudget = 20000;

struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

Bytes encodeIdentity(Identity id) {
    Bytes bytes;
    for (std::uint64_t value : {id.device, id.inode})
        for (int i = 0; i < 8; ++i)
            bytes.data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return bytes;
}

std::optional<Identity> decodeIdentity(const std::optional<Bytes>& bytes) {
    if (!bytes || bytes->data.size() != 16)
        return std::nullopt;
    Identity id;
    for (int i = 0; i < 8; ++i) {
        id.device |= std::uint64_t{bytes->data[i]} << (8 * i);
        id.inode |= std::uint64_t{bytes->data[8 + i]} << (8 * i);
    }
    return id;
}

std::optional<Identity> identityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool isDirectory(const std::string& path) {
    return identityOf(path).has_value();
}

std::string normal(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    if (ec)
        p = fs::path(path);
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Breadth-first through `root` down to `depth` levels for the folder with `id`, skipping trash and
// hidden folders and never following a symbolic link.
std::optional<std::string> search(const std::string& root, Identity id, int depth, int& budget) {
    std::deque<std::pair<fs::path, int>> queue{{fs::path(root), 0}};
    while (!queue.empty() && budget > 0) {
        auto [dir, level] = queue.front();
        queue.pop_front();
        std::error_code ec;
        fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            if (--budget <= 0)
                break;
            const std::string name = it->path().filename().string();
            if (name.empty() || name.front() == '.')
                continue;
            std::error_code sec;
            if (!it->is_directory(sec) || it->is_symlink(sec))
                continue;
            const std::string path = it->path().string();
            if (inTrash(path))
                continue;
            const std::optional<Identity> found = identityOf(path);
            if (found && found->device == id.device && found->inode == id.inode)
                return path;
            if (level + 1 < depth)
                queue.emplace_back(it->path(), level + 1);
        }
    }
    return std::nullopt;
}

} // namespace

bool isImageExtension(std::string_view extension) {
    static constexpr std::array<std::string_view, 11> extensions{"png",  "jpg", "jpeg", "gif", "heic", "heif",
                                                                 "webp", "tif", "tiff", "bmp", "avif"};
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

MoodboardLink link(const std::string& path) {
    const std::string folder = normal(path);
    std::optional<Bytes> bookmark;
    if (const std::optional<Identity> id = identityOf(folder))
        bookmark = encodeIdentity(*id);
    return MoodboardLink::folder(folder, bookmark);
}

bool inTrash(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view piece = path.substr(start, end - start);
        // The freedesktop trash keeps files in ".../Trash/files" of the data home and in ".Trash-UID"
        // of other volumes; ".Trash" and ".Trashes" are the trash folders of other systems' disks.
        if (piece == ".Trash" || piece == ".Trashes" || piece.starts_with(".Trash-"))
            return true;
        if (piece == "Trash" && path.substr(end).starts_with("/files"))
            return true;
        start = end + 1;
    }
    return false;
}

std::optional<std::pair<std::string, MoodboardLink>> locate(const MoodboardLink& link) {
    if (!link.board.empty() && !inTrash(link.board) && isDirectory(link.board))
        return std::pair{normal(link.board), link};
    const std::optional<Identity> id = decodeIdentity(link.bookmark);
    if (!id)
        return std::nullopt;
    int budget = searchBudget;
    std::optional<std::string> found;
    if (!link.board.empty()) {
        const std::string parent = fs::path(normal(link.board)).parent_path().string();
        if (!parent.empty() && isDirectory(parent))
            found = search(parent, *id, 1, budget);
    }
    if (!found) {
        if (const char* home = std::getenv("HOME"); home && *home && isDirectory(home))
            found = search(home, *id, homeSearchDepth, budget);
    }
    if (!found)
        return std::nullopt;
    MoodboardLink renewed = MoodboardFolder::link(*found);
    if (!renewed.bookmark)
        renewed.bookmark = link.bookmark;
    return std::pair{renewed.board, renewed};
}

bool nameLess(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t ei = i;
            std::size_t ej = j;
            while (ei < a.size() && digit(a[ei]))
                ++ei;
            while (ej < b.size() && digit(b[ej]))
                ++ej;
            // Compare the runs by value: without their leading zeros, the longer is larger.
            std::size_t si = i;
            std::size_t sj = j;
            while (si + 1 < ei && a[si] == '0')
                ++si;
            while (sj + 1 < ej && b[sj] == '0')
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj;
            const int order = a.substr(si, ei - si).compare(b.substr(sj, ej - sj));
            if (order != 0)
                return order < 0;
            i = ei;
            j = ej;
            continue;
        }
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[j]));
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

std::string itemID(std::string_view name, double modified, std::uintmax_t size) {
    const auto seconds = static_cast<long long>(std::round(modified));
    return std::string(name) + "@" + std::to_string(seconds) + "-" + std::to_string(size);
}

std::string fileURL(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

std::optional<std::string> pathOfFileURL(const std::string& url) {
    const QUrl parsed = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QStringLiteral("file") || !parsed.host().isEmpty())
        return std::nullopt;
    const std::string path = parsed.toLocalFile().toStdString();
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    return path;
}

MoodboardResult<std::vector<PictureFile>> pictureFiles(const std::string& folder, std::size_t limit) {
    struct Entry {
        std::string name;
        std::string path;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        const bool denied = ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
        return denied ? MoodboardError::folderNoAccess : MoodboardError::folderMissing;
    }
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.')
            continue;
        entries.push_back({std::move(name), it->path().string()});
    }
    if (ec)
        return MoodboardError::folderMissing;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return nameLess(a.name, b.name); });

    std::vector<PictureFile> files;
    for (Entry& entry : entries) {
        if (files.size() >= limit)
            break;
        const std::string extension = fs::path(entry.name).extension().string();
        if (extension.size() < 2 || !isImageExtension(lower(extension.substr(1))))
            continue;
        // Only regular files: a directory named like a picture is no item, and a symbolic link could
        // lead out of the folder. A file whose status cannot be read is listed with time and size 0.
        PictureFile file{std::move(entry.name), std::move(entry.path), 0, 0};
        struct stat st {};
        if (::lstat(file.path.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode))
                continue;
            file.modified =
                static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
            file.size = static_cast<std::uintmax_t>(st.st_size);
        }
        files.push_back(std::move(file));
    }
    return files;
}

MoodboardResult<MoodboardBoard> board(const MoodboardLink& link) {
    const std::optional<std::pair<std::string, MoodboardLink>> located = locate(link);
    if (!located)
        return MoodboardError::folderMissing;
    const std::string& folder = located->first;
    MoodboardResult<std::vector<PictureFile>> files = pictureFiles(folder, moodboardItemLimit);
    if (const MoodboardError* error = std::get_if<MoodboardError>(&files))
        return *error;

    MoodboardBoard result;
    result.link = located->second;
    result.title = fs::path(folder).filename().string();
    for (const PictureFile& file : std::get<std::vector<PictureFile>>(files)) {
        result.items.push_back(MoodboardRemoteItem{itemID(file.name, file.modified, file.size),
                                                   fs::path(file.name).stem().string(), fileURL(file.path),
                                                   fileURL(file.path)});
    }
    result.complete = result.items.size() < moodboardItemLimit;
    return result;
}

std::optional<MoodboardBytes> readInside(const std::string& file, const std::string& folder) {
    std::error_code ec;
    const fs::path canonicalFolder = fs::canonical(folder, ec);
    if (ec)
        return std::nullopt;
    const fs::path target(file);
    // The file's own name must not lead elsewhere, and its folder must be the board's folder.
    const fs::path parent = fs::canonical(target.parent_path(), ec);
    if (ec || parent != canonicalFolder)
        return std::nullopt;
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    const fs::path path = parent / name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uintmax_t>(st.st_size) > maxFileBytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    MoodboardBytes data(static_cast<std::size_t>(st.st_size));
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (in.gcount() != static_cast<std::streamsize>(data.size()))
        return std::nullopt;
    return data;
}

MoodboardResult<MoodboardBytes> fitted(MoodboardBytes data) {
    const std::span<const std::uint8_t> bytes(data);
    const std::optional<Size> size = ImageHeader::pixelSize(bytes);
    const bool png =
        bytes.size() > 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
    const bool jpeg = bytes.size() > 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
    if ((png || jpeg) && size && size->width >= 1 && size->height >= 1 &&
        std::max(size->width, size->height) <= maxPixelSide && ImageHeader::orientation(bytes) == 1 &&
        static_cast<double>(size->width) * size->height <= static_cast<double>(ImageCodec::maxSourcePixels)) {
        // Pass through only what the codec would read too, so a damaged file is refused here.
        if (ImageCodec::thumbnail(bytes, 1))
            return data;
        return MoodboardError::unreadable;
    }
    const BitmapPtr picture = ImageCodec::thumbnail(bytes, maxPixelSide);
    if (!picture)
        return MoodboardError::unreadable;
    return encode(*picture, !picture->opaque());
}

MoodboardResult<MoodboardBytes> image(const std::string& imageURL, const MoodboardLink& board) {
    const std::optional<std::string> path = pathOfFileURL(imageURL);
    if (!path || board.service != MoodboardService::folder)
        return MoodboardError::unreadable;
    const std::optional<std::pair<std::string, MoodboardLink>> located = locate(board);
    if (!located)
        return MoodboardError::unreadable;
    std::optional<MoodboardBytes> data = readInside(*path, located->first);
    if (!data)
        return MoodboardError::unreadable;
    return fitted(std::move(*data));
}

MoodboardResult<MoodboardBytes> encode(const Bitmap& picture, bool hasAlpha) {
    const std::optional<std::vector<std::uint8_t>> data = hasAlpha && !picture.opaque()
                                                              ? ImageCodec::encodePNG(picture)
                                                              : ImageCodec::encodeJPEG(picture, 0.85);
    if (!data)
        return MoodboardError::unreadable;
    return *data;
}

} // namespace pelto::MoodboardFolder
