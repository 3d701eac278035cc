#include "ui/inspector/ScaleSection.h"

#include <QHideEvent>
#include <QShowEvent>

#include "commands/Nudge.h"
#include "editor/Editor.h"
#include "ui/controls/ClickArea.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/NumberExpression.h"
#include "ui/controls/NumberField.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Derived.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace pelto {
namespace {

/// A caption over a control, taking the width offered.
QWidget* labeled(const QString& caption, QWidget* control) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new QLabel(caption);
    label->setFont(DS::Font::small().font());
    followToken(*label, QPalette::WindowText, DS::Color::textSecondary);
    column->addWidget(label);
    column->addWidget(control);
    column->addStretch(1);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return box;
}

/// The chevron at the factor field's end that opens the preset factors.
class PresetsButton final : public ClickArea {
public:
    explicit PresetsButton(std::function<void()> open) : open_(std::move(open)) {
        setFixedSize(24, 32);
        setToolTip(QStringLiteral("Scale presets"));
    }

protected:
    void clicked() override {
        if (open_) {
            open_();
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double icon = AppIcons::side(DS::Icon::xs().size());
        AppIcons::paint(p, "chevron-bottom", QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon),
                        DS::Color::textSecondary.resolve(appearanceOf(palette())));
    }

private:
    std::function<void()> open_;
};

} // namespace

AnchorGrid::AnchorGrid(std::function<void(Point)> onPick, QWidget* parent) : QWidget(parent), onPick_(std::move(onPick)) {
    setFixedHeight(96);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("Anchor point"));
}

void AnchorGrid::setAnchor(Point anchor) {
    anchor_ = anchor;
    update();
}

QRectF AnchorGrid::cellRect(int row, int column) const {
    const double w = (width() - 8) / 3.0;
    return {4 + column * w, row * 32.0, w, 32};
}

void AnchorGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    p.setPen(Qt::NoPen);
    p.setBrush(DS::Color::field.resolve(look));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const QPointF centre = cellRect(r, c).center();
            if (anchor_.x == c * 0.5 && anchor_.y == r * 0.5) {
                p.setBrush(DS::Color::accent.resolve(look));
                p.drawRoundedRect(QRectF(centre.x() - 8, centre.y() - 8, 16, 16), 4, 4);
            } else {
                p.setBrush(DS::Color::textTertiary.resolve(look));
                p.drawEllipse(centre, 2, 2);
            }
        }
    }
}

void AnchorGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (cellRect(r, c).contains(event->position())) {
                anchor_ = Point{c * 0.5, r * 0.5};
                update();
                if (onPick_) {
                    onPick_(anchor_);
                }
                return;
            }
        }
    }
}

ScaleSection::ScaleSection(Editor& editor, MenuPanel::Session& menus, QWidget* parent)
    : QWidget(parent), editor_(editor), menus_(menus) {
    setObjectName(QStringLiteral("ScaleSection"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget;
    header->setFixedHeight(40);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 8, 0);
    auto* title = new QLabel(QStringLiteral("Scale"));
    title->setFont(DS::Font::bodyStrong().font());
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    headerRow->addWidget(new IconButton({.symbol = QStringLiteral("cross-large"),
                                         .help = QStringLiteral("Back to Move (V)"),
                                         .size = 32,
                                         .action = [this] { editor_.setTool(Tool::move); }}));
    column->addWidget(header);

    auto* body = new QWidget;
    auto* bodyRows = new QVBoxLayout(body);
    bodyRows->setContentsMargins(16, 0, 40, 16);
    bodyRows->setSpacing(8);
    const auto sizeField = [this](bool width) {
        return new NumberField({.label = width ? QStringLiteral("W") : QStringLiteral("H"),
                                .range = {0.01, 1e7},
                                .step = 1,
                                .precision = 2,
                                .placeholder = QStringLiteral("Mixed"),
                                .onEdit = [this, width](const NumberEdit& e) { editSize(e, width); }});
    };
    w_ = sizeField(true);
    h_ = sizeField(false);
    auto* sizes = new QWidget;
    auto* sizeRow = new QHBoxLayout(sizes);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    sizeRow->setSpacing(8);
    sizeRow->addWidget(labeled(QStringLiteral("Width"), w_), 1);
    sizeRow->addWidget(labeled(QStringLiteral("Height"), h_), 1);
    bodyRows->addWidget(sizes);
    factor_ = new NumberField({.value = 1,
                               .unit = QStringLiteral("x"),
                               .range = {0.01, 100},
                               .step = 0.1,
                               .precision = 2,
                               .placeholder = QStringLiteral("Mixed"),
                               .onEdit = [this](const NumberEdit& e) { editFactor(e); }});
    factor_->setTrailing(new PresetsButton([this] { openPresets(); }));
    anchor_ = new AnchorGrid({});
    auto* lower = new QWidget;
    auto* lowerRow = new QHBoxLayout(lower);
    lowerRow->setContentsMargins(0, 0, 0, 0);
    lowerRow->setSpacing(8);
    lowerRow->addWidget(labeled(QStringLiteral("Scale"), factor_), 1, Qt::AlignTop);
    lowerRow->addWidget(labeled(QStringLiteral("Anchor point"), anchor_), 1, Qt::AlignTop);
    bodyRows->addWidget(lower);
    column->addWidget(body);
    auto* rule = new QWidget;
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    followToken(*rule, QPalette::Window, DS::Color::border);
    column->addWidget(rule);
}

ScaleSection::~ScaleSection() = default;

Rect ScaleSection::bounds() const {
    return bounds_ ? bounds_->value() : editor_.selectionBounds();
}

void ScaleSection::follow() {
    // The selection's bounds cost a walk over every selected layer: measured while the section is
    // on show, and at once when it comes up, never for a hidden section on every edit.
    if (bounds_)
        return;
    bounds_ = std::make_unique<Derived<Rect>>(
        editor_, DerivedTriggers{.on = {EditorTick::revision, EditorTick::selection}},
        [this](const Editor& e) {
            ++boundsComputes_;
            return e.selectionBounds();
        });
    connect(bounds_.get(), &DerivedBase::valueChanged, this, [this] { refresh(); });
    refresh();
}

void ScaleSection::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    bounds_.reset();
}

void ScaleSection::refresh() {
    const Rect b = bounds();
    const bool null = b.isNull();
    NumberField::Options wo = w_->options();
    wo.value = null ? std::nullopt : std::optional(b.size.width);
    w_->setOptions(std::move(wo));
    NumberField::Options ho = h_->options();
    ho.value = null ? std::nullopt : std::optional(b.size.height);
    h_->setOptions(std::move(ho));
}

void ScaleSection::editSize(const NumberEdit& edit, bool width) {
    const Rect b = bounds();
    const double d = b.isNull() ? 0 : (width ? b.size.width : b.size.height);
    if (!(d > 0) || edit.phase != NumberEdit::Phase::commit) {
        return;
    }
    commands::scaleSelection(editor_, edit(d) / d, anchor_->anchor());
}

void ScaleSection::editFactor(const NumberEdit& edit) {
    if (edit.phase == NumberEdit::Phase::commit) {
        commands::scaleSelection(editor_, edit(1), anchor_->anchor());
    }
}

std::vector<std::optional<DarkMenu::Item>> ScaleSection::presetEntries() {
    std::vector<std::optional<DarkMenu::Item>> out;
    for (double factor : presets) {
        out.push_back(DarkMenu::Item{.title = NumberExpression::format(factor, 2) + QStringLiteral("x"),
                                     .action = [this, factor] {
                                         commands::scaleSelection(editor_, factor, anchor_->anchor());
                                     }});
    }
    return out;
}

void ScaleSection::openPresets() {
    menu_ = DarkMenu::menu(presetEntries());
    DarkMenu::popUpBelow(menus_, *menu_, factor_, 4);
}

void ScaleSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    follow();
    // The section lasts while the tool comes and goes; the anchor is the view's state and starts at
    // the centre each time the tool shows the section (a window coming back is not that).
    if (!event->spontaneous()) {
        anchor_->setAnchor(Point{0.5, 0.5});
    }
}

} // namespace pelto
