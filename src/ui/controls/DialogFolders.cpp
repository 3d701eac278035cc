#include "ui/controls/DialogFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>

namespace pelto::DialogFolders {

namespace {

/// The last answer of each kind in this run; the main thread's, as the dialogs are.
std::array<QString, 3>& remembered() {
    static std::array<QString, 3> folders;
    return folders;
}

QString standardFolder(Kind kind) {
    switch (kind) {
    case Kind::pictures:
        return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    case Kind::documents:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case Kind::places:
        break;
    }
    return QDir::homePath();
}

} // namespace

QString start(Kind kind) {
    const QString& last = remembered()[static_cast<std::size_t>(kind)];
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString standard = standardFolder(kind);
    return !standard.isEmpty() && QFileInfo(standard).isDir() ? standard : QDir::homePath();
}

QString proposed(Kind kind, const QString& name) {
    return QDir(start(kind)).filePath(name);
}

void remember(Kind kind, const QString& chosen) {
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    remembered()[static_cast<std::size_t>(kind)] =
        info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

} // namespace pelto::DialogFolders
