#include "ui/inspector/PageSection.h"

#include "core/model/Paint.h"
#include "editor/Editor.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/PaintSwatch.h"
#include "ui/controls/TextInput.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace pelto {

RGBA PageSection::themeCanvas(const QWidget& widget) {
    RGBA out = Node::defaultPageBackground;
    const QColor c = DS::Color::canvas.resolve(appearanceOf(widget.palette())).toRgb();
    if (c.isValid()) {
        out = RGBA{c.redF(), c.greenF(), c.blueF(), 1};
    }
    return out;
}

PageSection::PageSection(Editor& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setObjectName(QStringLiteral("PageSection"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    content->setToolTip(QStringLiteral("Page background"));
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    swatch_ = new ColorChip(Paint::solid(Node::defaultPageBackground, 1), 16, false);
    row->addWidget(swatch_);
    hex_ = new TextInput(true);
    hex_->field().onCommit = [this](const QString& text) { commitHex(text); };
    row->addWidget(hex_, 1);
    auto* label = new QLabel(QStringLiteral("Default"));
    label->setFont(DS::Font::body().font());
    default_ = label;
    row->addWidget(default_, 1);
    opacity_ = new NumberField({.unit = QStringLiteral("%"),
                                .range = {0, 100},
                                .step = 1,
                                .precision = 0,
                                .placeholder = QStringLiteral("Mixed"),
                                .help = QStringLiteral("Opacity"),
                                .onEdit = [this](const NumberEdit& e) { editOpacity(e); }});
    opacity_->setFixedWidth(72);
    row->addWidget(opacity_);
    reset_ = new IconButton({.symbol = QStringLiteral("arrow-rotate-counter-clockwise"),
                             .help = QStringLiteral("Back to the default (follows light and dark mode)"),
                             .size = 32,
                             .action = [this] { reset(); }});
    row->addWidget(reset_);
    section_ = new InspectorSection({.title = QStringLiteral("Page")}, [content] { return content; });
    outer->addWidget(section_);
    refresh();
}

void PageSection::setRecord(const DesignSnapshot::Page& s) {
    s_ = s;
    refresh();
}

void PageSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && s_.followsAppearance) {
        refresh();
    }
}

void PageSection::refresh() {
    shown_ = s_.followsAppearance ? themeCanvas(*this) : RGBA{s_.background.r, s_.background.g, s_.background.b, 1};
    swatch_->setPaint(Paint::solid(shown_, 1));
    hex_->setVisible(!s_.followsAppearance);
    default_->setVisible(s_.followsAppearance);
    opacity_->setVisible(!s_.followsAppearance);
    reset_->setVisible(!s_.followsAppearance);
    hex_->setText(QString::fromStdString(s_.background.hex()));
    NumberField::Options o = opacity_->options();
    o.value = std::round(s_.background.a * 100);
    opacity_->setOptions(std::move(o));
    section_->setOptions(section_->options());
}

void PageSection::write(RGBA colour, bool commit) {
    editor_.updateLive(std::vector<NodeID>{s_.id}, [colour](Node& n) {
        n.background = colour;
        n.customBackground = true;
    });
    if (commit) {
        editor_.commit("Page background", false);
    }
}

void PageSection::commitHex(const QString& text) {
    const auto parsed = RGBA::fromHex(text.trimmed().toStdString());
    if (!parsed) {
        return;
    }
    write(RGBA{parsed->r, parsed->g, parsed->b, s_.background.a}, true);
}

void PageSection::editOpacity(const NumberEdit& edit) {
    double alpha = edit(s_.background.a * 100) / 100;
    alpha = alpha > 0 ? std::min(alpha, 1.0) : 0;
    write(RGBA{s_.background.r, s_.background.g, s_.background.b, alpha}, edit.phase == NumberEdit::Phase::commit);
}

void PageSection::reset() {
    editor_.updateLive(std::vector<NodeID>{s_.id}, [](Node& n) {
        n.customBackground = false;
        n.background = Node::defaultPageBackground;
    });
    editor_.commit("Page background", false);
}

} // namespace pelto
