#include "moodboards/MoodboardLocalAccess.h"

#include <QSettings>
#include <QStringList>

namespace pelto {

MoodboardLocalAccess::MoodboardLocalAccess(QString key) : key_(std::move(key)) {}

QString MoodboardLocalAccess::mark(const MoodboardLink& link) {
    return QString::fromUtf8(toString(link.service).data()) + QLatin1Char(':') +
           QString::fromStdString(link.board);
}

void MoodboardLocalAccess::allow(const MoodboardLink& link) {
    if (!isLocal(link.service))
        return;
    QSettings settings;
    QStringList marks = settings.value(key_).toStringList();
    const QString m = mark(link);
    if (marks.contains(m))
        return;
    marks.append(m);
    settings.setValue(key_, marks);
}

bool MoodboardLocalAccess::allowed(const MoodboardLink& link) const {
    if (!isLocal(link.service))
        return true;
    return QSettings().value(key_).toStringList().contains(mark(link));
}

} // namespace pelto
