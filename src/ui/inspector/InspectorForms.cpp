#include "ui/inspector/InspectorForms.h"

#include "ui/controls/ControlPaint.h"
#include "ui/controls/InspectorSection.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace pelto {

Captioned::Captioned(QString caption, QWidget* content, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new Caption(std::move(caption), this));
    column->addWidget(content);
}

FullRow::FullRow(QWidget* content, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, trailing, 0);
    row->addWidget(content, 1);
}

} // namespace pelto
