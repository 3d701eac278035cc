#include "services/Trash.h"

#include "base/Error.h"
#include "services/FileStorage.h"

#include <QByteArray>
#include <QDateTime>
#include <QStandardPaths>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace pelto {

namespace {

// Creates the info file "<name>.trashinfo" when no such file exists; false when one does. O_EXCL
// makes the name ours even when another program trashes an item of the same name at the same moment.
bool claimInfoFile(const fs::path& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        throw Error("Could not write to the trash at " + path.parent_path().string() + ": " +
                    std::strerror(errno) + ".");
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
        throw Error("Could not write to the trash at " + path.parent_path().string() + ".");
    }
    return true;
}

} // namespace

fs::path Trash::homeTrash() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty())
        return fs::path(data.toStdString()) / "Trash";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "") / ".local/share/Trash";
}

fs::path Trash::moveToTrash(const fs::path& item) {
    const fs::path trash = homeTrash();
    const fs::path files = trash / "files";
    const fs::path info = trash / "info";
    std::error_code error;
    fs::create_directories(files, error);
    if (!error)
        fs::create_directories(info, error);
    if (error)
        throw Error("Could not make the trash folder " + trash.string() + ": " + error.message() + ".");
    const fs::path absolute = fs::absolute(item, error).lexically_normal();
    const QByteArray encoded = QByteArray::fromStdString(absolute.string()).toPercentEncoding("/");
    const std::string text =
        "[Trash Info]\nPath=" + encoded.toStdString() + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString() + "\n";
    const std::string base = absolute.filename().string();
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? base : base + " " + std::to_string(n);
        const fs::path infoFile = info / (name + ".trashinfo");
        if (!claimInfoFile(infoFile, text))
            continue;
        try {
            if (FileStorage::renameNoReplace(absolute, files / name))
                return files / name;
        } catch (const Error&) {
            ::unlink(infoFile.c_str());
            throw;
        }
        // An item without an info file holds that name: leave it alone and try the next name.
        ::unlink(infoFile.c_str());
    }
}

} // namespace pelto
