#include "ui/tokens/TokenText.h"

#include "ui/foundation/DSTokens.h"

#include <QLabel>

namespace pelto::TokenText {

QLabel* plainLabel(const QString& text, const DSFont& font, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font.font());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace pelto::TokenText
