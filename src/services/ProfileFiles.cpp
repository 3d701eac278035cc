#include "services/ProfileFiles.h"

#include <QSaveFile>
#include <QStandardPaths>
#include <QString>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace pelto::ProfileFiles {

std::optional<fs::path> dataFolder(std::string_view name) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return std::nullopt;
    return fs::path(data.toStdString()) / "Pelto" / fs::path(name);
}

std::optional<std::string> read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (in.bad())
        return std::nullopt;
    return bytes;
}

bool writeAtomically(const fs::path& file, std::string_view bytes) {
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return out.commit(); // false too when the write failed: QSaveFile then keeps the old file
}

} // namespace pelto::ProfileFiles
