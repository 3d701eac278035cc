#include "ui/tokens/SearchBox.h"

#include "ui/controls/ControlPaint.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace pelto {

SearchBox::SearchBox(const QString& placeholder, QLineEdit* edit, QWidget* parent)
    : QWidget(parent), edit_(edit ? edit : new QLineEdit) {
    setFixedHeight(32);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8 + 16 + 8, 0, 8, 0);
    row->setSpacing(8);
    edit_->setParent(this);
    edit_->setFrame(false);
    edit_->setPlaceholderText(placeholder);
    edit_->setFont(DS::Font::body().font());
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    edit_->setPalette(pal);
    row->addWidget(edit_, 1);
}

void SearchBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, rect(), 8, tokenColor(DS::Color::field, *this));
    paintIconAt(p, "magnifying-glass", DS::Icon::md().size(), QPointF(8 + 8, height() / 2.0),
                tokenColor(DS::Color::textSecondary, *this));
}

} // namespace pelto
