#include "ui/controls/OverlayFormRow.h"

#include "ui/controls/ControlPaint.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace pelto {

OverlayFormRow::OverlayFormRow(QString title, double labelWidth, QWidget* content, QWidget* parent)
    : QWidget(parent) {
    setMinimumHeight(minimumHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(DS::Font::body().font());
    followToken(*label_, QPalette::WindowText, DS::Color::textSecondary);
    const int width = int(labelWidth);
    label_->setFixedWidth(width);
    // One line, cut with an ellipsis when the title is wider than the label column.
    label_->setText(QFontMetrics(label_->font()).elidedText(title, Qt::ElideRight, width));
    label_->setToolTip(title.toHtmlEscaped());
    row->addWidget(label_, 0, Qt::AlignVCenter);
    row->addWidget(content, 1, Qt::AlignVCenter);
}

QSize OverlayFormRow::sizeHint() const {
    QSize size = QWidget::sizeHint();
    size.setHeight(std::max(size.height(), minimumHeight));
    return size;
}

} // namespace pelto
