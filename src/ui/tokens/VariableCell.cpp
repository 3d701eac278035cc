#include "ui/tokens/VariableCell.h"

#include "core/document/styles/Variables.h"
#include "editor/Editor.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/DarkMenu.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/PaintSwatch.h"
#include "ui/controls/PickList.h"
#include "ui/controls/SlashName.h"
#include "ui/controls/TextInput.h"
#include "ui/controls/Toggles.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/paint/PaintEditor.h"
#include "ui/paint/ScreenColorSampler.h"
#include "ui/tokens/VariablesPanel.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace pelto {
namespace {

const char* kindName(VariableValue::Case c) {
    switch (c) {
    case VariableValue::color:
        return "color";
    case VariableValue::number:
        return "number";
    case VariableValue::string:
        return "string";
    case VariableValue::boolean:
        return "boolean";
    case VariableValue::alias:
        break;
    }
    return "alias";
}

/// The rounded box behind a colour value or an alias chip.
class CellBox final : public QWidget {
public:
    CellBox(const DSColor& fill, double opacity, QWidget* parent)
        : QWidget(parent), fill_(fill), opacity_(opacity) {
        setFixedHeight(VariableCell::height);
    }
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        fillRounded(p, rect(), 8, tokenColor(fill_, *this, opacity_));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (onClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onClick();
    }

private:
    const DSColor& fill_;
    double opacity_;
};

QLabel* label(const QString& text, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(DS::Font::body().font());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

} // namespace

VariableCell::VariableCell(VariablesPanel& panel, const Variable& variable, std::string mode, QWidget* parent)
    : QWidget(parent), panel_(panel), variable_(variable), mode_(std::move(mode)) {
    setFixedHeight(height);
    const VariableValue value = VariablesRules::shownValue(variable_, mode_);
    kind_ = kindName(value.kind());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    aliasButton_ = new IconButton({.symbol = "chain-link-1",
                                   .help = "Use a variable",
                                   .size = 24,
                                   .action = [this] { openAliasPicker({}); }},
                                  this);
    aliasHost_ = new OverlayHost(panel_.overlays(), *this, 240, OverlayPlacement::below);
    aliasHost_->content = [this]() -> std::unique_ptr<QWidget> {
        const auto items = VariablesRules::aliasCandidates(panel_.content().editor().document(), variable_);
        PickList::Options o;
        o.header = QStringLiteral("Create alias");
        o.title = QStringLiteral("Search");
        for (const auto& c : items) {
            PickItem item{QString::fromStdString(c.id), QString::fromStdString(c.title),
                          QString::fromStdString(c.subtitle)};
            item.symbol = QString::fromUtf8(VariablesRules::typeIcon(variable_.type).data());
            if (c.swatch)
                item.swatch = Paint::solid(*c.swatch, 1);
            item.group = QString::fromStdString(c.group);
            o.items.push_back(std::move(item));
        }
        o.emptyText = QStringLiteral("No other %1 variables")
                          .arg(QString::fromUtf8(VariablesRules::typeTitle(variable_.type).data()).toLower());
        o.initialQuery = QString::fromStdString(panel_.content().aliasQuery);
        VariablesPanel& panel = panel_;
        const std::string id = variable_.id, mode = mode_;
        o.onPick = [&panel, id, mode](const QString& picked) {
            panel.content().aliasCell.reset();
            panel.content().setValue(id, mode, VariableValue::makeAlias(picked.toStdString()),
                                     NumberEdit::Phase::commit);
        };
        return std::make_unique<PickList>(std::move(o));
    };
    aliasHost_->onPresentedChanged = [this](bool presented) {
        if (!presented && panel_.content().aliasCell == CellRef{variable_.id, mode_})
            panel_.content().aliasCell.reset();
        setHovered(hovered_);
    };

    switch (value.kind()) {
    case VariableValue::color: {
        auto* box = new CellBox(DS::Color::field, 1, this);
        auto* inner = new QHBoxLayout(box);
        inner->setContentsMargins(8, 0, 0, 0);
        inner->setSpacing(8);
        const RGBA color = *value.colorValue();
        auto* chip = new ColorChip(Paint::solid(color, 1), 16, false, std::nullopt, box);
        chip->setCursor(Qt::PointingHandCursor);
        chip_ = chip;
        inner->addWidget(chip);
        auto* hex = new FieldTextField(box);
        hex->setFont(DS::Font::numeric().font());
        hex->setFrame(false);
        hex->setModelText(QString::fromStdString(VariablesRules::hexText(color)));
        hex->onCommit = [this](const QString& text) {
            if (const std::optional<RGBA> parsed = RGBA::fromHex(text.toStdString())) {
                write(VariableValue::makeColor(*parsed), false);
                return;
            }
            const QString trimmed = text.trimmed();
            if (!trimmed.isEmpty())
                openAliasPicker(trimmed.toStdString());
        };
        inner->addWidget(hex, 1);
        hex_ = hex;
        colorHost_ = new OverlayHost(panel_.overlays(), *chip, PaintEditor::width, OverlayPlacement::below);
        colorHost_->content = [this]() -> std::unique_ptr<QWidget> {
            PaintEditor::Options o;
            o.solidOnly = true;
            o.allowsVariable = false;
            o.embedded = false;
            o.title = SlashName::leaf(QString::fromStdString(variable_.name));
            VariablesPanel& panel = panel_;
            const std::string id = variable_.id, mode = mode_;
            const auto stored = [&panel, id, mode]() {
                const auto it = panel.content().editor().document().variables.find(id);
                if (it == panel.content().editor().document().variables.end())
                    return RGBA{1, 1, 1, 1};
                const VariableValue v = VariablesRules::shownValue(it->second, mode);
                if (const RGBA* c = v.colorValue())
                    return *c;
                return Variables::resolveColor(panel.content().editor().document(), id,
                                               {{it->second.collection, mode}})
                    .value_or(RGBA{1, 1, 1, 1});
            };
            o.access.get = [stored]() -> std::optional<Paint> { return Paint::solid(stored(), 1); };
            o.access.set = [&panel, id, mode, stored](NumberEdit::Phase phase,
                                                      const PaintAccess::Mutation& mutate) {
                Paint paint = Paint::solid(stored(), 1);
                mutate(paint);
                panel.content().setValue(id, mode, VariableValue::makeColor(paint.color), phase);
            };
            return std::make_unique<PaintEditor>(panel_.content().editor(), panel_.menus(),
                                                 &panel_.overlays(), ScreenColorSampler::platform(),
                                                 std::move(o));
        };
        colorHost_->onPresentedChanged = [this](bool presented) {
            if (!presented && panel_.content().colorCell == CellRef{variable_.id, mode_})
                panel_.content().colorCell.reset();
        };
        auto toggle = [this] {
            const CellRef me{variable_.id, mode_};
            const bool open = panel_.content().colorCell == me;
            panel_.content().colorCell = open ? std::nullopt : std::optional<CellRef>(me);
            colorHost_->setPresented(!open);
        };
        box->onClick = toggle;
        row->addWidget(box, 1);
        control_ = box;
        break;
    }
    case VariableValue::number: {
        NumberField::Options o;
        o.value = *value.numberValue();
        o.range = {-1e9, 1e9};
        o.step = 1;
        o.precision = 3;
        o.placeholder = QStringLiteral("Mixed");
        o.onEdit = [this](const NumberEdit& edit) {
            const auto it = panel_.content().editor().document().variables.find(variable_.id);
            const double shown = it == panel_.content().editor().document().variables.end() ? 0
                                 : VariablesRules::shownValue(it->second, mode_).numberValue()
                                     ? *VariablesRules::shownValue(it->second, mode_).numberValue()
                                     : 0;
            panel_.content().setValue(variable_.id, mode_, VariableValue::makeNumber(edit(shown)),
                                      edit.phase);
        };
        auto* field = new NumberField(std::move(o), this);
        row->addWidget(field, 1);
        control_ = field;
        break;
    }
    case VariableValue::string: {
        auto* field = new TextInput(true, this);
        field->setText(QString::fromStdString(*value.stringValue()));
        field->field().onCommit = [this, field](const QString& text) {
            if (write(VariableValue::makeString(text.toStdString()), false))
                return;
            // A refused text shows the value the variable kept.
            if (const VariableValue kept = VariablesRules::shownValue(variable_, mode_); kept.stringValue())
                field->setText(QString::fromStdString(*kept.stringValue()));
        };
        row->addWidget(field, 1);
        control_ = field;
        break;
    }
    case VariableValue::boolean: {
        row->setSpacing(8);
        const bool on = *value.boolValue();
        auto* toggle = new MiniSwitch(
            on, [this](bool now) { write(VariableValue::makeBool(now), false); }, this);
        row->addWidget(toggle);
        row->addWidget(label(on ? "True" : "False", tokenColor(DS::Color::textSecondary, *this), this));
        row->addStretch(1);
        control_ = toggle;
        break;
    }
    case VariableValue::alias: {
        auto* box = new CellBox(DS::Color::component, 0.12, this);
        auto* inner = new QHBoxLayout(box);
        inner->setContentsMargins(8, 0, 0, 0);
        inner->setSpacing(8);
        const Document& doc = panel_.content().editor().document();
        if (auto c = Variables::resolveColor(doc, variable_.id, {{variable_.collection, mode_}}))
            inner->addWidget(new ColorChip(Paint::solid(*c, 1), 16, false, std::nullopt, box));
        const std::string target = *value.aliasID();
        const Variable* targetVariable = panel_.snapshot().variable(target);
        const QString name =
            targetVariable ? SlashName::leaf(QString::fromStdString(targetVariable->name.substr(0, 512)))
                           : QStringLiteral("Missing variable");
        auto* title = label(name, tokenColor(DS::Color::component, *this), box);
        title->setToolTip(plainToolTip(QStringLiteral("Choose another variable")));
        title->setMinimumWidth(0);
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        inner->addWidget(title, 1);
        box->onClick = [this] { openAliasPicker({}); };
        auto* detach = new IconButton({.symbol = "broken-chain-link-1",
                                       .help = "Detach alias",
                                       .size = 20,
                                       .action = [this] { this->detach(); }},
                                      box);
        inner->addWidget(detach);
        detach_ = detach;
        row->addWidget(box, 1);
        control_ = box;
        aliasButton_->hide();
        break;
    }
    }
    if (value.kind() != VariableValue::alias)
        row->addWidget(aliasButton_);
    setHovered(false);
    if (panel_.content().aliasCell == CellRef{variable_.id, mode_})
        aliasHost_->setPresented(true);
}

VariableCell::~VariableCell() = default;

bool VariableCell::rebind(const Variable& variable) {
    const VariableValue value = VariablesRules::shownValue(variable, mode_);
    if (std::string_view(kindName(value.kind())) != kind_ || value.kind() == VariableValue::alias ||
        variable.name != variable_.name)
        return false;
    variable_ = variable;
    if (isAliasOpen() && !aliasHost_->isPresented())
        aliasHost_->setPresented(true);
    switch (value.kind()) {
    case VariableValue::color: {
        const RGBA c = *value.colorValue();
        static_cast<FieldTextField*>(hex_)->setModelText(QString::fromStdString(VariablesRules::hexText(c)));
        chip_->setPaint(Paint::solid(c, 1));
        break;
    }
    case VariableValue::number:
        static_cast<NumberField*>(control_)->setValue(*value.numberValue());
        break;
    case VariableValue::string:
        static_cast<TextInput*>(control_)->setText(QString::fromStdString(*value.stringValue()));
        break;
    case VariableValue::boolean:
        return false; // the "True"/"False" text follows the switch: make it again
    case VariableValue::alias:
        break;
    }
    return true;
}

bool VariableCell::isAliasOpen() const {
    return panel_.content().aliasCell == CellRef{variable_.id, mode_};
}

void VariableCell::setHovered(bool hovered) {
    hovered_ = hovered;
    const bool visible = hovered || isAliasOpen();
    // Invisible but in place, so the row does not shift when it appears.
    QSizePolicy keep = aliasButton_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    aliasButton_->setSizePolicy(keep);
    if (std::string_view(kind_) != "alias")
        aliasButton_->setVisible(visible);
}

void VariableCell::openAliasPicker(const std::string& query) {
    panel_.content().aliasQuery = query;
    panel_.content().aliasCell = CellRef{variable_.id, mode_};
    aliasHost_->setPresented(true);
    aliasHost_->update();
    setHovered(hovered_);
}

void VariableCell::detach() {
    panel_.content().detach(variable_.id, mode_);
}

bool VariableCell::write(const VariableValue& value, bool live) {
    return panel_.content().setValue(variable_.id, mode_, value,
                                     live ? NumberEdit::Phase::live : NumberEdit::Phase::commit);
}

void VariableCell::contextMenuEvent(QContextMenuEvent*) {
    VariablesPanel& panel = panel_;
    const std::string id = variable_.id, mode = mode_;
    std::vector<std::optional<DarkMenu::Item>> items;
    items.push_back(
        DarkMenu::Item{.title = "Create alias…", .symbol = "chain-link-1", .action = [&panel, id, mode] {
                           panel.content().aliasQuery.clear();
                           panel.content().aliasCell = CellRef{id, mode};
                           panel.refresh();
                       }});
    if (std::string_view(kind_) == "alias")
        items.push_back(DarkMenu::Item{.title = "Detach alias",
                                       .symbol = "broken-chain-link-1",
                                       .action = [&panel, id, mode] { panel.content().detach(id, mode); }});
    panel_.popUpMenu(items, this);
}

} // namespace pelto
