#include "moodboards/MoodboardPhotos.h"

#include "moodboards/MoodboardFolder.h"
#include "render/image/Bitmap.h"
#include "render/image/ImageCodec.h"

#include <QStandardPaths>
#include <QString>

#include <cctype>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace pelto::MoodboardPhotos {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view scheme = "pelto-photos:";
// Albums nest this deep at most, so a deep or looping tree cannot hold up the album menu.
constexpr int albumDepth = 4;

bool isDirectoryNoLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A relative identifier made only of plain names: no empty, ".", ".." or hidden piece and no leading
// slash, so joining it to the Pictures folder stays inside.
bool isPlainRelative(std::string_view id) {
    if (id.empty() || id.front() == '/' || id.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (start <= id.size()) {
        const std::size_t end = std::min(id.find('/', start), id.size());
        const std::string_view piece = id.substr(start, end - start);
        if (piece.empty() || piece.front() == '.')
            return false;
        start = end + 1;
    }
    return true;
}

bool hasPictures(const std::string& folder) {
    const MoodboardResult<std::vector<MoodboardFolder::PictureFile>> files =
        MoodboardFolder::pictureFiles(folder, 1);
    const auto* list = std::get_if<std::vector<MoodboardFolder::PictureFile>>(&files);
    return list && !list->empty();
}

std::vector<MoodboardAlbum> albumsIn(const std::string& root, const std::string& relative, int depth) {
    std::vector<MoodboardAlbum> out;
    if (depth >= albumDepth)
        return out;
    const std::string folder = relative.empty() ? root : root + "/" + relative;
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name.front() != '.' && isDirectoryNoLink(it->path().string()))
            names.push_back(name);
    }
    std::stable_sort(names.begin(), names.end(), MoodboardFolder::nameLess);
    for (const std::string& name : names) {
        const std::string id = relative.empty() ? name : relative + "/" + name;
        if (hasPictures(root + "/" + id)) {
            out.push_back({name, MoodboardLink::photos(id, std::nullopt), {}});
            continue;
        }
        std::vector<MoodboardAlbum> children = albumsIn(root, id, depth + 1);
        if (!children.empty())
            out.push_back({name, std::nullopt, std::move(children)});
    }
    return out;
}

} // namespace

std::string picturesFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString();
}

PhotosAccess access(const std::string& root) {
    // The Pictures folder itself may well be a link the user made; what lies below it may not be.
    struct stat st {};
    if (root.empty() || ::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return PhotosAccess::unavailable;
    return ::access(root.c_str(), R_OK | X_OK) == 0 ? PhotosAccess::allowed : PhotosAccess::denied;
}

std::vector<MoodboardAlbum> albums(const std::string& root) {
    if (access(root) != PhotosAccess::allowed)
        return {};
    std::vector<MoodboardAlbum> out{
        {"Pictures", MoodboardLink::photos(std::string(MoodboardLink::favorites), std::nullopt), {}}};
    for (MoodboardAlbum& album : albumsIn(root, "", 0))
        out.push_back(std::move(album));
    return out;
}

std::optional<std::string> locate(const MoodboardLink& link, const std::string& root) {
    if (link.service != MoodboardService::photos)
        return std::nullopt;
    if (link.board == MoodboardLink::favorites)
        return access(root) == PhotosAccess::unavailable ? std::nullopt : std::optional(root);
    if (!isPlainRelative(link.board))
        return std::nullopt;
    // Every piece must be a real folder, not a link that leads elsewhere.
    std::string path = root;
    std::size_t start = 0;
    while (start <= link.board.size()) {
        const std::size_t end = std::min(link.board.find('/', start), link.board.size());
        path += "/" + link.board.substr(start, end - start);
        if (!isDirectoryNoLink(path))
            return std::nullopt;
        start = end + 1;
    }
    return path;
}

MoodboardResult<MoodboardBoard> board(const MoodboardLink& link, const std::string& root) {
    if (access(root) != PhotosAccess::allowed)
        return MoodboardError::photosNoAccess;
    const std::optional<std::string> folder = locate(link, root);
    if (!folder)
        return MoodboardError::albumMissing;
    MoodboardResult<std::vector<MoodboardFolder::PictureFile>> files =
        MoodboardFolder::pictureFiles(*folder, moodboardItemLimit + 1);
    if (!std::holds_alternative<std::vector<MoodboardFolder::PictureFile>>(files))
        return MoodboardError::albumMissing;
    const auto& list = std::get<std::vector<MoodboardFolder::PictureFile>>(files);
    MoodboardBoard result;
    result.link = link;
    result.link.cloudID.reset();
    const bool favorites = link.board == MoodboardLink::favorites;
    result.title = favorites ? "Pictures" : fs::path(*folder).filename().string();
    if (result.title.empty())
        result.title = "Album";
    const std::string prefix = favorites ? "" : link.board + "/";
    for (const MoodboardFolder::PictureFile& file : list) {
        if (result.items.size() >= moodboardItemLimit)
            break;
        const std::string id = prefix + file.name;
        result.items.push_back({id, fs::path(file.name).stem().string(), "", imageURL(id)});
    }
    result.complete = list.size() <= moodboardItemLimit;
    return result;
}

MoodboardResult<MoodboardBytes> image(const std::string& url, const MoodboardLink& board,
                                      const std::string& root) {
    const std::optional<std::string> id = asset(url);
    if (!id || access(root) != PhotosAccess::allowed || !isPlainRelative(*id))
        return MoodboardError::unreadable;
    const std::optional<std::string> album = locate(board, root);
    if (!album)
        return MoodboardError::unreadable;
    std::optional<MoodboardBytes> data = MoodboardFolder::readInside(root + "/" + *id, *album);
    if (!data)
        return MoodboardError::unreadable;
    const BitmapPtr picture = ImageCodec::thumbnail(*data, MoodboardFolder::maxPixelSide);
    if (!picture)
        return MoodboardError::unreadable;
    // A picture has transparency when its decoder found alpha in it, whatever its type: a PNG, but
    // also a 32-bit BMP with an alpha mask or alpha bytes, a TIFF or WebP with alpha. Taken as opaque,
    // its clear parts would be stored as JPEG over black.
    return MoodboardFolder::encode(*picture, !picture->opaque());
}

std::string imageURL(const std::string& asset) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out(scheme);
    for (const char c : asset) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 && byte < 0x80) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

std::optional<std::string> asset(const std::string& url) {
    if (!url.starts_with(scheme))
        return std::nullopt;
    std::string out;
    for (std::size_t i = scheme.size(); i < url.size(); ++i) {
        if (url[i] != '%') {
            out += url[i];
            continue;
        }
        if (i + 2 >= url.size() || std::isxdigit(static_cast<unsigned char>(url[i + 1])) == 0 ||
            std::isxdigit(static_cast<unsigned char>(url[i + 2])) == 0)
            return std::nullopt;
        out += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

} // namespace pelto::MoodboardPhotos
