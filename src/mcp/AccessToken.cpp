#include "mcp/AccessToken.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

#include <array>

namespace pelto::AccessToken {

namespace {

bool wellFormed(const QByteArray& text) {
    if (text.size() != 64)
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

} // namespace

std::string path() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return (config + QStringLiteral("/pelto/mcp-token")).toStdString();
}

std::optional<std::string> load(const std::string& file) {
    QFile f(QString::fromStdString(file));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = f.read(256).trimmed();
    if (!wellFormed(text))
        return std::nullopt;
    return text.toStdString();
}

std::optional<std::string> loadOrCreate(const std::string& file) {
    if (auto existing = load(file))
        return existing;
    const QString name = QString::fromStdString(file);
    if (!QDir().mkpath(QFileInfo(name).absolutePath()))
        return std::nullopt;
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray token = QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)).toHex();
    QSaveFile out(name);
    // The file exists with its final mode before the secret is written into it.
    if (!out.open(QIODevice::WriteOnly) ||
        !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        out.write(token + '\n') < 0 || !out.commit())
        return std::nullopt;
    QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return token.toStdString();
}

} // namespace pelto::AccessToken
