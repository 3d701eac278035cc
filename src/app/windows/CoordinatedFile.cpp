#include "app/windows/CoordinatedFile.h"

#include "app/windows/FilePresenters.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <system_error>

namespace pelto {

FileAccessError::FileAccessError(std::string sentence, std::filesystem::path path)
    : Error(std::move(sentence)), path_(std::move(path)) {}

namespace {

std::string displayName(const std::filesystem::path& path) {
    return path.filename().string();
}

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

/// The permissions a new file gets: what the process's umask leaves of read and write for all.
mode_t newFileMode() {
    // umask() cannot be read without being set, which would race with other threads creating files.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
        }
    }
    return 0644;
}

std::string reason(int error) {
    return std::system_category().message(error);
}

/// Writes `data` into a new file beside `target` and renames it over `target`, so that a failure at
/// any point leaves the old content whole. The file keeps the permissions of the one it replaces.
/// `written` is called once the file has its name, with a descriptor that refers to it by the name
/// it was made under (never an unnamed file: the kernel then names where it goes after a rename,
/// even when another program moves it before `written` runs). Answers why it failed, if it did.
std::optional<std::string> replaceWhole(std::span<const std::uint8_t> data, const std::filesystem::path& target,
                                        const std::function<void(int written)>& written) {
    struct stat old {};
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : newFileMode();
    // Hidden and named after the file, so that one left by a killed process says whose it was; a name
    // near the file system's 255 bytes leaves no room for that.
    const std::string name = target.filename().string();
    std::string temporary =
        (target.parent_path() / ((name.size() <= 200 ? "." + name : std::string(".pelto-save")) + ".XXXXXX"))
            .string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return reason(errno);
    }
    const auto discard = [&](int error, bool open) {
        if (open) {
            ::close(fd);
        }
        ::unlink(temporary.c_str());
        return reason(error);
    };
    if (::fchmod(fd, mode) != 0) {
        return discard(errno, true);
    }
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return discard(wrote < 0 ? errno : ENOSPC, true);
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (::fsync(fd) != 0) {
        return discard(errno, true);
    }
    if (::close(fd) != 0) {
        return discard(errno, false);
    }
    // Taken before the file has the document's name: another program may move it the moment it does.
    struct Reference {
        int fd;
        ~Reference() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    } const reference{::open(temporary.c_str(), O_PATH | O_CLOEXEC)};
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return discard(errno, false);
    }
    syncFolder(target.parent_path());
    written(reference.fd);
    return std::nullopt;
}

} // namespace

std::filesystem::path CoordinatedFile::lockPath(const std::filesystem::path& path) {
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        runtime = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    }
    const std::string key = standardizedPath(path).string();
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256).toHex().left(32);
    return std::filesystem::path(runtime.toStdString()) / "pelto-locks" / (hash.toStdString() + ".lock");
}

CoordinatedFile::Lock::Lock(const std::filesystem::path& path, Mode mode) {
    const std::filesystem::path file = lockPath(path);
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // Without a lock file the access goes on uncoordinated: our own processes may interleave,
        // but the atomic replace still keeps every reader from a half-written file.
        return;
    }
    int result = 0;
    do {
        result = ::flock(fd_, mode == Mode::exclusive ? LOCK_EX : LOCK_SH);
    } while (result != 0 && errno == EINTR);
}

CoordinatedFile::Lock::~Lock() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

std::vector<std::uint8_t> CoordinatedFile::read(const std::filesystem::path& path, const FilePresenter*) {
    const Lock lock(path, Lock::Mode::shared);
    QFile file(QString::fromStdString(path.string()));
    // Unbuffered: the bytes go straight into the buffer the decoder reads, copied by no one else.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw FileAccessError("The file \u201c" + displayName(path) +
                                  "\u201d couldn\u2019t be opened: " + file.errorString().toStdString() + ".",
                              path);
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<qint64>(file.size(), 0)));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const qint64 got = file.read(reinterpret_cast<char*>(bytes.data() + filled),
                                     static_cast<qint64>(bytes.size() - filled));
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    // A file that grew since its size was read, or one that tells no size, is read to its end.
    if (file.error() == QFileDevice::NoError) {
        const QByteArray rest = file.readAll();
        bytes.insert(bytes.end(), rest.begin(), rest.end());
    }
    if (file.error() != QFileDevice::NoError) {
        throw FileAccessError("The file \u201c" + displayName(path) +
                                  "\u201d couldn\u2019t be read: " + file.errorString().toStdString() + ".",
                              path);
    }
    return bytes;
}

void CoordinatedFile::write(std::span<const std::uint8_t> data, const std::filesystem::path& path,
                            const FilePresenter* presenter) {
    const Lock lock(path, Lock::Mode::exclusive);
    writeLocked(data, path, presenter);
}

void CoordinatedFile::writeLocked(std::span<const std::uint8_t> data, const std::filesystem::path& path,
                                  const FilePresenter* presenter) {
    // A symbolic link keeps naming the file: the file it points at is what gets replaced.
    const std::filesystem::path target = standardizedPath(path);
    const std::optional<std::string> failure = replaceWhole(data, target, [&](int written) {
        if (const auto stamp = written >= 0 ? fileStamp(written) : fileStamp(target)) {
            FilePresenters::didWrite(target, presenter, *stamp, written);
        }
    });
    if (failure) {
        throw FileAccessError("The file \u201c" + displayName(path) + "\u201d couldn\u2019t be saved: " + *failure +
                                  ".",
                              path);
    }
}

std::filesystem::path CoordinatedFile::freeSibling(const std::filesystem::path& path,
                                                   const std::string& suffix) {
    const std::filesystem::path folder = path.parent_path();
    const std::string extension = path.extension().string();
    const std::string name = path.stem().string() + " (" + suffix + ")";
    std::error_code error;
    std::filesystem::path candidate = folder / (name + extension);
    for (int number = 2;
         std::filesystem::symlink_status(candidate, error).type() != std::filesystem::file_type::not_found;
         ++number) {
        candidate = folder / (name + " " + std::to_string(number) + extension);
    }
    return candidate;
}

std::string CoordinatedFile::computerName(const std::string& machineInfo, const std::string& hostName) {
    std::string name;
    std::istringstream lines(machineInfo);
    for (std::string line; std::getline(lines, line);) {
        constexpr std::string_view key = "PRETTY_HOSTNAME=";
        if (line.rfind(key, 0) != 0) {
            continue;
        }
        name = line.substr(key.size());
        if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
            name.back() == name.front()) {
            name = name.substr(1, name.size() - 2);
        }
    }
    if (name.empty()) {
        name = hostName;
    }
    if (name.empty()) {
        name = "this computer";
    }
    for (char& c : name) {
        if (c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20) {
            c = '-';
        }
    }
    return name;
}

const std::string& CoordinatedFile::computerName() {
    static const std::string name = [] {
        std::ifstream in("/etc/machine-info");
        std::ostringstream text;
        text << in.rdbuf();
        return computerName(text.str(), QSysInfo::machineHostName().toStdString());
    }();
    return name;
}

} // namespace pelto
