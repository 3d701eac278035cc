#include "ui/inspector/StrokeSection.h"

#include "core/document/styles/Styles.h"
#include "core/model/BindingKey.h"
#include "editor/Editor.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/OverlayHost.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/InspectorForms.h"
#include "ui/inspector/PaintSection.h"
#include "ui/inspector/PaintStackView.h"
#include "ui/inspector/StyleButton.h"

#include <QPointer>
#include <QVBoxLayout>

namespace pelto {
namespace {

constexpr int strokeOverlayWidth = 240;
using Phase = NumberEdit::Phase;

bool hasSides(const Mixed<std::optional<EdgeInsets4>>& sides) {
    return sides.value() && sides.value()->has_value();
}

} // namespace

// ---- StrokeSection -----------------------------------------------------------------------------

StrokeSection::StrokeSection(SectionContext context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    section_ =
        new InspectorSection({.isEmpty = true}, [this]() -> QWidget* { return new StrokeContent(*this); });
    column->addWidget(section_);
    StyleButton::install(*section_, context_, StyleSlot::stroke);
    setRecord({});
}

StrokeSection::~StrokeSection() = default;

StrokeSection* StrokeSection::install(SectionSlot& slot, SectionContext context) {
    auto* section = new StrokeSection(context);
    slot.setContent(section);
    slot.update = recordUpdate<DesignSnapshot::Stroke>(
        slot, [](const DesignSnapshot& s) -> const DesignSnapshot::Stroke& { return s.stroke; },
        [guarded = QPointer(section)](const DesignSnapshot::Stroke& record) {
            // The slot may be handed other content; the section is gone then.
            if (guarded) {
                guarded->setRecord(record);
            }
        });
    return section;
}

StrokeSettings* StrokeSection::settings() const {
    return settings_.data();
}

StrokeContent* StrokeSection::content() const {
    return static_cast<StrokeContent*>(section_->content());
}

void StrokeSection::setAdvancedOpen(bool open) {
    advancedOpen_ = open;
    setRecord(record_);
}

void StrokeSection::setRecord(const DesignSnapshot::Stroke& record) {
    record_ = record;
    const bool empty = record.paints.paints.value() && record.paints.paints.value()->empty();
    const bool mixed = record.paints.paints.isMixed();
    Editor& editor = context_.editor;
    if (empty) {
        advancedOpen_ = false;
    }
    section_->setOptions(
        {.title = QStringLiteral("Stroke"),
         .isEmpty = empty,
         .addHelp = QStringLiteral("Add stroke"),
         .onAdd = [&editor, mixed] { PaintSection::add(editor, PaintSlot::stroke, mixed); }});
    if (StrokeContent* c = content()) {
        c->setRecord(record);
    }
    if (settings_) {
        settings_->setRecord(record);
    }
    if (StyleButton* styles = StyleButton::of(*section_)) {
        styles->setCurrent(record.paints.style);
    }
    section_->updateGeometry();
}

// ---- StrokeContent -----------------------------------------------------------------------------

StrokeContent::StrokeContent(StrokeSection& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    SectionContext& ctx = owner_.context_;
    Editor& editor = ctx.editor;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    stack_ = new PaintStackView(ctx, PaintSlot::stroke, *owner_.section_, this);
    column->addWidget(stack_);

    align_ = new MenuField<StrokeAlign>(ctx.menus, {});
    weight_ = new NumberField({});
    settingsButton_ = new IconButton({.symbol = QStringLiteral("settings-slider-hor"), .size = 32});
    column->addWidget(
        new Row2({QStringLiteral("Position"), QStringLiteral("Weight")}, align_, weight_, settingsButton_));
    settingsHost_ =
        new OverlayHost(ctx.overlays, *settingsButton_, strokeOverlayWidth, OverlayPlacement::leftOfColumn);
    settingsHost_->onPresentedChanged = [this](bool presented) {
        if (!presented) {
            owner_.advancedOpen_ = false;
            setRecord(owner_.record_);
        }
    };
    settingsHost_->content = [this]() -> std::unique_ptr<QWidget> {
        auto body = std::make_unique<QWidget>();
        auto* rows = new QVBoxLayout(body.get());
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        rows->addWidget(new OverlayHeader(QStringLiteral("Stroke settings")));
        auto* settings = new StrokeSettings(owner_.context_);
        settings->setRecord(owner_.record_);
        owner_.settings_ = settings;
        rows->addWidget(settings);
        return body;
    };

    sides_ = new MenuField<StrokeEdits::Sides>(ctx.menus, {});
    auto* spacer = new QWidget;
    spacer->setFixedHeight(1);
    sidesRow_ = new Row2({QStringLiteral("Sides"), std::nullopt}, sides_, spacer);
    column->addWidget(sidesRow_);
    double EdgeInsets4::*const keys[4] = {&EdgeInsets4::left, &EdgeInsets4::top, &EdgeInsets4::right,
                                          &EdgeInsets4::bottom};
    const char* titles[4] = {"Left", "Top", "Right", "Bottom"};
    for (int i = 0; i < 4; ++i) {
        double EdgeInsets4::*key = keys[i];
        sideFields_[i] = new NumberField(
            {.range = {0, 10000},
             .step = 1,
             .precision = 2,
             .placeholder = QStringLiteral("Mixed"),
             .help = QString::fromUtf8(titles[i]) + QStringLiteral(" stroke weight"),
             .onEdit = [&editor, key](const NumberEdit& edit) {
                 StrokeEdits::setStroke(editor, "Stroke weight", edit.phase,
                                        [&](StrokeProps& s) { StrokeEdits::editSide(s, key, edit); });
             }});
    }
    sideRows_[0] = new Row2({QStringLiteral("Left"), QStringLiteral("Top")}, sideFields_[0], sideFields_[1]);
    sideRows_[1] =
        new Row2({QStringLiteral("Right"), QStringLiteral("Bottom")}, sideFields_[2], sideFields_[3]);
    column->addWidget(sideRows_[0]);
    column->addWidget(sideRows_[1]);
}

StrokeContent::~StrokeContent() {
    settingsHost_->setPresented(false);
}

bool StrokeContent::sideFieldsShown() const {
    return !sideRows_[0]->isHidden();
}

QSize StrokeContent::sizeHint() const {
    return layout()->sizeHint();
}

void StrokeContent::setRecord(const DesignSnapshot::Stroke& s) {
    SectionContext& ctx = owner_.context_;
    Editor& editor = ctx.editor;
    stack_->setRecord(s.paints);

    if (!s.supportsAlign) {
        align_->setOptions({.title = QStringLiteral("Center"),
                            .options = {{StrokeAlign::center, QStringLiteral("Center"), false}},
                            .selection = StrokeAlign::center,
                            .isEnabled = false});
    } else {
        align_->setOptions({.title = StrokeEdits::alignTitle(s.align),
                            .options = StrokeEdits::alignOptions(),
                            .selection = s.align.value(),
                            .onSelect = [&editor](StrokeAlign a) {
                                StrokeEdits::setStroke(editor, "Stroke position", Phase::commit,
                                                       [a](StrokeProps& p) { p.align = a; });
                            }});
    }

    const bool perSide = hasSides(s.sides);
    const std::string key(BindKey::strokeWeight);
    FieldBinding binding(editor, key, s.bound, VariableType::number);
    const auto bound = s.bound.find(key);
    weight_->setOptions(
        {.value = perSide ? std::nullopt : s.weight.value(),
         .range = {0, 10000},
         .step = 1,
         .precision = 2,
         .placeholder = perSide ? QStringLiteral("Custom") : QStringLiteral("Mixed"),
         .help = QStringLiteral("Stroke weight"),
         .boundTo =
             bound == s.bound.end() ? std::nullopt : std::optional(QString::fromStdString(bound->second)),
         .bind = binding,
         .menus = &ctx.menus,
         .overlays = &ctx.overlays,
         .onEdit = [&editor](const NumberEdit& edit) { StrokeEdits::editWeight(editor, edit); }});

    settingsButton_->setOptions({.symbol = QStringLiteral("settings-slider-hor"),
                                 .help = QStringLiteral("Stroke settings"),
                                 .size = 32,
                                 .highlight = owner_.advancedOpen_,
                                 .action = [this] { owner_.setAdvancedOpen(!owner_.advancedOpen_); }});
    // Setting the flag rebuilds open content: only a change may touch it.
    if (settingsHost_->isPresented() != owner_.advancedOpen_) {
        settingsHost_->setPresented(owner_.advancedOpen_);
    }

    sidesRow_->setVisible(s.supportsSides);
    const std::optional<StrokeEdits::Sides> current = StrokeEdits::currentSides(s.sides);
    sides_->setOptions({.title = StrokeEdits::sidesTitle(current),
                        .options = StrokeEdits::sideOptions(),
                        .selection = current,
                        .onSelect = [&editor](StrokeEdits::Sides choice) {
                            StrokeEdits::setStroke(
                                editor, "Strokes per side", Phase::commit,
                                [choice](StrokeProps& p) { StrokeEdits::chooseSides(p, choice); });
                        }});
    const bool showFields = s.supportsSides && perSide;
    sideRows_[0]->setVisible(showFields);
    sideRows_[1]->setVisible(showFields);
    if (showFields) {
        const EdgeInsets4 e = **s.sides.value();
        const double values[4] = {e.left, e.top, e.right, e.bottom};
        for (int i = 0; i < 4; ++i) {
            sideFields_[i]->setValue(values[i]);
        }
    }
    updateGeometry();
}

// ---- StrokeSettings ----------------------------------------------------------------------------

struct StrokeSettings::Rows {
    std::map<QString, QWidget*> rows;
    MenuField<bool>* style = nullptr;
    NumberField* dash = nullptr;
    NumberField* gap = nullptr;
    MenuField<StrokeCap>* dashCap = nullptr;
    SegmentedIcons<StrokeJoin>* join = nullptr;
    NumberField* miter = nullptr;
    MenuField<StrokeCap>* start = nullptr;
    MenuField<StrokeCap>* end = nullptr;
};

StrokeSettings::StrokeSettings(SectionContext context, QWidget* parent)
    : QWidget(parent), context_(context), rows_(std::make_shared<Rows>()) {
    Editor& editor = context_.editor;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto addRow = [&](const char* title, QWidget* control) {
        auto* row = new OverlayFormRow(QString::fromUtf8(title), 80, control);
        rows_->rows[QString::fromUtf8(title)] = row;
        column->addWidget(row);
    };
    rows_->style = new MenuField<bool>(context_.menus, {});
    addRow("Style", rows_->style);
    auto numberField = [&](const char* name, auto apply) {
        return new NumberField({.range = {0, 100000},
                                .step = 1,
                                .precision = 2,
                                .placeholder = QStringLiteral("Mixed"),
                                .onEdit = [&editor, name, apply](const NumberEdit& edit) {
                                    StrokeEdits::setStroke(editor, name, edit.phase,
                                                           [&](StrokeProps& p) { apply(p, edit); });
                                }});
    };
    rows_->dash =
        numberField("Dash", [](StrokeProps& p, const NumberEdit& e) { StrokeEdits::editDash(p, e); });
    addRow("Dash", rows_->dash);
    rows_->gap = numberField("Gap", [](StrokeProps& p, const NumberEdit& e) { StrokeEdits::editGap(p, e); });
    addRow("Gap", rows_->gap);
    rows_->dashCap = new MenuField<StrokeCap>(context_.menus, {});
    addRow("Dash cap", rows_->dashCap);
    rows_->join = new SegmentedIcons<StrokeJoin>(
        {{StrokeJoin::miter, QStringLiteral("square"), QStringLiteral("Miter")},
         {StrokeJoin::bevel, QStringLiteral("octagon"), QStringLiteral("Bevel")},
         {StrokeJoin::round, QStringLiteral("circle-placeholder-on"), QStringLiteral("Round")}},
        std::nullopt, [&editor](StrokeJoin join) {
            StrokeEdits::setStroke(editor, "Join", Phase::commit, [join](StrokeProps& p) { p.join = join; });
        });
    addRow("Join", rows_->join);
    rows_->miter =
        new NumberField({.unit = QStringLiteral("°"),
                         .range = {1, 180},
                         .step = 1,
                         .precision = 2,
                         .placeholder = QStringLiteral("Mixed"),
                         .onEdit = [&editor](const NumberEdit& edit) {
                             StrokeEdits::setStroke(editor, "Miter angle", edit.phase, [&](StrokeProps& p) {
                                 StrokeEdits::editMiterAngle(p, edit);
                             });
                         }});
    addRow("Miter angle", rows_->miter);
    rows_->start = new MenuField<StrokeCap>(context_.menus, {});
    addRow("Start point", rows_->start);
    rows_->end = new MenuField<StrokeCap>(context_.menus, {});
    addRow("End point", rows_->end);
}

MenuFieldBase& StrokeSettings::styleMenu() const {
    return *rows_->style;
}

QWidget* StrokeSettings::row(const QString& title) const {
    const auto it = rows_->rows.find(title);
    return it != rows_->rows.end() && !it->second->isHidden() ? it->second : nullptr;
}

void StrokeSettings::setRecord(const DesignSnapshot::Stroke& s) {
    Editor& editor = context_.editor;
    Rows& r = *rows_;
    const bool dashesMixed = s.dashes.isMixed();
    const std::vector<double> shown = s.dashes.value().value_or(std::vector<double>{});
    const bool dashed = dashesMixed || !shown.empty();
    r.style->setOptions(
        {.title = dashesMixed ? QStringLiteral("Mixed")
                  : dashed    ? QStringLiteral("Dashed")
                              : QStringLiteral("Solid"),
         .options = {{false, QStringLiteral("Solid"), false}, {true, QStringLiteral("Dashed"), false}},
         .selection = dashesMixed ? std::nullopt : std::optional(dashed),
         .onSelect = [&editor](bool choice) {
             StrokeEdits::setStroke(editor, "Stroke style", Phase::commit,
                                    [choice](StrokeProps& p) { StrokeEdits::chooseDashed(p, choice); });
         }});
    for (const char* title : {"Dash", "Gap", "Dash cap"}) {
        r.rows[QString::fromUtf8(title)]->setVisible(dashed);
    }
    r.dash->setValue(shown.empty() ? std::nullopt : std::optional(shown[0]));
    r.gap->setValue(shown.size() >= 2   ? std::optional(shown[1])
                    : shown.size() == 1 ? std::optional(shown[0])
                                        : std::nullopt);
    const std::vector<MenuOption<StrokeCap>> dashCaps(StrokeEdits::capOptions().begin(),
                                                      StrokeEdits::capOptions().begin() + 3);
    r.dashCap->setOptions({.title = StrokeEdits::capTitle(s.startCap),
                           .options = dashCaps,
                           .selection = s.startCap.value(),
                           .onSelect = [&editor](StrokeCap cap) {
                               StrokeEdits::setStroke(editor, "Dash cap", Phase::commit,
                                                      [cap](StrokeProps& p) {
                                                          p.startCap = cap;
                                                          p.endCap = cap;
                                                      });
                           }});
    r.join->setSelection(s.join.value());
    const bool miter = s.join.value() == StrokeJoin::miter;
    r.rows[QStringLiteral("Miter angle")]->setVisible(miter);
    r.miter->setValue(s.miter.value() ? std::optional(StrokeEdits::miterAngle(*s.miter.value()))
                                      : std::nullopt);
    r.rows[QStringLiteral("Start point")]->setVisible(s.openPath);
    r.rows[QStringLiteral("End point")]->setVisible(s.openPath);
    auto capMenu = [&editor](const char* name, StrokeCap StrokeProps::*field, const Mixed<StrokeCap>& value) {
        return MenuField<StrokeCap>::Options{.title = StrokeEdits::capTitle(value),
                                             .options = StrokeEdits::capOptions(),
                                             .selection = value.value(),
                                             .onSelect = [&editor, name, field](StrokeCap cap) {
                                                 StrokeEdits::setStroke(
                                                     editor, name, Phase::commit,
                                                     [field, cap](StrokeProps& p) { p.*field = cap; });
                                             }};
    };
    r.start->setOptions(capMenu("Start point", &StrokeProps::startCap, s.startCap));
    r.end->setOptions(capMenu("End point", &StrokeProps::endCap, s.endCap));
    updateGeometry();
}

} // namespace pelto
