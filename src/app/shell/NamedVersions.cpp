#include "app/shell/NamedVersions.h"

#include "app/windows/CoordinatedFile.h"
#include "base/Error.h"
#include "core/document/file/DocumentFile.h"
#include "services/FileStorage.h"

#include <QString>

#include <algorithm>
#include <ctime>

namespace pelto::NamedVersions {
namespace {

namespace fs = std::filesystem;

/// The stamp's length with Western digits; the list rows split names there.
constexpr qsizetype stampLength = 19;

std::string trimmedSpacesAndTabs(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

fs::path folder(const fs::path& document) {
    return document.parent_path() / (document.stem().string() + ".versions");
}

std::string title(const std::string& typed) {
    std::string out = typed;
    std::replace(out.begin(), out.end(), '/', '-');
    return trimmedSpacesAndTabs(out);
}

std::string timeStamp(std::chrono::system_clock::time_point moment) {
    // The digits and calendar are fixed (strftime's own rule, not the locale's), so every stamp is 19
    // characters long and names sort in time order whatever language the desktop speaks.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H.%M.%S", &local);
    return {text, length};
}

std::string fileName(const std::string& stamp, const std::string& title) {
    return (title.empty() ? stamp : stamp + " " + title) + "." + std::string(DocumentFile::fileExtension);
}

std::vector<fs::path> list(const fs::path& document) {
    std::vector<fs::path> versions;
    std::error_code error;
    for (fs::directory_iterator it(folder(document), error), end; !error && it != end; it.increment(error)) {
        const std::string extension = it->path().extension().string();
        if (extension.size() > 1 && DocumentFile::isDocumentExtension(std::string_view(extension).substr(1)))
            versions.push_back(it->path());
    }
    if (error)
        versions.clear();
    std::stable_sort(versions.begin(), versions.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() > b.filename().string();
    });
    return versions;
}

std::string rowText(const fs::path& version) {
    const QString name = QString::fromStdString(version.stem().string());
    // Characters, not bytes: a name placed in the folder by hand may hold any letters.
    QString stamp = name.left(stampLength);
    stamp.replace(QLatin1Char('.'), QLatin1Char(':'));
    const QString rest = name.mid(stampLength).trimmed();
    if (rest.isEmpty())
        return stamp.toStdString();
    return (stamp + QStringLiteral("  \u2014  ") + rest).toStdString();
}

fs::path save(const Document& document, const fs::path& file, const std::string& title,
              std::chrono::system_clock::time_point moment) {
    const fs::path into = folder(file);
    std::error_code error;
    fs::create_directories(into, error);
    if (error)
        throw Error("The folder \u201c" + into.filename().string() +
                    "\u201d could not be made: " + error.message() + ".");
    const fs::path path = into / fileName(timeStamp(moment), title);
    CoordinatedFile::write(DocumentFile::containerData(document), path, nullptr);
    return path;
}

bool moveFolder(const fs::path& from, const fs::path& to) {
    const fs::path old = folder(from);
    std::error_code error;
    if (!fs::exists(fs::symlink_status(old, error)))
        return false;
    try {
        return FileStorage::renameNoReplace(old, folder(to));
    } catch (const std::exception&) {
        // Another file system, or no permission: the versions stay under the old name, where the
        // user can still find them.
        return false;
    }
}

Document read(const fs::path& version) {
    const std::vector<std::uint8_t> bytes = CoordinatedFile::read(version, nullptr);
    try {
        return DocumentFile::document(bytes);
    } catch (const Error&) {
        throw;
    } catch (const std::exception& failure) {
        throw Error("The version \u201c" + version.filename().string() +
                    "\u201d could not be read: " + failure.what());
    }
}

} // namespace pelto::NamedVersions
