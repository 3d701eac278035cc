#include "ui/inspector/StyleProperties.h"

#include "editor/Editor.h"
#include "ui/controls/FontFields.h"
#include "ui/controls/Fonts.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/NumberExpression.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/foundation/DSTokens.h"
#include "ui/inspector/EffectEdits.h"
#include "ui/inspector/GridsSection.h"
#include "ui/inspector/InspectorForms.h"
#include "ui/inspector/ShaderParameters.h"
#include "ui/inspector/TextSection.h"
#include "ui/inspector/TypeDetails.h"
#include "ui/paint/PaintEditor.h"
#include "ui/paint/ScreenColorSampler.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <cmath>

namespace pelto {
namespace styleproperties {

QHBoxLayout* hrow(QVBoxLayout* into, int spacing) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    into->addLayout(row);
    return row;
}

} // namespace styleproperties

// ---- Changes

void StyleProperties::changeLastPaint(Style& style, const std::function<void(Paint&)>& change) {
    if (style.paints.empty()) {
        style.paints.push_back(Paint::solid(RGBA::black(), 1));
    }
    change(style.paints.back());
}

void StyleProperties::pickFamily(Style& style, const QString& family) {
    style.text.fontFamily = family.toStdString();
    style.text.fontStyle =
        Fonts::styleForFamily(Fonts::styles(family), QString::fromStdString(style.text.fontStyle)).toStdString();
}

void StyleProperties::editSize(Style& style, const NumberEdit& edit) {
    const double v = edit(style.text.fontSize);
    style.text.fontSize = std::isnan(v) ? 1 : std::max(v, 1.0);
}

void StyleProperties::editEffect(Style& style, std::size_t index, int field, const NumberEdit& edit) {
    if (index >= style.effects.size()) {
        return;
    }
    Effect& e = style.effects[index];
    double* target = field == 0 ? &e.offset.x : field == 1 ? &e.offset.y : field == 2 ? &e.radius : &e.spread;
    *target = edit(*target);
}

void StyleProperties::removeEffect(Style& style, std::size_t index) {
    if (index < style.effects.size()) {
        style.effects.erase(style.effects.begin() + std::ptrdiff_t(index));
    }
}

void StyleProperties::chooseEffect(Style& style, std::size_t index, const EffectChoice& choice) {
    if (index < style.effects.size()) {
        choice.apply(style.effects[index]);
    }
}

void StyleProperties::editShader(Style& style, std::size_t index,
                                 const std::function<void(ShaderSettings&)>& change) {
    if (index >= style.effects.size() || style.effects[index].kind != EffectKind::shader) {
        return;
    }
    Effect& effect = style.effects[index];
    ShaderSettings settings = effect.shaderSettings();
    change(settings);
    effect.setShaderSettings(std::move(settings));
}

void StyleProperties::addEffect(Style& style) {
    Effect e;
    e.kind = EffectKind::dropShadow;
    e.color = RGBA{0, 0, 0, 0.25};
    e.offset = Point{0, 4};
    e.radius = 4;
    e.spread = 0;
    style.effects.push_back(e);
}

void StyleProperties::editCount(Style& style, std::size_t index, const NumberEdit& edit) {
    if (index >= style.grids.size()) {
        return;
    }
    const double v = std::round(edit(double(style.grids[index].count)));
    style.grids[index].count = v >= 1 ? std::int64_t(std::min(v, 1e15)) : 1;
}

void StyleProperties::editGutter(Style& style, std::size_t index, const NumberEdit& edit) {
    if (index < style.grids.size()) {
        const double v = edit(style.grids[index].gutter);
        style.grids[index].gutter = v < 0 ? 0 : v;
    }
}

void StyleProperties::editSectionSize(Style& style, std::size_t index, const NumberEdit& edit) {
    if (index < style.grids.size()) {
        const double v = edit(style.grids[index].sectionSize);
        style.grids[index].sectionSize = v < 1 ? 1 : v;
    }
}

void StyleProperties::setPattern(Style& style, std::size_t index, LayoutGridPattern pattern) {
    if (index < style.grids.size()) {
        style.grids[index].pattern = pattern;
    }
}

void StyleProperties::removeGrid(Style& style, std::size_t index) {
    if (index < style.grids.size()) {
        style.grids.erase(style.grids.begin() + std::ptrdiff_t(index));
    }
}

void StyleProperties::addGrid(Style& style) {
    style.grids.push_back(LayoutGrid{});
}

// ---- View

StyleProperties::StyleProperties(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays,
                                 StyleKind kind, StyleAccess access, QWidget* parent)
    : QWidget(parent), editor_(editor), menus_(menus), overlays_(overlays), kind_(kind),
      access_(std::move(access)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    refresh();
}

StyleProperties::~StyleProperties() = default;

void StyleProperties::commit(const std::function<void(Style&)>& change) {
    if (access_.set) {
        access_.set(NumberEdit::Phase::commit, change);
    }
}

void StyleProperties::refresh() {
    const std::optional<Style> style = access_.get ? access_.get() : std::nullopt;
    if (body_) {
        body_->hide();
        body_->deleteLater();
        body_ = nullptr;
    }
    if (!style) {
        updateGeometry();
        return;
    }
    body_ = new QWidget(this);
    auto* rows = new QVBoxLayout(body_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    build(*style);
    layout()->addWidget(body_);
    updateGeometry();
}

void StyleProperties::build(const Style& style) {
    switch (kind_) {
    case StyleKind::paint:
        buildPaint();
        break;
    case StyleKind::text:
        buildText(style);
        break;
    case StyleKind::effect:
        buildEffects(style);
        break;
    case StyleKind::grid:
        buildGrids(style);
        break;
    }
}

void StyleProperties::buildPaint() {
    PaintAccess paint{
        .get = [get = access_.get]() -> std::optional<Paint> {
            const std::optional<Style> s = get ? get() : std::nullopt;
            if (!s || s->paints.empty()) {
                return std::nullopt;
            }
            return s->paints.back();
        },
        .set =
            [set = access_.set](NumberEdit::Phase phase, const PaintAccess::Mutation& change) {
                if (set) {
                    set(phase, [&change](Style& s) { changeLastPaint(s, change); });
                }
            },
    };
    auto* editor = new PaintEditor(editor_, menus_, &overlays_, ScreenColorSampler::platform(),
                                   {.access = std::move(paint), .allowsVariable = false, .embedded = true},
                                   body_);
    body_->layout()->addWidget(editor);
}

void StyleProperties::buildText(const Style& style) {
    auto* rows = static_cast<QVBoxLayout*>(body_->layout());
    rows->setContentsMargins(16, 0, 16, 0);
    const TextStyle& t = style.text;
    auto* family = new FontFamilyField(
        editor_, menus_, overlays_,
        {.family = QString::fromStdString(t.fontFamily),
         .tokens = false,
         .placement = OverlayPlacement::leftOfColumn,
         .onPick = [this](const QString& f) { commit([&f](Style& s) { pickFamily(s, f); }); }},
        body_);
    rows->addWidget(family);

    QHBoxLayout* second = styleproperties::hrow(rows, 8);
    std::vector<MenuOption<QString>> options;
    for (const QString& name : Fonts::styles(QString::fromStdString(t.fontFamily))) {
        options.push_back({name, name});
    }
    auto* styleMenu = new MenuField<QString>(
        menus_,
        {.title = QString::fromStdString(t.fontStyle),
         .options = std::move(options),
         .selection = QString::fromStdString(t.fontStyle),
         .onSelect = [this](const QString& name) {
             commit([n = name.toStdString()](Style& s) { s.text.fontStyle = n; });
         }},
        body_);
    second->addWidget(styleMenu, 1);
    auto* size = new FontSizeField(menus_, overlays_,
                                   {.value = t.fontSize,
                                    .onEdit = [set = access_.set](const NumberEdit& e) {
                                        if (set) {
                                            set(e.phase, [&e](Style& s) { editSize(s, e); });
                                        }
                                    }},
                                   body_);
    second->addWidget(size, 1);

    QHBoxLayout* third = styleproperties::hrow(rows, 8);
    auto* lineHeight = new TextValueField(
        menus_, overlays_,
        {.text = TextSection::lineHeightText(Mixed<LineHeight>::of(t.lineHeight)),
         .placeholder = QStringLiteral("Auto"),
         .help = QStringLiteral("Line height (Auto, px or %)"),
         .onCommit = [this, current = t.lineHeight](const QString& typed) {
             if (const std::optional<LineHeight> parsed = TextSection::parseLineHeight(typed, current)) {
                 commit([v = *parsed](Style& s) { s.text.lineHeight = v; });
             }
         }});
    third->addWidget(new Captioned(QStringLiteral("Line height"), lineHeight), 1);
    auto* letterSpacing = new TextValueField(
        menus_, overlays_,
        {.text = TextSection::letterSpacingText(Mixed<LetterSpacing>::of(t.letterSpacing)),
         .placeholder = QString(),
         .help = QStringLiteral("Letter spacing (px or %)"),
         .onCommit = [this, current = t.letterSpacing](const QString& typed) {
             if (const std::optional<LetterSpacing> parsed = TextSection::parseLetterSpacing(typed, current)) {
                 commit([v = *parsed](Style& s) { s.text.letterSpacing = v; });
             }
         }});
    third->addWidget(new Captioned(QStringLiteral("Letter spacing"), letterSpacing), 1);

    QString caseTitle;
    for (const MenuOption<TextCase>& o : TypeDetails::caseOptions()) {
        if (o.value == t.textCase) {
            caseTitle = o.title;
        }
    }
    auto* caseMenu = new MenuField<TextCase>(
        menus_,
        {.title = caseTitle,
         .options = TypeDetails::caseOptions(),
         .selection = t.textCase,
         .onSelect = [this](TextCase c) { commit([c](Style& s) { s.text.textCase = c; }); }});
    rows->addWidget(new Captioned(QStringLiteral("Case"), caseMenu));
}

void StyleProperties::buildEffects(const Style& style) {
    auto* rows = static_cast<QVBoxLayout*>(body_->layout());
    const auto field = [this](const char* label, double value, std::size_t index, int which,
                              const QString& help) {
        auto* f = new NumberField({.value = value,
                                   .label = QString::fromUtf8(label),
                                   .range = {-1e9, 1e9},
                                   .step = 1,
                                   .precision = 2,
                                   .placeholder = QStringLiteral("Mixed"),
                                   .onEdit = [set = access_.set, index, which](const NumberEdit& e) {
                                       if (set) {
                                           set(e.phase, [&e, index, which](Style& s) { editEffect(s, index, which, e); });
                                       }
                                   }});
        f->setToolTip(help);
        return f;
    };
    for (std::size_t i = 0; i < style.effects.size(); ++i) {
        const Effect& e = style.effects[i];
        auto* row = new QWidget(body_);
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(16, 0, 16, 0);
        column->setSpacing(8);
        QHBoxLayout* head = styleproperties::hrow(column, 4);
        head->addWidget(new MenuField<EffectChoice>(
                            menus_,
                            {.title = EffectEdits::displayTitle(e),
                             .options = EffectChoice::effectOptions(),
                             .selection = EffectChoice::of(e),
                             .onSelect = [this, i](EffectChoice choice) {
                                 commit([i, choice](Style& s) { chooseEffect(s, i, choice); });
                             }},
                            row),
                        1);
        head->addWidget(new IconButton({.symbol = QStringLiteral("minus-large"),
                                        .help = QStringLiteral("Remove effect"),
                                        .size = 32,
                                        .action = [this, i] { commit([i](Style& s) { removeEffect(s, i); }); }},
                                       row));
        if (e.kind == EffectKind::shader) {
            // The parameters' own undo names give way to the owner's: a style edit is one step
            // under the owner's name, whatever parameter changed.
            auto* parameters = new ShaderParameters(
                SectionContext{editor_, menus_, overlays_}, e.shaderSettings(),
                [set = access_.set, i](const std::string&, NumberEdit::Phase phase,
                                       const std::function<void(ShaderSettings&)>& change) {
                    if (set) {
                        set(phase, [i, &change](Style& s) { editShader(s, i, change); });
                    }
                },
                [get = access_.get, i]() -> std::optional<ShaderSettings> {
                    const std::optional<Style> style = get ? get() : std::nullopt;
                    if (!style || i >= style->effects.size() || style->effects[i].kind != EffectKind::shader) {
                        return std::nullopt;
                    }
                    return style->effects[i].shaderSettings();
                },
                row);
            column->addWidget(parameters);
        }
        if (e.kind != EffectKind::shader) {
            QHBoxLayout* first = styleproperties::hrow(column, 8);
            first->addWidget(field("X", e.offset.x, i, 0, QString()), 1);
            first->addWidget(field("Y", e.offset.y, i, 1, QString()), 1);
            QHBoxLayout* second = styleproperties::hrow(column, 8);
            second->addWidget(field("B", e.radius, i, 2, QStringLiteral("Blur")), 1);
            second->addWidget(field("S", e.spread, i, 3, QStringLiteral("Spread")), 1);
        }
        rows->addWidget(row);
    }
    auto* add = new LinkButton(QStringLiteral("Add effect"), [this] { commit([](Style& s) { addEffect(s); }); }, body_);
    auto* addRow = new QWidget(body_);
    auto* addLayout = new QHBoxLayout(addRow);
    addLayout->setContentsMargins(16, 0, 16, 0);
    addLayout->addWidget(add);
    addLayout->addStretch(1);
    rows->addWidget(addRow);
}

void StyleProperties::buildGrids(const Style& style) {
    auto* rows = static_cast<QVBoxLayout*>(body_->layout());
    const std::vector<MenuOption<LayoutGridPattern>>& patterns = GridEdits::patternOptions();
    for (std::size_t i = 0; i < style.grids.size(); ++i) {
        const LayoutGrid& g = style.grids[i];
        auto* row = new QWidget(body_);
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(16, 0, 16, 0);
        column->setSpacing(8);
        QHBoxLayout* head = styleproperties::hrow(column, 4);
        head->addWidget(new MenuField<LayoutGridPattern>(
                            menus_,
                            {.title = GridEdits::patternTitle(g.pattern),
                             .options = patterns,
                             .selection = g.pattern,
                             .onSelect = [this, i](LayoutGridPattern p) {
                                 commit([i, p](Style& s) { setPattern(s, i, p); });
                             }},
                            row),
                        1);
        head->addWidget(new IconButton({.symbol = QStringLiteral("minus-large"),
                                        .help = QStringLiteral("Remove guide"),
                                        .size = 32,
                                        .action = [this, i] { commit([i](Style& s) { removeGrid(s, i); }); }},
                                       row));
        const auto phased = [set = access_.set, i](void (*edit)(Style&, std::size_t, const NumberEdit&)) {
            return [set, i, edit](const NumberEdit& e) {
                if (set) {
                    set(e.phase, [&e, i, edit](Style& s) { edit(s, i, e); });
                }
            };
        };
        if (g.pattern == LayoutGridPattern::grid) {
            auto* size = new NumberField({.value = g.sectionSize,
                                          .label = QStringLiteral("Size"),
                                          .range = {1, 10000},
                                          .step = 1,
                                          .precision = 2,
                                          .placeholder = QStringLiteral("Mixed"),
                                          .help = QStringLiteral("Size"),
                                          .onEdit = phased(&editSectionSize)},
                                         row);
            column->addWidget(size);
        } else {
            QHBoxLayout* fields = styleproperties::hrow(column, 8);
            fields->addWidget(new Captioned(QStringLiteral("Count"),
                                            new NumberField({.value = double(g.count),
                                                             .range = {1, 500},
                                                             .step = 1,
                                                             .precision = 0,
                                                             .placeholder = QStringLiteral("Mixed"),
                                                             .help = QStringLiteral("Count"),
                                                             .onEdit = phased(&editCount)})),
                              1);
            fields->addWidget(new Captioned(QStringLiteral("Gutter"),
                                            new NumberField({.value = g.gutter,
                                                             .range = {0, 10000},
                                                             .step = 1,
                                                             .precision = 2,
                                                             .placeholder = QStringLiteral("Mixed"),
                                                             .help = QStringLiteral("Gutter"),
                                                             .onEdit = phased(&editGutter)})),
                              1);
        }
        rows->addWidget(row);
    }
    auto* addRow = new QWidget(body_);
    auto* addLayout = new QHBoxLayout(addRow);
    addLayout->setContentsMargins(16, 0, 16, 0);
    addLayout->addWidget(new LinkButton(QStringLiteral("Add guide"), [this] { commit([](Style& s) { addGrid(s); }); }));
    addLayout->addStretch(1);
    rows->addWidget(addRow);
}

} // namespace pelto
