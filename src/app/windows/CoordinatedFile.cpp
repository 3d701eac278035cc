#include "app/windows/CoordinatedFile.h"

#include "app/windows/FilePresenters.h"
#include "base/AtomicFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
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

std::string reason(int error) {
    return std::system_category().message(error);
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
    AtomicFile::Steps steps;
    // The presenter follows the file it wrote by its inode; told before the rename as well as after,
    // it still finds the file when another program moves it while the writer is between the two.
    steps.landing = [&](int written) { FilePresenters::willWrite(target, presenter, written); };
    steps.landed = [&](int written) {
        if (landedForChecks) {
            landedForChecks(target);
        }
        if (const auto stamp = written >= 0 ? fileStamp(written) : fileStamp(target)) {
            FilePresenters::didWrite(target, presenter, *stamp, written);
        }
    };
    if (const std::optional<AtomicFile::Failure> failure = AtomicFile::replace(target, data, steps)) {
        throw FileAccessError("The file \u201c" + displayName(path) + "\u201d couldn\u2019t be saved: " +
                                  reason(failure->error) + ".",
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
