#include "moodboards/MoodboardIconCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace pelto {

namespace {

/// Icons are small; a larger file is not ours to read into memory.
constexpr qint64 maxIconFileBytes = qint64{1} << 20;

} // namespace

MoodboardIconCache::MoodboardIconCache(std::string folder) : folder_(std::move(folder)) {}

std::optional<MoodboardIconCache> MoodboardIconCache::standard() {
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (caches.isEmpty())
        return std::nullopt;
    return MoodboardIconCache((caches + QStringLiteral("/Pelto/Favicons")).toStdString());
}

std::string MoodboardIconCache::file(MoodboardService service) const {
    return folder_ + "/" + std::string(EnumNames<MoodboardService>::names[static_cast<std::size_t>(service)]);
}

std::optional<MoodboardIconCache::Cached> MoodboardIconCache::read(MoodboardService service,
                                                                   std::int64_t now) const {
    if (!isWeb(service))
        return std::nullopt;
    QFile f(QString::fromStdString(file(service)));
    const QFileInfo info(f);
    if (!info.isFile() || info.size() <= 0 || info.size() > maxIconFileBytes || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    Cached cached;
    cached.data.assign(bytes.begin(), bytes.end());
    const QDateTime modified = info.lastModified();
    // An undated file is stale; one dated in the future counts as fresh.
    cached.fresh = modified.isValid() && now - modified.toSecsSinceEpoch() < freshFor;
    return cached;
}

bool MoodboardIconCache::write(MoodboardService service, const std::vector<std::uint8_t>& data) const {
    if (!isWeb(service) || data.empty() || !QDir().mkpath(QString::fromStdString(folder_)))
        return false;
    QSaveFile f(QString::fromStdString(file(service)));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(reinterpret_cast<const char*>(data.data()), qint64(data.size())) != qint64(data.size())) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

} // namespace pelto
