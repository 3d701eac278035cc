#include "services/EmailAddress.h"

#include <QString>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace pelto {

namespace {

QString trimmed(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
}

qsizetype graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

std::string EmailAddress::clean(std::string_view text) {
    return trimmed(text).toStdString();
}

bool EmailAddress::isValid(std::string_view text) {
    const QString address = trimmed(text);
    if (std::any_of(address.begin(), address.end(), [](QChar c) { return c.isSpace(); }))
        return false;
    if (graphemeCount(address) > 254)
        return false;
    const QStringList parts = address.split(u'@');
    if (parts.size() != 2 || parts[0].isEmpty())
        return false;
    const QStringList labels = parts[1].split(u'.');
    if (labels.size() < 2 ||
        std::any_of(labels.begin(), labels.end(), [](const QString& l) { return l.isEmpty(); }))
        return false;
    return graphemeCount(labels.back()) >= 2;
}

} // namespace pelto
