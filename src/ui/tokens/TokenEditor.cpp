#include "ui/tokens/TokenEditor.h"

#include "commands/ThemeCommands.h"
#include "core/document/styles/Variables.h"
#include "editor/Editor.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/FontFields.h"
#include "ui/controls/FontWeights.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/PaintSwatch.h"
#include "ui/controls/SlashName.h"
#include "ui/controls/TextInput.h"
#include "ui/controls/Toggles.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Derived.h"
#include "ui/paint/PaintEditor.h"
#include "ui/paint/ScreenColorSampler.h"
#include "ui/paint/TokenAliasPicker.h"
#include "ui/tokens/TokenText.h"
#include "ui/tokens/VariablesModel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace pelto {
namespace {

using TokenText::plainLabel;

class FieldBox final : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        fillRounded(p, rect(), 8, tokenColor(DS::Color::field, *this));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (onClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onClick();
    }
};

/// A token's name on one line, cut at the head: the end of a long name is the part that tells
/// tokens apart. The label's text is what fits; `whole` is the name.
class HeadElidedName final : public QLabel {
public:
    HeadElidedName(QString whole, const DSColor& color, QWidget* parent)
        : QLabel(parent), whole_(std::move(whole)) {
        setTextFormat(Qt::PlainText);
        setFont(DS::Font::body().font());
        QPalette look = palette();
        look.setColor(QPalette::WindowText, tokenColor(color, *this));
        setPalette(look);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(0);
        // No help of its own: the chip's help is the chip's.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setText(whole_);
    }
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(whole_, Qt::ElideLeft, width()));
    }

private:
    QString whole_;
};

/// The chip's "more" mark: the small chevron at its trailing end.
class Chevron final : public QWidget {
public:
    explicit Chevron(QWidget* parent) : QWidget(parent) {
        const int side = int(std::ceil(AppIcons::side(DS::Icon::xs().size())));
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppIcons::paint(p, "chevron-bottom", QRectF(rect()), tokenColor(DS::Color::textSecondary, *this));
    }
};

} // namespace

TokenEditor::TokenEditor(Editor& editor, std::string id, MenuPanel::Session& menus, OverlayManager& overlays,
                         QWidget* parent)
    : QWidget(parent), editor_(editor), id_(std::move(id)), menus_(menus), overlays_(overlays) {
    setObjectName(QStringLiteral("TokenEditor"));
    setFixedWidth(width);
    const std::string tokenID = id_;
    model_ = std::make_unique<Derived<Snapshot>>(
        editor, DerivedTriggers{.on = {EditorTick::revision, EditorTick::page}}, [tokenID](const Editor& e) {
            Snapshot s;
            if (auto it = e.document().variables.find(tokenID); it != e.document().variables.end())
                s.variable = it->second;
            if (auto theme = commands::themeCollection(e))
                s.modes = theme->modes;
            s.current = commands::themeMode(e);
            return s;
        });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    connect(model_.get(), &DerivedBase::valueChanged, this, [this] { follow(); });
    rebuild();
}

TokenEditor::~TokenEditor() = default;

VariableValue TokenEditor::valueIn(const Variable& token, const std::string& mode) {
    if (auto it = token.valuesByMode.find(mode); it != token.valuesByMode.end())
        return it->second;
    if (auto category = tokenCategoryOf(token))
        return defaultValue(*category);
    return Variable::defaultValue(token.type);
}

std::vector<std::string> TokenEditor::themeFamilies(const Document& doc, const std::string& mode) {
    std::vector<std::string> families;
    for (const auto& [id, v] : doc.variables) {
        if (tokenCategoryOf(v) != TokenCategory::fontFamily || v.valuesByMode.empty())
            continue;
        auto it = v.valuesByMode.find(mode);
        const VariableValue& value = it != v.valuesByMode.end() ? it->second : v.valuesByMode.begin()->second;
        if (const std::string* s = value.stringValue())
            families.push_back(*s);
    }
    return families;
}

bool TokenEditor::set(const std::string& modeID, const VariableValue& value, bool final) {
    // A refused value (a text longer than a text layer holds) is said on the window.
    return editor_.attempt([&] { commands::setTokenValue(editor_, id_, modeID, value, final); });
}

void TokenEditor::detach(const std::string& modeID) {
    const Snapshot& s = model_->value();
    if (!s.variable)
        return;
    std::optional<VariableValue> resolved =
        Variables::resolve(editor_.document(), id_, {{s.variable->collection, modeID}}, 0);
    if (!resolved) {
        const auto category = tokenCategoryOf(*s.variable);
        resolved = category ? defaultValue(*category) : Variable::defaultValue(s.variable->type);
    }
    set(modeID, *resolved, true);
}

QWidget* TokenEditor::valueField(const std::string& modeID) const {
    for (const auto& [mode, w] : fields_)
        if (mode == modeID)
            return w;
    return nullptr;
}

std::vector<std::string> TokenEditor::rowOrder() const {
    std::vector<std::string> order;
    for (const auto& [mode, w] : fields_)
        order.push_back(mode);
    return order;
}

std::string TokenEditor::shape(const Snapshot& s) {
    // What decides which controls exist and where: the token's presence, type and category, the
    // modes in their order with their names, and per mode the control and an alias's target. A
    // change of a value alone keeps every control (and a gesture or popover open on it).
    std::string key = s.variable ? "t" : "-";
    if (!s.variable)
        return key;
    const Variable& token = *s.variable;
    const auto category = tokenCategoryOf(token);
    key += std::to_string(int(token.type)) + ":" + (category ? std::to_string(int(*category)) : "") + "|";
    // Without a theme collection there are no modes to show values for: only the name.
    std::vector<ThemeSnapshot::Mode> modes;
    for (const VariableMode& m : s.modes)
        modes.push_back({m.id, m.name});
    key += std::to_string(s.modes.size()) + "|";
    for (const ThemeSnapshot::Mode& mode : TokenRules::modeOrder(modes, s.current)) {
        const VariableValue value = valueIn(token, mode.id);
        key += mode.id + "\x1f" + mode.name + "\x1f" + (s.current == mode.id ? "*" : "") +
               std::to_string(int(TokenRules::control(value, token.type, category)));
        if (const std::string* alias = value.aliasID())
            key += "\x1f" + *alias;
        key += "\x1e";
    }
    return key;
}

void TokenEditor::follow() {
    const Snapshot& s = model_->value();
    const std::string now = shape(s);
    if (now != shape_ || !s.variable) {
        rebuild();
        return;
    }
    // The same controls: each shows the stored value again.
    const Variable& token = *s.variable;
    static_cast<TextInput*>(name_)->setText(QString::fromStdString(token.name));
    for (const Row& row : rows_) {
        const VariableValue value = valueIn(token, row.mode);
        switch (row.control) {
        case TokenRules::Control::number:
            if (const double* n = value.numberValue())
                static_cast<NumberField*>(row.field)->setValue(*n);
            break;
        case TokenRules::Control::fontWeight:
            if (const double* n = value.numberValue()) {
                auto* field = static_cast<FontWeightField*>(row.field);
                FontWeightField::Options o = field->options();
                o.value = *n;
                field->setOptions(std::move(o));
            }
            break;
        case TokenRules::Control::text:
            if (const std::string* text = value.stringValue())
                static_cast<TextInput*>(row.field)->setText(QString::fromStdString(*text));
            break;
        case TokenRules::Control::toggle:
            if (const bool* on = value.boolValue())
                static_cast<MiniSwitch*>(row.field)->setOn(*on);
            break;
        case TokenRules::Control::fontFamily:
            if (const std::string* family = value.stringValue()) {
                auto* field = static_cast<FontFamilyField*>(row.field);
                FontFamilyField::Options o = field->options();
                o.family = QString::fromStdString(*family);
                field->setOptions(std::move(o));
            }
            break;
        case TokenRules::Control::color:
            if (const RGBA* c = value.colorValue()) {
                row.chip->setPaint(Paint::solid(*c, 1));
                row.hex->setModelText(QString::fromStdString(c->hex()));
            }
            break;
        case TokenRules::Control::aliasChip:
        case TokenRules::Control::colorAliasChip:
            if (row.chip && token.type == VariableType::color) {
                const RGBA c =
                    Variables::resolveColor(editor_.document(), id_, {{token.collection, row.mode}})
                        .value_or(RGBA{0, 0, 0, 0});
                row.chip->setPaint(Paint::solid(c, 1));
            }
            break;
        }
    }
}

void TokenEditor::rebuild() {
    // The controls are made afresh for the token's shape; value changes go through `follow`.
    rows_.clear();
    shape_ = shape(model_->value());
    while (QLayoutItem* item = layout()->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    fields_.clear();
    aliasButtons_.clear();
    name_ = nullptr;
    const Snapshot& s = model_->value();
    Variable shown = s.variable ? *s.variable : Variable("V:placeholder", "", "", VariableType::color);
    const auto category = tokenCategoryOf(shown);
    title_ = category ? QString::fromUtf8(pelto::title(*category).data()) : QStringLiteral("Token");
    layout()->addWidget(new OverlayHeader(title_, nullptr, this));
    if (!s.variable)
        return;
    const Variable token = *s.variable;
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* name = new TextInput(true, body);
    name->setText(QString::fromStdString(token.name));
    name->setPlaceholder(QStringLiteral("Name"));
    name->field().onCommit = [this](const QString& text) {
        commands::renameToken(editor_, id_, text.toStdString());
    };
    column->addWidget(name);
    name_ = name;

    // Without a theme collection there are no modes to show values for: only the name.
    std::vector<ThemeSnapshot::Mode> modes;
    for (const VariableMode& m : s.modes)
        modes.push_back({m.id, m.name});
    for (const ThemeSnapshot::Mode& mode : TokenRules::modeOrder(modes, s.current)) {
        auto* row = new QWidget(body);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        if (s.modes.size() >= 2) {
            const bool current = s.current == mode.id;
            auto* modeName =
                plainLabel(QString::fromStdString(mode.name.substr(0, 256)), DS::Font::body(),
                           tokenColor(current ? DS::Color::text : DS::Color::textSecondary, *this), row);
            modeName->setFixedWidth(64);
            h->addWidget(modeName);
        }
        const std::string modeID = mode.id;
        const VariableValue value = valueIn(token, modeID);
        QWidget* field = nullptr;
        switch (TokenRules::control(value, token.type, category)) {
        case TokenRules::Control::fontFamily:
            field = new FontFamilyField(
                editor_, menus_, overlays_,
                {.family = QString::fromStdString(*value.stringValue()),
                 .tokens = false,
                 .placement = OverlayPlacement::rightOfColumn,
                 .onPick = [this, modeID](const QString& family) {
                     set(modeID, VariableValue::makeString(family.toStdString()), true);
                 }},
                row);
            field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            break;
        case TokenRules::Control::text: {
            auto* input = new TextInput(true, row);
            input->setText(QString::fromStdString(*value.stringValue()));
            input->field().onCommit = [this, modeID, input](const QString& text) {
                if (set(modeID, VariableValue::makeString(text.toStdString()), true))
                    return;
                // A refused text shows the value the token kept.
                const auto kept = editor_.document().variables.find(id_);
                if (kept == editor_.document().variables.end())
                    return;
                if (const VariableValue shown = valueIn(kept->second, modeID); shown.stringValue())
                    input->setText(QString::fromStdString(*shown.stringValue()));
            };
            field = input;
            break;
        }
        case TokenRules::Control::toggle:
            field = new MiniSwitch(
                *value.boolValue(),
                [this, modeID](bool on) { set(modeID, VariableValue::makeBool(on), true); }, row);
            break;
        case TokenRules::Control::fontWeight: {
            FontWeightField::Options o;
            o.value = *value.numberValue();
            for (const std::string& f : themeFamilies(editor_.document(), modeID))
                o.families.push_back(QString::fromStdString(f));
            o.onEdit = [this, modeID, category](const NumberEdit& edit) {
                const auto it = editor_.document().variables.find(id_);
                if (it == editor_.document().variables.end())
                    return;
                const VariableValue now = valueIn(it->second, modeID);
                const double shownNumber = now.numberValue() ? *now.numberValue() : 0;
                set(modeID, VariableValue::makeNumber(TokenRules::editedNumber(category, edit(shownNumber))),
                    edit.phase == NumberEdit::Phase::commit);
            };
            field = new FontWeightField(menus_, std::move(o), row);
            break;
        }
        case TokenRules::Control::number: {
            NumberField::Options o;
            o.value = *value.numberValue();
            o.unit = category ? QString::fromUtf8(unit(*category).data()) : QString();
            o.range = {-1e9, 1e9};
            o.precision = 2;
            o.placeholder = QStringLiteral("Mixed");
            o.onEdit = [this, modeID, category](const NumberEdit& edit) {
                const auto it = editor_.document().variables.find(id_);
                if (it == editor_.document().variables.end())
                    return;
                const VariableValue now = valueIn(it->second, modeID);
                const double shownNumber = now.numberValue() ? *now.numberValue() : 0;
                set(modeID, VariableValue::makeNumber(TokenRules::editedNumber(category, edit(shownNumber))),
                    edit.phase == NumberEdit::Phase::commit);
            };
            field = new NumberField(std::move(o), row);
            break;
        }
        case TokenRules::Control::aliasChip:
        case TokenRules::Control::colorAliasChip: {
            auto* box = new FieldBox(row);
            box->setFixedHeight(32);
            auto* inner = new QHBoxLayout(box);
            inner->setContentsMargins(8, 0, 8, 0);
            inner->setSpacing(8);
            const std::string target = *value.aliasID();
            const auto it = editor_.document().variables.find(target);
            const bool missing = it == editor_.document().variables.end();
            ColorChip* aliasChip = nullptr;
            if (token.type == VariableType::color) {
                const RGBA c = Variables::resolveColor(editor_.document(), id_, {{token.collection, modeID}})
                                   .value_or(RGBA{0, 0, 0, 0});
                aliasChip = new ColorChip(Paint::solid(c, 1), 16, false, std::nullopt, box);
                inner->addWidget(aliasChip);
            }
            rows_.push_back(
                {modeID, TokenRules::control(value, token.type, category), box, aliasChip, nullptr});
            auto* targetName = new HeadElidedName(
                missing ? QStringLiteral("Missing token")
                        : SlashName::leaf(QString::fromStdString(it->second.name.substr(0, 512))),
                missing ? DS::Color::textTertiary : DS::Color::text, box);
            targetName->setObjectName(QStringLiteral("AliasTarget"));
            inner->addWidget(targetName, 1);
            if (token.type == VariableType::color)
                inner->addWidget(new Chevron(box));
            field = box;
            if (token.type != VariableType::color) {
                h->addWidget(box, 1);
                auto* detachButton = new IconButton({.symbol = "broken-chain-link-1",
                                                     .help = "Detach token",
                                                     .size = 32,
                                                     .action = [this, modeID] { detach(modeID); }},
                                                    row);
                detachButton->setObjectName(QStringLiteral("Detach"));
                h->addWidget(detachButton);
                fields_.emplace_back(modeID, field);
                column->addWidget(row);
                continue;
            }
            box->setToolTip(plainToolTip(QStringLiteral("Pick another color token")));
            auto* host =
                new OverlayHost(overlays_, *box, TokenAliasPicker::width, OverlayPlacement::rightOfColumn);
            host->content = [this, modeID, target]() -> std::unique_ptr<QWidget> {
                return std::make_unique<TokenAliasPicker>(
                    editor_,
                    TokenAliasPicker::Options{id_, modeID, target, [this, modeID](const VariableValue& v) {
                                                  setAliasMode(std::nullopt);
                                                  set(modeID, v, true);
                                              }});
            };
            host->onPresentedChanged = [this](bool) { setAliasMode(std::nullopt); };
            box->onClick = [this, host, modeID] {
                setAliasMode(aliasMode == modeID ? std::nullopt : std::optional<std::string>(modeID));
                host->setPresented(aliasMode.has_value());
            };
            break;
        }
        case TokenRules::Control::color: {
            auto* box = new FieldBox(row);
            box->setFixedHeight(32);
            auto* inner = new QHBoxLayout(box);
            inner->setContentsMargins(8, 0, 0, 0);
            inner->setSpacing(8);
            const RGBA c = *value.colorValue();
            auto* chip = new ColorChip(Paint::solid(c, 1), 16, false, std::nullopt, box);
            inner->addWidget(chip);
            auto* hex = new FieldTextField(box);
            hex->setFrame(false);
            hex->setFont(DS::Font::body().font());
            hex->setObjectName(QStringLiteral("Hex"));
            hex->setModelText(QString::fromStdString(c.hex()));
            hex->onCommit = [this, modeID](const QString& text) {
                // Typed text goes through the parser; anything it cannot read changes nothing.
                if (auto parsed = RGBA::fromHex(text.toStdString()))
                    set(modeID, VariableValue::makeColor(*parsed), true);
            };
            inner->addWidget(hex, 1);
            auto* popover =
                new OverlayHost(overlays_, *chip, PaintEditor::width, OverlayPlacement::rightOfColumn);
            popover->content = [this, modeID]() -> std::unique_ptr<QWidget> {
                PaintEditor::Options o;
                o.solidOnly = true;
                const auto it = editor_.document().variables.find(id_);
                o.title = it == editor_.document().variables.end()
                              ? QString()
                              : SlashName::leaf(QString::fromStdString(it->second.name));
                const auto stored = [this, modeID] {
                    const auto v = editor_.document().variables.find(id_);
                    if (v == editor_.document().variables.end())
                        return RGBA{1, 1, 1, 1};
                    const VariableValue now = valueIn(v->second, modeID);
                    return now.colorValue() ? *now.colorValue() : RGBA{1, 1, 1, 1};
                };
                o.access.get = [stored]() -> std::optional<Paint> { return Paint::solid(stored(), 1); };
                o.access.set = [this, modeID, stored](NumberEdit::Phase phase,
                                                      const PaintAccess::Mutation& mutate) {
                    Paint paint = Paint::solid(stored(), 1);
                    mutate(paint);
                    set(modeID, VariableValue::makeColor(paint.color), phase == NumberEdit::Phase::commit);
                };
                return std::make_unique<PaintEditor>(editor_, menus_, &overlays_,
                                                     ScreenColorSampler::platform(), std::move(o));
            };
            popover->onPresentedChanged = [this](bool) { colorMode.reset(); };
            box->onClick = [this, popover, modeID] {
                colorMode = colorMode == modeID ? std::nullopt : std::optional<std::string>(modeID);
                popover->setPresented(colorMode.has_value());
            };
            h->addWidget(box, 1);
            auto* aliasButton =
                new IconButton({.symbol = "variables", .help = "Use a color token", .size = 32}, row);
            auto* host = new OverlayHost(overlays_, *aliasButton, TokenAliasPicker::width,
                                         OverlayPlacement::rightOfColumn);
            host->content = [this, modeID]() -> std::unique_ptr<QWidget> {
                return std::make_unique<TokenAliasPicker>(
                    editor_, TokenAliasPicker::Options{id_, modeID, std::nullopt,
                                                       [this, modeID](const VariableValue& v) {
                                                           setAliasMode(std::nullopt);
                                                           set(modeID, v, true);
                                                       }});
            };
            host->onPresentedChanged = [this](bool) { setAliasMode(std::nullopt); };
            IconButton::Options o = aliasButton->options();
            o.highlight = aliasMode == modeID;
            o.action = [this, host, modeID] {
                setAliasMode(aliasMode == modeID ? std::nullopt : std::optional<std::string>(modeID));
                host->setPresented(aliasMode.has_value());
            };
            aliasButton->setOptions(std::move(o));
            aliasButton->setObjectName(QStringLiteral("UseToken"));
            aliasButtons_.emplace_back(modeID, aliasButton);
            h->addWidget(aliasButton);
            fields_.emplace_back(modeID, box);
            rows_.push_back({modeID, TokenRules::Control::color, box, chip, hex});
            column->addWidget(row);
            continue;
        }
        }
        h->addWidget(field, 1);
        fields_.emplace_back(modeID, field);
        rows_.push_back({modeID, TokenRules::control(value, token.type, category), field, nullptr, nullptr});
        column->addWidget(row);
    }
    // Many modes make many rows: past two thirds of the screen they scroll, so the editor never
    // grows over the window's edges.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("TokenRows"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int cap = screen ? std::max(200, screen->availableGeometry().height() * 2 / 3) : 480;
    scroll->setFixedHeight(std::min(body->sizeHint().height(), cap));
    layout()->addWidget(scroll);
    adjustSize();
}

void TokenEditor::setAliasMode(std::optional<std::string> mode) {
    aliasMode = std::move(mode);
    // The button of the mode whose picker is open stays lit while the picker shows.
    for (const auto& [modeID, button] : aliasButtons_) {
        IconButton::Options o = button->options();
        if (o.highlight != (aliasMode == modeID)) {
            o.highlight = aliasMode == modeID;
            button->setOptions(std::move(o));
        }
    }
}

} // namespace pelto
