#include "ui/prototype/InteractionEditor.h"

#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/ClickArea.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/OverlayController.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/OverlayManager.h"
#include "ui/controls/TextInput.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/Toggles.h"
#include "core/document/tree/Document.h"
#include "core/model/BindingKey.h"
#include "core/model/VariableValue.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Derived.h"
#include "ui/prototype/EasingViews.h"
#include "ui/prototype/ProtoLabels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace pelto {
namespace interactioneditor {

/// One of the four direction buttons: a 32 pt square (narrower when the row is, so the row never
/// grows past the editor), the icon in the text colour when it is the current direction, else the
/// secondary one; the current one sits on the field colour with a 1 pt border.
class DirectionButton final : public ClickArea {
public:
    DirectionButton(QString symbol, const QString& help, bool on, std::function<void()> action)
        : symbol_(std::move(symbol)), on_(on), action_(std::move(action)) {
        setFocusPolicy(Qt::NoFocus);
        setToolTip(plainToolTip(help));
        setAccessibleName(help);
        setMinimumSize(28, 32);
        setMaximumSize(32, 32);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void setOn(bool on) {
        if (on == on_)
            return;
        on_ = on;
        update();
    }
    [[nodiscard]] bool isOn() const { return on_; }
    [[nodiscard]] QSize sizeHint() const override { return {32, 32}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {28, 32}; }

protected:
    void clicked() override {
        if (action_) {
            const auto action = action_; // the action may rebuild this button
            action();
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        if (on_) {
            fillRounded(painter, box, DS::Radius::md, tokenColor(DS::Color::field, *this));
            strokeRoundedInside(painter, box, DS::Radius::md, 1, tokenColor(DS::Color::border, *this));
        }
        paintIconAt(painter, symbol_.toStdString(), DS::Icon::md().size(), box.center(),
                    tokenColor(on_ ? DS::Color::text : DS::Color::textSecondary, *this));
    }

private:
    QString symbol_;
    bool on_ = false;
    std::function<void()> action_;
};

/// A block of the editor with its paddings and, unless it is the first, a hairline along its top.
class Section final : public QWidget {
public:
    Section(QMargins margins, int spacing, bool rule, QWidget* parent) : QWidget(parent), rule_(rule) {
        column = new QVBoxLayout(this);
        column->setContentsMargins(margins);
        column->setSpacing(spacing);
    }
    QVBoxLayout* column;

protected:
    void paintEvent(QPaintEvent*) override {
        if (rule_) {
            QPainter p(this);
            p.fillRect(QRect(0, 0, width(), 1), DS::Color::border.resolve(appearanceOf(palette())));
        }
    }

private:
    bool rule_;
};

/// The easing control: the easing's name and a chevron; filled with the selection colour while its list
/// is open.
class EasingField final : public ClickArea {
public:
    EasingField(std::function<void()> action, QWidget* parent) : ClickArea(parent), action_(std::move(action)) {
        setFixedHeight(32);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void set(const QString& title, bool open) {
        title_ = title;
        open_ = open;
        update();
    }
    const QString& title() const { return title_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance look = appearanceOf(palette());
        p.setBrush((open_ ? DS::Color::selection : DS::Color::panel).resolve(look));
        p.setPen(QPen(DS::Color::border.resolve(look), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.setFont(DS::Font::body().font());
        p.setPen(DS::Color::text.resolve(look));
        const double chevron = AppIcons::side(DS::Icon::xs().size());
        p.drawText(QRectF(8, 0, width() - 24 - chevron, height()), Qt::AlignVCenter | Qt::AlignLeft, title_);
        QColor tint = DS::Color::text.resolve(look);
        tint.setAlphaF(0.7f);
        AppIcons::paint(p, "chevron-bottom", QRectF(width() - 8 - chevron, (height() - chevron) / 2, chevron, chevron),
                        tint);
    }
    void clicked() override {
        if (action_) {
            const auto act = action_;
            act();
        }
    }

private:
    std::function<void()> action_;
    QString title_;
    bool open_ = false;
};

/// The State section's disclosure row: a chevron turned down while open, and "State".
class Disclosure final : public ClickArea {
public:
    Disclosure(bool open, std::function<void()> action, QWidget* parent)
        : ClickArea(parent), open_(open), action_(std::move(action)) {
        setFixedHeight(32);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance look = appearanceOf(palette());
        const double side = AppIcons::side(DS::Icon::xs().size());
        p.save();
        p.translate(4, height() / 2.0);
        if (open_)
            p.rotate(90);
        AppIcons::paint(p, "chevron-right", QRectF(-side / 2, -side / 2, side, side),
                        DS::Color::textSecondary.resolve(look));
        p.restore();
        p.setFont((open_ ? DS::Font::bodyStrong() : DS::Font::body()).font());
        p.setPen((open_ ? DS::Color::text : DS::Color::textSecondary).resolve(look));
        p.drawText(QRectF(12, 0, width() - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("State"));
    }
    void clicked() override {
        if (action_) {
            const auto act = action_;
            act();
        }
    }

private:
    bool open_;
    std::function<void()> action_;
};

/// An icon that only explains itself in its tool tip.
class InfoIcon final : public QWidget {
public:
    InfoIcon(QString help, QWidget* parent) : QWidget(parent) {
        setFixedSize(32, 32);
        setToolTip(help.toHtmlEscaped());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double side = AppIcons::side(DS::Icon::md().size());
        AppIcons::paint(p, "circle-info", QRectF((32 - side) / 2, (32 - side) / 2, side, side),
                        DS::Color::textSecondary.resolve(appearanceOf(palette())));
    }
};

bool showsAnimation(ActionKind kind) {
    switch (kind) {
    case ActionKind::openURL:
    case ActionKind::setVariable:
    case ActionKind::setVariableMode:
    case ActionKind::conditional:
        return false;
    default:
        return true;
    }
}

bool hasDestination(ActionKind kind) {
    return kind == ActionKind::navigate || kind == ActionKind::changeTo || kind == ActionKind::scrollTo ||
           kind == ActionKind::openOverlay || kind == ActionKind::swapOverlay;
}

bool isMoving(TransitionKind kind) {
    return kind == TransitionKind::moveIn || kind == TransitionKind::moveOut || kind == TransitionKind::push ||
           kind == TransitionKind::slideIn || kind == TransitionKind::slideOut;
}

/// Which parameter rows an easing shows: 0 none, 1 the bezier points, 2 the spring.
int parameterRows(EasingKind kind) {
    return kind == EasingKind::customBezier ? 1 : kind == EasingKind::customSpring ? 2 : 0;
}

NumberField::Options numberOptions(std::optional<double> value, QString unit, double lower, double upper,
                                   double step, int precision, std::function<void(const NumberEdit&)> onEdit) {
    NumberField::Options o;
    o.value = value;
    o.unit = std::move(unit);
    o.range = {lower, upper};
    o.step = step;
    o.precision = precision;
    o.placeholder = QStringLiteral("Mixed");
    o.onEdit = std::move(onEdit);
    return o;
}

/// The token binding of a timing field: the number variable bound at `key`, shown by name.
void bindTiming(NumberField::Options& o, Editor& editor, NodeID node, const std::string& key,
                const std::optional<std::vector<NodeID>>& targets, MenuPanel::Session& menus, OverlayManager* overlays) {
    FieldBinding::BoundNames bound;
    if (const std::optional<std::string> name = InteractionEdits::boundTiming(editor.document(), node, key))
        bound[key] = *name;
    o.bind = FieldBinding(editor, key, bound, VariableType::number, targets);
    o.boundTo = o.bind->name ? std::optional<QString>(QString::fromStdString(*o.bind->name)) : std::nullopt;
    o.menus = &menus;
    o.overlays = overlays;
}

const ProtoAction* actionAt(const InteractionModel& model, std::size_t index) {
    if (!model.reaction || index >= model.reaction->actions.size())
        return nullptr;
    return &model.reaction->actions[index];
}

} // namespace interactioneditor

using namespace interactioneditor;

struct InteractionEditor::Shape {
    bool present = false;
    bool delay = false;
    std::vector<std::tuple<ActionKind, TransitionKind, int>> actions;
    bool stateOpen = false;
    bool operator==(const Shape&) const = default;
};

InteractionEditor::InteractionEditor(Editor& editor, NodeID node, std::int64_t index, MenuPanel::Session& menus,
                                     OverlayManager& overlays, std::shared_ptr<EditorClock> clock, Options options,
                                     QWidget* parent)
    : QWidget(parent), editor_(editor), node_(node), index_(index), menus_(menus), overlays_(&overlays),
      clock_(std::move(clock)), options_(std::move(options)), edits_(editor, node, index, options_.targets),
      stateOpen_(options_.stateOpen) {
    setObjectName(QStringLiteral("InteractionEditor"));
    model_ = std::make_unique<Derived<InteractionModel>>(
        editor_, DerivedTriggers{.on = {EditorTick::revision, EditorTick::page}},
        [node, index](const Editor& e) { return InteractionModel::make(e, node, index); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto add = std::make_unique<IconButton>(IconButton::Options{
        .symbol = QStringLiteral("plus-large"), .help = QStringLiteral("Add action"), .size = 32,
        .action = [this] { edits_.addAction(); }});
    keep(QStringLiteral("add"), 0, add.get());
    column->addWidget(new OverlayHeader(QStringLiteral("Interaction"), std::move(add)));
    column_ = column;
    connect(model_.get(), &DerivedBase::valueChanged, this, [this] { refresh(); });
    build();
}

InteractionEditor::~InteractionEditor() {
    if (options_.panel)
        options_.panel->release(key());
}

const InteractionModel& InteractionEditor::model() const {
    return model_->value();
}

InteractionPanelState::Key InteractionEditor::key() const {
    return {&editor_, node_, index_};
}

void InteractionEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (options_.panel)
        options_.panel->setOpen(key());
}

void InteractionEditor::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (options_.panel)
        options_.panel->release(key());
}

void InteractionEditor::keep(const QString& role, std::size_t action, QWidget* widget) {
    controls_.emplace_back(role, action, widget);
}

QWidget* InteractionEditor::control(const QString& role, std::size_t action) const {
    for (const auto& [r, a, w] : controls_)
        if (r == role && a == action && w)
            return w;
    return nullptr;
}

void InteractionEditor::refresh() {
    Shape next;
    const InteractionModel& model = model_->value();
    next.present = model.reaction.has_value();
    if (model.reaction) {
        next.delay = model.reaction->trigger == TriggerKind::afterDelay;
        for (const ProtoAction& a : model.reaction->actions)
            next.actions.emplace_back(a.kind, a.transition.kind, parameterRows(a.transition.easing));
    }
    next.stateOpen = stateOpen_;
    if (!shape_ || !(*shape_ == next)) {
        build();
        return;
    }
    for (const auto& update : updaters_)
        update(model);
}

void InteractionEditor::toggleState() {
    stateOpen_ = !stateOpen_;
    build();
}

void InteractionEditor::toggleEasing(std::size_t action) {
    const std::optional<std::size_t> next =
        easingOpen_ == action ? std::nullopt : std::optional<std::size_t>(action);
    easingOpen_ = next;
    for (std::size_t i = 0; i < easingHosts_.size(); ++i)
        if (easingHosts_[i] && !(next && *next == i))
            easingHosts_[i]->setPresented(false);
    if (next && *next < easingHosts_.size() && easingHosts_[*next])
        easingHosts_[*next]->setPresented(true);
    for (const auto& update : updaters_)
        update(model_->value());
}

QWidget* InteractionEditor::row(const QString& label, QWidget* control, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setMinimumHeight(32);
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* text = new QLabel(label, line);
    text->setTextFormat(Qt::PlainText);
    text->setFont(DS::Font::body().font());
    text->setFixedWidth(labelWidth);
    followToken(*text, QPalette::WindowText, DS::Color::textSecondary);
    h->addWidget(text);
    control->setParent(line);
    h->addWidget(control, 1);
    return line;
}

void InteractionEditor::build() {
    ++builds_;
    updaters_.clear();
    std::erase_if(controls_, [](const auto& c) { return std::get<0>(c) != QStringLiteral("add"); });
    for (OverlayHost* host : easingHosts_)
        if (host)
            host->setPresented(false);
    easingHosts_.clear();
    if (body_) {
        // A click inside the old controls may be what asked for the rebuild: they go on the next turn.
        column_->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column_->addWidget(body_);

    const InteractionModel& model = model_->value();
    shape_ = std::make_unique<Shape>();
    shape_->stateOpen = stateOpen_;
    if (!model.reaction) {
        auto* gone = new QLabel(QStringLiteral("This interaction no longer exists"), body_);
        gone->setTextFormat(Qt::PlainText);
        gone->setFont(DS::Font::body().font());
        gone->setContentsMargins(16, 16, 16, 16);
        followToken(*gone, QPalette::WindowText, DS::Color::textSecondary);
        column->addWidget(gone);
        return;
    }
    const Reaction& reaction = *model.reaction;
    shape_->present = true;
    shape_->delay = reaction.trigger == TriggerKind::afterDelay;
    for (const ProtoAction& a : reaction.actions)
        shape_->actions.emplace_back(a.kind, a.transition.kind, parameterRows(a.transition.easing));
    buildTrigger(*column, reaction);
    for (std::size_t i = 0; i < reaction.actions.size(); ++i) {
        buildAction(*column, model, i);
        if (showsAnimation(reaction.actions[i].kind))
            buildAnimation(*column, reaction.actions[i], i);
    }
    buildState(*column, reaction);
    // A list open before the rebuild stays open on the new field (a pick rebuilds the section).
    if (easingOpen_ && *easingOpen_ < easingHosts_.size() && easingHosts_[*easingOpen_])
        easingHosts_[*easingOpen_]->setPresented(true);
    else
        easingOpen_.reset();
}

void InteractionEditor::chooseTrigger(std::optional<TriggerKind> trigger) {
    if (trigger) {
        edits_.setTrigger(*trigger);
        return;
    }
    // "None": the overlay that owns this view closes first, so what the removal needs is copied out of
    // the view, and both run on the next turn, after the menu that asked has let go of its action.
    InteractionEdits removal = edits_;
    QPointer<InteractionEditor> self(this);
    QMetaObject::invokeMethod(
        &editor_,
        [self, removal]() mutable {
            if (self)
                OverlayChrome::closeOverlay(self);
            removal.removeInteraction();
        },
        Qt::QueuedConnection);
}

void InteractionEditor::buildTrigger(QVBoxLayout& column, const Reaction& reaction) {
    auto* section = new Section(QMargins(16, 16, 16, 16), 8, false, body_);
    column.addWidget(section);
    using TriggerField = ProtoMenuField<std::optional<TriggerKind>>;
    auto* trigger = new TriggerField(menus_, {.title = ProtoLabels::title(reaction.trigger),
                                              .options = InteractionEdits::triggerOptions(),
                                              .selection = std::optional<TriggerKind>(reaction.trigger),
                                              .onSelect = [this](std::optional<TriggerKind> t) { chooseTrigger(t); }});
    keep(QStringLiteral("trigger"), 0, trigger);
    section->column->addWidget(row(QStringLiteral("Trigger"), trigger, section));
    updaters_.push_back([trigger](const InteractionModel& m) {
        TriggerField::Options o = trigger->options();
        o.title = ProtoLabels::title(m.reaction->trigger);
        o.selection = std::optional<TriggerKind>(m.reaction->trigger);
        trigger->setOptions(std::move(o));
    });
    if (reaction.trigger != TriggerKind::afterDelay)
        return;
    const auto delayOptions = [this](const Reaction& r) {
        NumberField::Options o = numberOptions(InteractionEdits::milliseconds(r.delay), QStringLiteral("ms"), 0, 600000, 10,
                                               0, [this](const NumberEdit& e) { edits_.editDelay(e); });
        bindTiming(o, editor_, node_, BindKey::reactionDelay(index_), options_.targets, menus_, overlays_.data());
        return o;
    };
    auto* delay = new NumberField(delayOptions(reaction));
    keep(QStringLiteral("delay"), 0, delay);
    section->column->addWidget(row(QStringLiteral("Delay"), delay, section));
    updaters_.push_back([delay, delayOptions](const InteractionModel& m) {
        delay->setOptions(delayOptions(*m.reaction));
    });
}

void InteractionEditor::buildAction(QVBoxLayout& column, const InteractionModel& model, std::size_t index) {
    const ProtoAction& action = model.reaction->actions[index];
    const std::size_t count = model.reaction->actions.size();
    auto* section = new Section(QMargins(16, 16, 16, 16), 8, true, body_);
    column.addWidget(section);

    auto* kindRow = new QWidget(section);
    auto* h = new QHBoxLayout(kindRow);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    using KindField = ProtoMenuField<ActionKind>;
    auto* kind = new KindField(menus_, {.title = ProtoLabels::title(action.kind),
                                        .options = InteractionEdits::actionOptions(),
                                        .selection = action.kind,
                                        .onSelect = [this, index](ActionKind k) { edits_.setActionKind(index, k); }});
    keep(QStringLiteral("action"), index, kind);
    h->addWidget(kind, 1);
    if (count >= 2) {
        auto* remove = new IconButton({.symbol = QStringLiteral("minus-large"), .help = QStringLiteral("Remove action"),
                                       .size = 32, .action = [this, index] { edits_.removeAction(index); }});
        keep(QStringLiteral("remove"), index, remove);
        h->addWidget(remove);
    }
    section->column->addWidget(row(QStringLiteral("Action"), kindRow, section));

    if (hasDestination(action.kind)) {
        using DestinationField = ProtoMenuField<NodeID>;
        const auto options = [this](const InteractionModel& m) {
            std::vector<ProtoMenuOption<NodeID>> out;
            for (const InteractionModel::Frame& f : m.frames)
                if (f.id != node_)
                    out.push_back({f.id, QString::fromStdString(f.name)});
            return out;
        };
        const auto fill = [this, index, options](DestinationField& field, const InteractionModel& m) {
            const ProtoAction* a = actionAt(m, index);
            if (!a)
                return;
            field.setOptions({.title = InteractionEdits::destinationName(editor_.document(), *a, m.frames),
                              .titleColor = a->destination ? DS::Color::text : DS::Color::textSecondary,
                              .options = options(m),
                              .selection = a->destination,
                              .onSelect = [this, index](NodeID id) { edits_.setDestination(index, id); }});
        };
        auto* destination = new DestinationField(menus_, {});
        fill(*destination, model);
        keep(QStringLiteral("destination"), index, destination);
        section->column->addWidget(row(QStringLiteral("Destination"), destination, section));
        updaters_.push_back([destination, fill](const InteractionModel& m) { fill(*destination, m); });
    } else if (action.kind == ActionKind::openURL) {
        auto* link = new TextInput(true);
        link->setPlaceholder(QStringLiteral("https://"));
        link->setText(QString::fromStdString(action.url.value_or(std::string())));
        link->field().onCommit = [this, index](const QString& text) { edits_.setLink(index, text); };
        keep(QStringLiteral("link"), index, link);
        section->column->addWidget(row(QStringLiteral("Link"), link, section));
        updaters_.push_back([link, index](const InteractionModel& m) {
            if (const ProtoAction* a = actionAt(m, index))
                link->setText(QString::fromStdString(a->url.value_or(std::string())));
        });
    }
}

void InteractionEditor::buildAnimation(QVBoxLayout& column, const ProtoAction& action, std::size_t index) {
    const Transition& t = action.transition;
    auto* section = new Section(QMargins(16, 16, 16, 16), 8, true, body_);
    column.addWidget(section);
    QVBoxLayout& rows = *section->column;

    using KindField = ProtoMenuField<TransitionKind>;
    auto* kind = new KindField(menus_, {.title = ProtoLabels::title(t.kind),
                                        .options = InteractionEdits::transitionOptions(),
                                        .selection = t.kind,
                                        .onSelect = [this, index](TransitionKind k) { edits_.setTransitionKind(index, k); }});
    keep(QStringLiteral("animation"), index, kind);
    rows.addWidget(row(QStringLiteral("Animation"), kind, section));
    if (t.kind == TransitionKind::instant)
        return;

    if (isMoving(t.kind)) {
        auto* matching = new SmallCheckbox(QStringLiteral("Animate matching layers"), t.matchLayers,
                                           [this, index](bool on) { edits_.setMatchLayers(index, on); }, section);
        keep(QStringLiteral("matching"), index, matching);
        rows.addWidget(matching);
        updaters_.push_back([matching, index](const InteractionModel& m) {
            if (const ProtoAction* a = actionAt(m, index))
                matching->setOn(a->transition.matchLayers);
        });
        auto* directions = new QWidget(section);
        auto* h = new QHBoxLayout(directions);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        const std::tuple<TransitionDirection, const char*, const char*> table[] = {
            {TransitionDirection::left, "arrow-left", "Left"},
            {TransitionDirection::right, "arrow-right", "Right"},
            {TransitionDirection::bottom, "arrow-down", "Down"},
            {TransitionDirection::top, "arrow-up", "Up"}};
        std::vector<std::pair<DirectionButton*, TransitionDirection>> buttons;
        // Centred; four 32 pt buttons and their gaps are 4 pt wider than the row leaves them beside
        // its label, so they give up a point each rather than push the editor wider than its box.
        h->addStretch(1);
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& [direction, symbol, help] = table[i];
            const TransitionDirection d = direction;
            auto* button =
                new DirectionButton(QString::fromLatin1(symbol), QString::fromLatin1(help), t.direction == d,
                                    [this, index, d] { edits_.setDirection(index, d); });
            keep(QStringLiteral("direction%1").arg(i), index, button);
            h->addWidget(button);
            buttons.emplace_back(button, d);
        }
        h->addStretch(1);
        rows.addWidget(row(QStringLiteral("Direction"), directions, section));
        updaters_.push_back([buttons, index](const InteractionModel& m) {
            const ProtoAction* a = actionAt(m, index);
            for (const auto& [button, d] : buttons)
                button->setOn(a && a->transition.direction == d);
        });
    }

    auto* easing = new EasingField([this, index] { toggleEasing(index); }, section);
    easing->set(ProtoLabels::title(t.easing), easingOpen_ == index);
    keep(QStringLiteral("easing"), index, easing);
    rows.addWidget(row(QStringLiteral("Easing"), easing, section));
    if (overlays_) {
        auto* host = new OverlayHost(*overlays_, *easing, EasingList::width, OverlayPlacement::below);
        host->content = [this, index]() -> std::unique_ptr<QWidget> {
            const ProtoAction* a = actionAt(model_->value(), index);
            const Transition shown = a ? a->transition : Transition{};
            return std::make_unique<EasingList>(
                shown.easing, shown.bezier, Spring{shown.springMass, shown.springStiffness, shown.springDamping},
                [this, index](EasingKind k) { edits_.setEasing(index, k); });
        };
        host->onPresentedChanged = [this, index](bool presented) {
            if (!presented && easingOpen_ == index) {
                easingOpen_.reset();
                for (const auto& update : updaters_)
                    update(model_->value());
            }
        };
        if (easingHosts_.size() <= index)
            easingHosts_.resize(index + 1, nullptr);
        easingHosts_[index] = host;
    }
    updaters_.push_back([this, easing, index](const InteractionModel& m) {
        if (const ProtoAction* a = actionAt(m, index))
            easing->set(ProtoLabels::title(a->transition.easing), easingOpen_ == index);
        // An open list marks the new pick where it is, without being rebuilt under the pointer.
        if (index < easingHosts_.size() && easingHosts_[index] && easingHosts_[index]->controller())
            if (QWidget* content = easingHosts_[index]->controller()->content())
                if (auto* list = content->findChild<EasingList*>(); list && actionAt(m, index))
                    list->setSelection(actionAt(m, index)->transition.easing);
    });

    if (t.easing == EasingKind::customBezier) {
        auto* points = new QWidget(section);
        auto* h = new QHBoxLayout(points);
        h->setContentsMargins(24, 0, 0, 0);
        h->setSpacing(4);
        const std::array<double, 4> shown = InteractionEdits::bezierPoints(t);
        std::vector<NumberField*> fields;
        for (std::size_t i = 0; i < 4; ++i) {
            const bool x = i % 2 == 0;
            auto* field = new NumberField(numberOptions(shown[i], {}, x ? 0 : -2, x ? 1 : 3, 0.01, 2,
                                                        [this, index, i](const NumberEdit& e) {
                                                            edits_.editBezier(index, i, e);
                                                        }));
            keep(QStringLiteral("bezier%1").arg(i), index, field);
            h->addWidget(field, 1);
            fields.push_back(field);
        }
        rows.addWidget(points);
        updaters_.push_back([fields, index](const InteractionModel& m) {
            if (const ProtoAction* a = actionAt(m, index)) {
                const std::array<double, 4> p = InteractionEdits::bezierPoints(a->transition);
                for (std::size_t i = 0; i < 4; ++i)
                    fields[i]->setValue(p[i]);
            }
        });
    } else if (t.easing == EasingKind::customSpring) {
        using F = InteractionEdits::SpringField;
        const std::tuple<F, const char*, double, double, double, int, double Transition::*> springs[] = {
            {F::mass, "Mass", 0.1, 10, 0.1, 1, &Transition::springMass},
            {F::stiffness, "Stiffness", 1, 1000, 1, 0, &Transition::springStiffness},
            {F::damping, "Damping", 0, 100, 1, 0, &Transition::springDamping}};
        for (const auto& [field, label, lower, upper, step, precision, member] : springs) {
            const F which = field;
            const auto m = member;
            auto* number = new NumberField(numberOptions(t.*m, {}, lower, upper, step, precision,
                                                         [this, index, which](const NumberEdit& e) {
                                                             edits_.editSpring(index, which, e);
                                                         }));
            keep(QString::fromLatin1(label).toLower(), index, number);
            rows.addWidget(row(QString::fromLatin1(label), number, section));
            updaters_.push_back([number, index, m](const InteractionModel& model) {
                if (const ProtoAction* a = actionAt(model, index))
                    number->setValue(a->transition.*m);
            });
        }
    }

    const auto durationOptions = [this, index](const Transition& shown) {
        NumberField::Options o = numberOptions(InteractionEdits::milliseconds(shown.duration), QStringLiteral("ms"), 1, 10000,
                                               10, 0, [this, index](const NumberEdit& e) { edits_.editDuration(index, e); });
        bindTiming(o, editor_, node_, BindKey::transitionDuration(index_, std::int64_t(index)), options_.targets, menus_,
                   overlays_.data());
        return o;
    };
    auto* duration = new NumberField(durationOptions(t));
    keep(QStringLiteral("duration"), index, duration);
    rows.addWidget(row(QStringLiteral("Duration"), duration, section));
    auto* preview = new TransitionPreview(t, options_.previewTime, clock_, section);
    keep(QStringLiteral("preview"), index, preview);
    rows.addWidget(preview);
    updaters_.push_back([duration, preview, index, durationOptions](const InteractionModel& m) {
        if (const ProtoAction* a = actionAt(m, index)) {
            duration->setOptions(durationOptions(a->transition));
            preview->setTransition(a->transition);
        }
    });
    // Kind, direction and easing titles that change in place.
    updaters_.push_back([kind, index](const InteractionModel& m) {
        if (const ProtoAction* a = actionAt(m, index)) {
            KindField::Options o = kind->options();
            o.title = ProtoLabels::title(a->transition.kind);
            o.selection = a->transition.kind;
            kind->setOptions(std::move(o));
        }
    });
}

void InteractionEditor::buildState(QVBoxLayout& column, const Reaction& reaction) {
    auto* section = new Section(QMargins(8, 8, 16, 8), 4, true, body_);
    column.addWidget(section);
    auto* disclosure = new Disclosure(stateOpen_, [this] { toggleState(); }, section);
    keep(QStringLiteral("state"), 0, disclosure);
    section->column->addWidget(disclosure);
    if (!stateOpen_)
        return;
    auto* line = new QWidget(section);
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(8, 0, 0, 0);
    h->setSpacing(0);
    auto* reset = new SmallCheckbox(QStringLiteral("Reset scroll position"), InteractionEdits::resetScroll(reaction),
                                    [this](bool on) { edits_.setResetScroll(on); }, line);
    keep(QStringLiteral("reset"), 0, reset);
    h->addWidget(reset);
    h->addWidget(new InfoIcon(QStringLiteral("Scroll the destination back to the top when this interaction runs"), line));
    h->addStretch(1);
    section->column->addWidget(line);
    updaters_.push_back([reset](const InteractionModel& m) { reset->setOn(InteractionEdits::resetScroll(*m.reaction)); });
}

} // namespace pelto
