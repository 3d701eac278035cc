#include "ui/home/HomeFiles.h"

#include "base/RegularFile.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/file/StoredZip.h"
#include "core/document/tree/Document.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <span>

namespace fs = std::filesystem;

namespace pelto {
namespace {

double secondsOf(const struct timespec& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9 - HomeDates::referenceOffset;
}

std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string extensionOf(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext.empty() ? ext : ext.substr(1);
}

} // namespace

bool HomeFiles::hasDocumentExtension(const fs::path& path) {
    const std::string ext = extensionOf(path);
    return !ext.empty() && DocumentFile::isDocumentExtension(ext);
}

std::string HomeFiles::displayName(const fs::path& path) {
    fs::path p = path;
    if (!p.has_filename()) {
        p = p.parent_path();
    }
    return hasDocumentExtension(p) ? p.stem().string() : p.filename().string();
}

std::string HomeFiles::standardized(const fs::path& path) {
    std::error_code error;
    fs::path absolute = path.is_absolute() ? path : fs::absolute(path, error);
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

bool HomeFiles::isInside(const std::string& path, const std::string& folder) {
    if (folder == "/") {
        return path.size() > 1 && path.front() == '/';
    }
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

std::optional<HomeItem::Place> HomeFiles::place(const fs::path& path, const Places& places) {
    const std::string text = path.string();
    if (text.find("/Library/CloudStorage/") != std::string::npos) {
        return std::nullopt;
    }
    if (places.cloudFolder) {
        const std::string folder = standardized(*places.cloudFolder);
        const std::string p = standardized(path);
        if (p == folder || isInside(p, folder)) {
            return HomeItem::Place::iCloud;
        }
    }
    return HomeItem::Place::local;
}

bool HomeFiles::isDownloaded(const fs::path&) {
    return true;
}

std::optional<HomeItem> HomeFiles::item(const fs::path& path, std::optional<double> viewed, bool countFiles,
                                        const Places& places, const std::optional<fs::path>& namedAs) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    const bool directory = S_ISDIR(info.st_mode);
    const fs::path& named = namedAs ? *namedAs : path;
    const bool document = hasDocumentExtension(named);
    HomeItem item;
    if (directory && !document) {
        item.kind = HomeItem::Kind::folder;
    } else if (document && (directory || S_ISREG(info.st_mode))) {
        item.kind = HomeItem::Kind::file;
    } else {
        return std::nullopt;
    }
    item.path = path.string();
    item.name = displayName(named);
    item.modified = secondsOf(info.st_mtim);
    // The birth time comes from statx where the file system keeps one; else the modification date.
    item.created = item.modified;
    struct statx extended {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &extended) == 0 &&
        (extended.stx_mask & STATX_BTIME)) {
        item.created = static_cast<double>(extended.stx_btime.tv_sec) +
                       static_cast<double>(extended.stx_btime.tv_nsec) / 1e9 - HomeDates::referenceOffset;
    }
    item.viewed = viewed;
    if (countFiles && item.kind == HomeItem::Kind::folder) {
        item.fileCount = documentCount(path);
    }
    item.place = place(path, places);
    item.downloaded = isDownloaded(path);
    return item;
}

std::vector<HomeItem> HomeFiles::scan(const fs::path& folder, const Places& places) {
    std::vector<HomeItem> items;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        return items;
    }
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.') {
            continue;
        }
        if (auto made = item(entry.path(), std::nullopt, true, places)) {
            items.push_back(std::move(*made));
        }
    }
    return items;
}

int HomeFiles::documentCount(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        return 0;
    }
    int count = 0;
    for (const fs::directory_entry& entry : it) {
        if (lowered(extensionOf(entry.path())) == DocumentFile::fileExtension) {
            ++count;
        }
    }
    return count;
}

Document HomeFiles::readDocument(const fs::path& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
        return DocumentFile::read(path);
    }
    // A large file named like a document is looked at from its end first: anything but a container
    // is refused before a byte more is read (a listed folder may hold a video of gigabytes).
    const RegularFile::TailCheck directory{StoredZip::endSearchBytes,
                                           [](std::span<const std::uint8_t> tail, std::uint64_t size) {
                                               StoredZip::checkDirectory(tail, size);
                                           }};
    const RegularFile::Contents contents =
        RegularFile::read(path, RegularFile::Links::follow, RegularFile::defaultSizeLimit, directory);
    if (!contents.bytes) {
        throw DocumentFile::FileSystemError("read", path,
                                            std::error_code(contents.error, std::generic_category()));
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(contents.bytes->data());
    return DocumentFile::document(std::span<const std::uint8_t>(bytes, contents.bytes->size()));
}

double HomeDates::now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count() - referenceOffset;
}

std::string HomeDates::relative(double date, double now) {
    if (date <= distantPast) {
        return "a long time ago";
    }
    const double delta = now - date;
    if (delta < 60) {
        return "just now";
    }
    // The largest whole unit, as a person would say it: months of 30 days, years of 365.
    struct Unit {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    static constexpr Unit units[] = {{365 * 86400.0, UDAT_REL_UNIT_YEAR}, {30 * 86400.0, UDAT_REL_UNIT_MONTH},
                                     {7 * 86400.0, UDAT_REL_UNIT_WEEK},   {86400.0, UDAT_REL_UNIT_DAY},
                                     {3600.0, UDAT_REL_UNIT_HOUR},        {60.0, UDAT_REL_UNIT_MINUTE}};
    const double size = std::fabs(delta);
    Unit chosen = units[5];
    for (const Unit& u : units) {
        if (size >= u.seconds) {
            chosen = u;
            break;
        }
    }
    const double count = std::floor(size / chosen.seconds);
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    static UErrorCode made = U_ZERO_ERROR;
    static icu::RelativeDateTimeFormatter formatter(icu::Locale("en_US"), nullptr, UDAT_STYLE_LONG,
                                                    UDISPCTX_CAPITALIZATION_NONE, made);
    if (U_FAILURE(made)) {
        return "just now";
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    formatter.formatNumeric(delta > 0 ? -count : count, chosen.unit, text, status);
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace pelto
