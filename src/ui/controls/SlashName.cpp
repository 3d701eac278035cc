#include "ui/controls/SlashName.h"

#include "ui/controls/TextBlanks.h"

#include <QStringList>

namespace pelto::SlashName {

namespace {

const QString separator = QStringLiteral(" / ");

QStringList parts(const QString& name) {
    QStringList result;
    for (const QString& piece : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        QString part = trimmedBlanks(piece);
        if (!part.isEmpty()) {
            result.append(std::move(part));
        }
    }
    return result;
}

} // namespace

QString leaf(const QString& name) {
    if (!name.contains(QLatin1Char('/'))) {
        return trimmedBlanks(name);
    }
    const QStringList p = parts(name);
    return p.isEmpty() ? name : p.last();
}

QString folder(const QString& name) {
    QStringList p = parts(name);
    if (p.size() < 2) {
        return {};
    }
    p.removeLast();
    return p.join(separator);
}

QString heading(const QString& name) {
    return parts(name).join(separator);
}

} // namespace pelto::SlashName
