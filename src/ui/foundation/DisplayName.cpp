#include "ui/foundation/DisplayName.h"

#include <QFontMetrics>
#include <QFontMetricsF>

namespace pelto::DisplayName {
namespace {

/// Direction controls: marks, embeddings and overrides, isolates, and the Arabic letter mark.
bool directional(char16_t c) {
    return c == u'\u200E' || c == u'\u200F' || c == u'\u061C' || (c >= u'\u202A' && c <= u'\u202E') ||
           (c >= u'\u2066' && c <= u'\u2069');
}

/// The name with its controls made visible, without the isolation.
QString visible(QStringView name) {
    QString out;
    out.reserve(name.size() + 2);
    for (const QChar ch : name) {
        const char16_t c = ch.unicode();
        if (c < 0x20) {
            out.append(QChar(char16_t(0x2400 + c)));
        } else if (c == 0x7F) {
            out.append(QChar(u'\u2421'));
        } else if ((c >= 0x80 && c <= 0x9F) || c == u'\u2028' || c == u'\u2029' || directional(c)) {
            out.append(QStringLiteral("<U+") +
                       QString::number(uint(c), 16).toUpper().rightJustified(4, u'0') + QChar(u'>'));
        } else {
            out.append(ch);
        }
    }
    return out;
}

QString isolate(const QString& text) {
    return QChar(isolateOpen) + text + QChar(isolateClose);
}

} // namespace

QString shown(QStringView name) {
    return isolate(visible(name));
}

QString shown(std::string_view utf8) {
    return shown(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

QString elided(QStringView name, const QFontMetrics& metrics, Qt::TextElideMode mode, int width) {
    return isolate(metrics.elidedText(visible(name), mode, width));
}

QString elided(QStringView name, const QFontMetricsF& metrics, Qt::TextElideMode mode, double width) {
    return isolate(metrics.elidedText(visible(name), mode, width));
}

} // namespace pelto::DisplayName
