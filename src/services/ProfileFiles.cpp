#include "services/ProfileFiles.h"

#include "base/RegularFile.h"

#include <QSaveFile>
#include <QStandardPaths>
#include <QString>

namespace fs = std::filesystem;

namespace pelto::ProfileFiles {

std::optional<fs::path> dataFolder(std::string_view name) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return std::nullopt;
    return fs::path(data.toStdString()) / "Pelto" / fs::path(name);
}

std::optional<std::string> read(const fs::path& file) {
    return RegularFile::read(file).bytes;
}

bool writeAtomically(const fs::path& file, std::string_view bytes) {
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return out.commit(); // false too when the write failed: QSaveFile then keeps the old file
}

} // namespace pelto::ProfileFiles
