#include "services/StorageLocation.h"

#include "services/SettingsStore.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QString>
#include <QThread>

#include <cstdlib>

namespace fs = std::filesystem;

namespace pelto {

namespace {

// `path` with links and ".." resolved as far as it exists.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    fs::path out = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : out;
}

bool isWithin(const fs::path& path, const fs::path& folder) {
    auto inner = path.begin();
    for (auto outer = folder.begin(); outer != folder.end(); ++outer, ++inner) {
        if (outer->empty() && std::next(outer) == folder.end())
            break; // a trailing separator
        if (inner == path.end() || *inner != *outer)
            return false;
    }
    return true;
}

fs::path documentsDirectory() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty())
        return fs::path(documents.toStdString());
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "") / "Documents";
}

std::optional<fs::path> configuredCloudFolder(const SettingsStore& settings) {
    const std::optional<std::string> path = settings.string(std::string(FileStorage::cloudFolderKey));
    if (!path || path->empty() || fs::path(*path).is_relative())
        return std::nullopt;
    return fs::path(*path);
}

} // namespace

std::string_view FileStorage::toString(Location location) {
    return location == Location::iCloudDrive ? "iCloudDrive" : "thisMac";
}

std::optional<FileStorage::Location> FileStorage::locationFromString(std::string_view text) {
    if (text == "iCloudDrive")
        return Location::iCloudDrive;
    if (text == "thisMac")
        return Location::thisMac;
    return std::nullopt;
}

std::optional<FileStorage::Location> FileStorage::chosen(const SettingsStore& settings) {
    const std::optional<std::string> text = settings.string(std::string(chosenKey));
    return text ? locationFromString(*text) : std::nullopt;
}

void FileStorage::setChosen(SettingsStore& settings, std::optional<Location> location) {
    if (location)
        settings.set(std::string(chosenKey), std::string(toString(*location)));
    else
        settings.remove(std::string(chosenKey));
}

fs::path FileStorage::localFolder() {
    return documentsDirectory() / "Pelto";
}

bool FileStorage::buildSupportsICloudDrive() {
    return true;
}

bool FileStorage::iCloudDriveSignedIn(const SettingsStore& settings) {
    const std::optional<fs::path> folder = configuredCloudFolder(settings);
    std::error_code error;
    return folder && fs::is_directory(*folder, error);
}

bool FileStorage::iCloudDriveAvailable(const SettingsStore& settings) {
    return buildSupportsICloudDrive() && iCloudDriveSignedIn(settings);
}

std::optional<fs::path> FileStorage::knownICloudFolder(const SettingsStore& settings) {
    const std::optional<std::string> path = settings.string(std::string(knownCloudFolderKey));
    if (!path || path->empty())
        return std::nullopt;
    return fs::path(*path);
}

std::optional<fs::path> FileStorage::iCloudFolder(SettingsStore& settings) {
    Q_ASSERT(!QCoreApplication::instance() ||
             QThread::currentThread() != QCoreApplication::instance()->thread());
    const std::optional<fs::path> documents = iCloudFolderPath(settings);
    if (!documents)
        return std::nullopt;
    (void)makeICloudFolder(*documents); // a missing folder shows when it is used
    rememberICloudFolder(settings, *documents);
    return documents;
}

std::optional<fs::path> FileStorage::iCloudFolderPath(const SettingsStore& settings) {
    if (!iCloudDriveAvailable(settings))
        return std::nullopt;
    return *configuredCloudFolder(settings) / std::string(cloudDocumentsName);
}

bool FileStorage::makeICloudFolder(const fs::path& documents) {
    std::error_code error; // an existing folder is no failure
    fs::create_directories(documents, error);
    return fs::is_directory(documents, error);
}

void FileStorage::rememberICloudFolder(SettingsStore& settings, const fs::path& documents) {
    settings.set(std::string(knownCloudFolderKey), documents.string());
}

fs::path FileStorage::draftsFolder(const SettingsStore& settings) {
    if (chosen(settings) == Location::iCloudDrive) {
        if (const std::optional<fs::path> known = knownICloudFolder(settings)) {
            std::error_code error;
            if (fs::exists(*known, error))
                return *known;
        }
    }
    return localFolder();
}

bool FileStorage::isInICloud(const SettingsStore& settings, const fs::path& path) {
    const std::optional<fs::path> folder = configuredCloudFolder(settings);
    return folder && isWithin(resolved(path), resolved(*folder));
}

std::optional<fs::path> FileStorage::configuredICloudFolder(const SettingsStore& settings) {
    return configuredCloudFolder(settings);
}

bool FileStorage::isInFolder(const fs::path& path, const fs::path& folder) {
    return isWithin(resolved(path), resolved(folder));
}

bool FileStorage::documentsInICloud(const SettingsStore& settings) {
    return isInICloud(settings, documentsDirectory());
}

std::vector<fs::path> FileStorage::items(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error)
        return {};
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error)
            return {};
        const fs::path& entry = it->path();
        if (!entry.filename().string().starts_with('.'))
            out.push_back(entry);
    }
    return error ? std::vector<fs::path>{} : out;
}

} // namespace pelto
