#include "ui/controls/NumberField.h"

#include "ui/controls/ControlPaint.h"
#include "ui/controls/FieldBinding.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/NumberExpression.h"
#include "ui/controls/OptionScrubArea.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/OverlayPlacement.h"
#include "ui/controls/PickList.h"
#include "ui/controls/VariableBinding.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Sym.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace pelto {

namespace {

std::function<NumberField::Nudges()>& nudgeSource() {
    static std::function<NumberField::Nudges()> source;
    return source;
}

/// Whole points, halves away from zero.
double wholePoints(double distance) {
    return std::round(distance);
}

} // namespace

// ---- The label: the scrub handle ----------------------------------------------------------------

class NumberFieldLabel final : public QWidget {
public:
    explicit NumberFieldLabel(NumberField& field) : QWidget(&field), field_(field) {
        setFixedSize(NumberField::labelWidth, NumberField::height);
    }
    ~NumberFieldLabel() override { popCursor(); }

    QString text;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(DS::Font::body().font());
        const bool enabled = field_.options_.isEnabled;
        painter.setPen(tokenColor(enabled ? DS::Color::textSecondary : DS::Color::textTertiary, *this));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    void enterEvent(QEnterEvent*) override {
        if (field_.options_.isEnabled && !cursorPushed_) {
            QGuiApplication::setOverrideCursor(Qt::SizeHorCursor);
            cursorPushed_ = true;
        }
    }
    void leaveEvent(QEvent*) override { popCursor(); }
    void hideEvent(QHideEvent*) override { popCursor(); }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        press_ = event->globalPosition();
        dragging_ = false;
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!press_) {
            return;
        }
        const QPointF translation = event->globalPosition() - *press_;
        // A drag begins once the pointer has moved 2 points; its translation counts from the press.
        if (!dragging_ && std::hypot(translation.x(), translation.y()) < 2) {
            return;
        }
        dragging_ = true;
        field_.labelScrub(translation.x(), false);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!press_ || event->button() != Qt::LeftButton) {
            return;
        }
        const double dx = event->globalPosition().x() - press_->x();
        press_.reset();
        if (dragging_) {
            dragging_ = false;
            field_.labelScrub(dx, true);
        }
    }

private:
    void popCursor() {
        if (cursorPushed_) {
            QGuiApplication::restoreOverrideCursor();
            cursorPushed_ = false;
        }
    }

    NumberField& field_;
    std::optional<QPointF> press_;
    bool dragging_ = false;
    bool cursorPushed_ = false;
};

// ---- The stepper ------------------------------------------------------------------------------

class NumberFieldStepper final : public QWidget {
public:
    explicit NumberFieldStepper(NumberField& field) : QWidget(&field), field_(field) {
        setFixedSize(NumberField::stepperWidth, NumberField::height);
        setCursor(Qt::ArrowCursor);
        setMouseTracking(true);
    }

    [[nodiscard]] static QRect button(bool up) { return up ? QRect(0, 0, 16, 16) : QRect(0, 16, 16, 16); }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            const auto* help = static_cast<QHelpEvent*>(event);
            setToolTip(help->pos().y() < 16 ? QStringLiteral("Increase") : QStringLiteral("Decrease"));
        }
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), tokenColor(DS::Color::fieldHover, *this));
        const QColor ink = tokenColor(DS::Color::textSecondary, *this);
        const double side = AppIcons::side(DS::Icon::xs().size());
        for (const bool up : {true, false}) {
            const QRectF cell = button(up);
            const QRectF box(cell.center().x() - side / 2, cell.center().y() - side / 2, side, side);
            AppIcons::paint(painter, up ? Sym::stepUp : Sym::stepDown, box, ink);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        pressed_ = event->button() == Qt::LeftButton ? std::optional<bool>(event->position().y() < 16)
                                                     : std::nullopt;
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const std::optional<bool> pressed = pressed_;
        pressed_.reset();
        if (pressed && event->button() == Qt::LeftButton &&
            button(*pressed).contains(event->position().toPoint())) {
            field_.stepFromButton(*pressed, event->modifiers());
        }
    }

private:
    NumberField& field_;
    std::optional<bool> pressed_; // true: up
};

// ---- The token button ------------------------------------------------------------------------

class NumberFieldTokenButton final : public QWidget {
public:
    explicit NumberFieldTokenButton(NumberField& field) : QWidget(&field), field_(field) {
        setFixedSize(NumberField::tokenButtonWidth, NumberField::height);
        setCursor(Qt::ArrowCursor);
        setToolTip(plainToolTip(QStringLiteral("Apply token")));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double side = AppIcons::side(DS::Icon::xs().size());
        const QPointF centre = QRectF(rect()).center();
        AppIcons::paint(painter, Sym::chevronDown,
                        QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side),
                        tokenColor(DS::Color::textSecondary, *this));
    }
    void mousePressEvent(QMouseEvent* event) override { pressed_ = event->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const bool pressed = std::exchange(pressed_, false);
        if (pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            field_.setTokensOpen(!field_.tokensOpen());
        }
    }

private:
    NumberField& field_;
    bool pressed_ = false;
};

// ---- The field ---------------------------------------------------------------------------------

void NumberField::setNudgeSource(std::function<Nudges()> source) {
    nudgeSource() = std::move(source);
}

NumberField::NumberField(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), text_(new FieldTextField(this)),
      label_(new NumberFieldLabel(*this)), stepper_(new NumberFieldStepper(*this)),
      tokenButton_(new NumberFieldTokenButton(*this)), area_(new OptionScrubArea(this)) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(text_);
    text_->setFont(DS::Font::numeric().font());
    text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text_->onCommit = [this](const QString& typed) { commit(typed); };
    text_->onStep = [this](double count, const QString& typed) { return stepBy(count, typed); };
    text_->onFocus = [this](bool focused) {
        focused_ = focused;
        update();
        if (options_.onFocus) {
            const auto onFocus = options_.onFocus;
            onFocus(focused);
        }
    };
    area_->onScrub = [this](double distance, NumberEdit::Phase phase, bool fine) {
        optionScrub(distance, phase, fine);
    };
    stepper_->hide();
    tokenButton_->hide();
    apply();
}

NumberField::~NumberField() {
    text_->detach();
}

void NumberField::setOptions(Options options) {
    options_ = std::move(options);
    apply();
}

void NumberField::setValue(std::optional<double> value) {
    options_.value = value;
    apply();
}

void NumberField::setTrailing(QWidget* trailing) {
    if (trailing_ == trailing) {
        return;
    }
    delete trailing_;
    trailing_ = trailing;
    if (trailing_) {
        trailing_->setParent(this);
        trailing_->show();
    }
    apply();
}

QWidget* NumberField::labelView() const {
    return options_.label ? label_ : nullptr;
}

QWidget& NumberField::stepper() const {
    return *stepper_;
}

QWidget& NumberField::tokenButton() const {
    return *tokenButton_;
}

const FieldBinding* NumberField::usableBinding() const {
    return options_.bind && options_.menus && options_.overlays ? &*options_.bind : nullptr;
}

bool NumberField::tokensOpen() const {
    return tokensHost_ && tokensHost_->isPresented();
}

void NumberField::setTokensOpen(bool open) {
    if (tokensHost_) {
        tokensHost_->setPresented(open);
    }
}

PickList* NumberField::tokenList() const {
    return tokensOpen() ? tokenList_.data() : nullptr;
}

std::unique_ptr<QWidget> NumberField::makeTokenList() {
    const FieldBinding* usable = usableBinding();
    if (!usable) {
        return std::make_unique<QWidget>();
    }
    // The list acts on the binding it was built for, even if the field is rebuilt while it is open.
    const FieldBinding binding = *usable;
    const QPointer<NumberField> self(this);
    const auto close = [self] {
        if (self) {
            self->setTokensOpen(false);
        }
    };
    std::optional<std::pair<QString, std::function<void()>>> footer;
    if (binding.name) {
        footer.emplace(QStringLiteral("Detach token"), [close, binding] {
            close();
            VariableBinding::apply(binding, std::nullopt);
        });
    }
    auto list = std::make_unique<PickList>(PickList::Options{
        .title = QStringLiteral("Search"),
        .items = VariableBinding::items(binding),
        .emptyText = QStringLiteral("No matching tokens in this file"),
        .footer = std::move(footer),
        .header = std::nullopt,
        .initialQuery = {},
        .onPick =
            [close, binding](const QString& id) {
                close();
                VariableBinding::apply(binding, id.toStdString());
            },
    });
    tokenList_ = list.get();
    return list;
}

void NumberField::applyBinding() {
    const FieldBinding* binding = usableBinding();
    if (!binding) {
        // Either may be running a callback of its own (a menu action, a pick), so they go at the next turn.
        if (tokensHost_) {
            tokensHost_->setPresented(false);
            tokensHost_->deleteLater();
            tokensHost_ = nullptr;
        }
        if (bindingArea_) {
            bindingArea_->setBinding(std::nullopt);
            bindingArea_->deleteLater();
            bindingArea_ = nullptr;
        }
        text_->setContextMenuPolicy(Qt::DefaultContextMenu);
        tokenButtonShown_ = false;
        return;
    }
    if (!tokensHost_) {
        tokensHost_ = new OverlayHost(*options_.overlays, *this, tokenListWidth, OverlayPlacement::below);
        tokensHost_->content = [this] { return makeTokenList(); };
    }
    if (!bindingArea_) {
        bindingArea_ = new VariableBinding::Area(*options_.menus, *options_.overlays, *this, *binding);
        // The right-click menu covers the whole field, the parts that take presses themselves too.
        for (QWidget* part : std::initializer_list<QWidget*>{text_, label_, stepper_, tokenButton_}) {
            bindingArea_->cover(*part);
        }
    } else {
        bindingArea_->setBinding(*binding);
    }
    // The text's own edit menu would open beside the token menu.
    text_->setContextMenuPolicy(Qt::NoContextMenu);
    tokenButtonShown_ =
        options_.isEnabled && (binding->name.has_value() || !VariableBinding::items(*binding).empty());
}

QString NumberField::shownText() const {
    if (!options_.value) {
        return {};
    }
    QString text = NumberExpression::format(*options_.value, options_.precision);
    if (!options_.unitOutside) {
        text += options_.unit;
    }
    return text;
}

QString NumberField::chipText() const {
    return options_.boundTo ? FieldBinding::shortName(*options_.boundTo) : QString();
}

int NumberField::leadingPadding() const {
    return options_.label ? 0 : (options_.boxed ? 7 : 4);
}

bool NumberField::unitCaptionShown() const {
    return options_.unitOutside && options_.value && !options_.unit.isEmpty() && !options_.boundTo;
}

bool NumberField::stepperShown() const {
    return hovering_ && options_.isEnabled && options_.boxed && !options_.boundTo && options_.value &&
           !accessoryShown() && !options_.unitOutside;
}

void NumberField::apply() {
    if (options_.bind && options_.bind->name) {
        options_.boundTo = QString::fromStdString(*options_.bind->name);
    }
    applyBinding();
    const Appearance appearance = appearanceOf(palette());
    label_->text = options_.label.value_or(QString());
    label_->setVisible(options_.label.has_value());
    label_->update();
    text_->setVisible(!options_.boundTo);
    text_->setEnabled(options_.isEnabled);
    text_->setPlaceholderText(options_.value ? QString() : options_.placeholder);
    QPalette p = text_->palette();
    const QColor ink = (options_.isEnabled ? DS::Color::text : DS::Color::textTertiary).resolve(appearance);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Text, ink);
        p.setColor(group, QPalette::PlaceholderText, DS::Color::textTertiary.resolve(appearance));
        p.setColor(group, QPalette::Base, Qt::transparent);
    }
    text_->setPalette(p);
    text_->setModelText(shownText());
    // A help text shows as written, even one that Qt would take for markup.
    setToolTip(plainToolTip(options_.help));
    area_->setEnabledForScrub(options_.isEnabled && !options_.boundTo && options_.value.has_value());
    area_->setFineWidth(options_.label ? labelWidth : 0);
    relayout();
    update();
}

void NumberField::relayout() {
    const int leading = leadingPadding();
    int trailingWidth =
        trailing_ ? trailing_->sizeHint().width() : (tokenButtonShown_ ? tokenButtonWidth : 0);
    if (trailing_) {
        // The value, or the placeholder that stands for it ("Mixed"), comes before the accessory's
        // own words: in a narrow field the accessory gives up width down to its minimum.
        const QString shown = text_->text().isEmpty() ? text_->placeholderText() : text_->text();
        const int needed = QFontMetrics(text_->font()).horizontalAdvance(shown) + 6;
        const int room = width() - (accessoryShown() ? 0 : 4) - leading - (options_.label ? labelWidth : 0) -
                         trailingWidth;
        if (room < needed) {
            trailingWidth = std::max(trailing_->minimumSizeHint().width(), trailingWidth - (needed - room));
        }
    }
    const int trailingPadding = accessoryShown() ? 0 : 4;
    const int right = width() - trailingPadding;
    int x = leading;
    if (options_.label) {
        label_->move(x, 0);
        x += labelWidth;
    }
    int valueRight = right - trailingWidth;
    unitRect_ = {};
    if (unitCaptionShown()) {
        const QFontMetrics metrics(DS::Font::body().font());
        const int w = metrics.horizontalAdvance(options_.unit) + 2;
        unitRect_ = QRect(valueRight - w, 0, w, height);
        valueRight -= w;
    }
    const QRect value(x, 0, std::max(0, valueRight - x), height);
    chipRect_ = options_.boundTo ? value : QRect();
    text_->setGeometry(value);
    if (trailing_) {
        trailing_->setGeometry(right - trailingWidth, 0, trailingWidth, height);
    }
    tokenButton_->move(right - tokenButtonWidth, 0);
    tokenButton_->setVisible(tokenButtonShown_ && !trailing_);
    stepper_->move(right - stepperWidth - 4, 0);
    stepper_->setVisible(stepperShown());
    stepper_->raise();
    area_->setGeometry(leading, 0, std::max(0, right - leading), height);
    area_->raise();
}

QSize NumberField::sizeHint() const {
    return {120, height};
}

void NumberField::resizeEvent(QResizeEvent*) {
    relayout();
}

void NumberField::mousePressEvent(QMouseEvent* event) {
    chipPressed_ = event->button() == Qt::LeftButton && chipRect_.contains(event->position().toPoint());
    if (!chipPressed_) {
        QWidget::mousePressEvent(event);
    }
}

void NumberField::mouseReleaseEvent(QMouseEvent* event) {
    const bool chipClick = std::exchange(chipPressed_, false) && event->button() == Qt::LeftButton &&
                           chipRect_.contains(event->position().toPoint());
    // A click on the token chip opens the token list; a disabled field offers no binding.
    if (chipClick && options_.isEnabled) {
        setTokensOpen(true);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void NumberField::enterEvent(QEnterEvent*) {
    hovering_ = true;
    stepper_->setVisible(stepperShown());
    update();
}

void NumberField::leaveEvent(QEvent*) {
    hovering_ = false;
    stepper_->setVisible(stepperShown());
    update();
}

void NumberField::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        apply();
    }
}

void NumberField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(palette());
    if (options_.boxed) {
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), DS::Radius::md, DS::Radius::md);
        const bool hover = hovering_ && options_.isEnabled;
        painter.fillPath(box, (hover ? DS::Color::fieldHover : DS::Color::field).resolve(appearance));
        if (focused_) {
            QPainterPath ring;
            ring.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), DS::Radius::md - 0.5,
                                DS::Radius::md - 0.5);
            painter.setPen(QPen(DS::Color::accent.resolve(appearance), 1));
            painter.drawPath(ring);
        }
    }
    painter.setFont(DS::Font::body().font());
    if (options_.boundTo) {
        painter.setPen(DS::Color::component.resolve(appearance));
        const QString chip = chipText();
        painter.drawText(chipRect_, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(chip, Qt::ElideRight, chipRect_.width()));
    }
    if (!unitRect_.isEmpty()) {
        painter.setPen(DS::Color::textSecondary.resolve(appearance));
        painter.drawText(unitRect_.adjusted(2, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, options_.unit);
    }
}

void NumberField::emitEdit(NumberEdit edit) {
    if (options_.onEdit) {
        const auto onEdit = options_.onEdit; // the caller may rebuild the field while it applies
        onEdit(edit);
    }
}

void NumberField::commit(const QString& text) {
    if (!options_.isEnabled) {
        return;
    }
    if (options_.onAuto) {
        const QString word = text.trimmed().toLower();
        if (word == u"auto" || word == u"a") {
            const auto onAuto = options_.onAuto;
            onAuto();
            return;
        }
    }
    const std::optional<NumberExpression::Result> result = NumberExpression::parse(text, options_.unit);
    if (!result) {
        return;
    }
    const Range range = options_.range;
    if (!options_.value) {
        emitEdit(NumberEdit(NumberEdit::Phase::commit, [result = *result, range](double current) {
            const double v = result.resolve(current);
            return std::isfinite(v) ? range.clamp(v) : current;
        }));
        return;
    }
    const double v = range.clamp(result->resolve(*options_.value));
    if (!std::isfinite(v) || v == *options_.value) {
        return;
    }
    emitEdit(NumberEdit::to(NumberEdit::Phase::commit, v));
}

std::optional<QString> NumberField::stepBy(double count, const QString& text) {
    if (!options_.isEnabled) {
        return std::nullopt;
    }
    const double base = options_.value.value_or(0);
    double start = base;
    if (const auto parsed = NumberExpression::parse(text, options_.unit)) {
        const double v = parsed->resolve(base);
        if (std::isfinite(v)) {
            start = v;
        }
    }
    const bool big = std::abs(count) >= 10;
    double amount = big ? 10 : 1;
    if (options_.unit.isEmpty()) {
        const Nudges nudges = nudgeSource() ? nudgeSource()() : Nudges{};
        amount = big ? nudges.big : nudges.small;
    }
    const double sign = count < 0 ? -1 : 1;
    const double v = options_.range.clamp(start + sign * amount * options_.step);
    // Sent even when the value does not change: the caller decides what a step at the end means.
    emitEdit(NumberEdit::to(NumberEdit::Phase::commit, v));
    QString shown = NumberExpression::format(v, options_.precision);
    if (!options_.unitOutside) {
        shown += options_.unit;
    }
    return shown;
}

void NumberField::stepFromButton(bool up, Qt::KeyboardModifiers modifiers) {
    const double count = (up ? 1 : -1) * ((modifiers & Qt::ShiftModifier) ? 10 : 1);
    // While the text has focus, typed but uncommitted text is where the step starts.
    stepBy(count, focused_ ? text_->text() : shownText());
}

double NumberField::scrubValue(double dx, double factor) const {
    double v = *scrubStart_ + options_.step * wholePoints(dx) * factor;
    const double grid = options_.step * factor;
    if (grid > 0) {
        v = grid * std::round(v / grid);
    }
    return options_.range.clamp(v);
}

void NumberField::labelScrub(double dx, bool ended) {
    if (!options_.isEnabled) {
        return;
    }
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    const double factor = (modifiers & Qt::ShiftModifier) ? 10 : ((modifiers & Qt::AltModifier) ? 0.1 : 1);
    if (ended) {
        if (!scrubStart_) {
            return;
        }
        const double v = scrubValue(dx, factor);
        scrubStart_.reset();
        emitEdit(NumberEdit::to(NumberEdit::Phase::commit, v));
        return;
    }
    if (!scrubStart_) {
        scrubStart_ = options_.value.value_or(0);
    }
    emitEdit(NumberEdit::to(NumberEdit::Phase::live, scrubValue(dx, factor)));
}

void NumberField::optionScrub(double distance, NumberEdit::Phase phase, bool fine) {
    if (!options_.isEnabled || (!options_.value && !scrubStart_)) {
        return;
    }
    if (!scrubStart_) {
        scrubStart_ = options_.value.value_or(0);
    }
    // Alt itself does not make the scrub fine: where the press began does.
    const double factor = (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) ? 10 : (fine ? 0.1 : 1);
    const double v = scrubValue(distance, factor);
    if (phase == NumberEdit::Phase::commit) {
        scrubStart_.reset();
    }
    emitEdit(NumberEdit::to(phase, v));
}

} // namespace pelto
