#include "ui/controls/AppDialog.h"

#include "ui/controls/ControlPaint.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/Toggles.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace pelto {

namespace {

/// The application's icon in a 64-point square; an empty square when it has none.
QLabel* iconLabel(QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setFixedSize(AppDialog::iconSide, AppDialog::iconSide);
    const QIcon app = QApplication::windowIcon();
    if (!app.isNull()) {
        icon->setPixmap(app.pixmap(AppDialog::iconSide, AppDialog::iconSide));
        icon->setScaledContents(true);
    }
    return icon;
}

/// Texts of the dialog show as written: never as markup.
QLabel* textLabel(const QString& text, const DSFont& font, bool wrap, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font.font());
    label->setWordWrap(wrap);
    if (wrap) {
        label->setFixedWidth(AppDialog::textWidth); // wraps in the whole text column
    }
    followToken(*label, QPalette::WindowText, DS::Color::text);
    return label;
}

/// A borderless-looking dialog window without close, minimise or resize controls.
void styleWindow(QDialog& dialog) {
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog.setWindowTitle(QString());
    dialog.setFixedWidth(AppDialog::panelWidth);
}

QVBoxLayout* frame(QDialog& dialog, QWidget*& column) {
    auto* row = new QHBoxLayout(&dialog);
    row->setContentsMargins(AppDialog::padding, AppDialog::padding, AppDialog::padding, AppDialog::padding);
    row->setSpacing(16);
    row->addWidget(iconLabel(&dialog), 0, Qt::AlignTop);
    column = new QWidget(&dialog);
    column->setFixedWidth(AppDialog::textWidth);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    row->addWidget(column, 0, Qt::AlignTop);
    row->setSizeConstraint(QLayout::SetFixedSize);
    return stack;
}

} // namespace

// ---- AppDialog -------------------------------------------------------------------------------

AppDialog::AppDialog(const Texts& texts, bool checked, QWidget* parent) : QDialog(parent), checked_(checked) {
    styleWindow(*this);
    QWidget* column = nullptr;
    QVBoxLayout* stack = frame(*this, column);
    stack->addWidget(textLabel(texts.title, DS::Font::title(), false, column));
    message_ = textLabel(texts.message, DS::Font::body(), true, column);
    stack->addWidget(message_);
    if (texts.checkbox) {
        checkbox_ = new SmallCheckbox(*texts.checkbox, checked, {}, column);
        checkbox_->onChange = [this](bool on) {
            checked_ = on;
            checkbox_->setOn(on);
            if (onCheck_) {
                onCheck_(on);
            }
        };
        stack->addWidget(checkbox_);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    secondary_ = new SecondaryButton(texts.secondary, [this] {
        if (onSecondary_) {
            onSecondary_();
        }
    });
    primary_ = new PrimaryButton(texts.primary, true, [this] {
        if (onPrimary_) {
            onPrimary_();
        }
    });
    buttons->addWidget(secondary_);
    buttons->addWidget(primary_);
    stack->addSpacing(8);
    stack->addLayout(buttons);
}

AppDialog::Result AppDialog::run(const Texts& texts, bool checked, QWidget* parent) {
    bool primary = false;
    bool box = checked;
    std::unique_ptr<AppDialog> dialog;
    dialog = makePanel(
        texts, checked, [&box](bool on) { box = on; },
        [&] {
            primary = true;
            dialog->done(QDialog::Accepted);
        },
        [&] {
            primary = false;
            dialog->done(QDialog::Rejected);
        },
        parent);
    dialog->exec();
    dialog->hide();
    return {primary, box};
}

std::unique_ptr<AppDialog> AppDialog::makePanel(const Texts& texts, bool checked,
                                                std::function<void(bool)> onCheck,
                                                std::function<void()> onPrimary,
                                                std::function<void()> onSecondary, QWidget* parent) {
    std::unique_ptr<AppDialog> dialog(new AppDialog(texts, checked, parent));
    dialog->onCheck_ = std::move(onCheck);
    dialog->onPrimary_ = std::move(onPrimary);
    dialog->onSecondary_ = std::move(onSecondary);
    dialog->layout()->activate();
    dialog->adjustSize();
    return dialog;
}

void AppDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        secondary_->trigger();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        primary_->trigger();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void AppDialog::closeEvent(QCloseEvent* event) {
    // A close by the window manager is the secondary answer; a close the buttons asked for goes through.
    if (event->spontaneous() && isVisible()) {
        event->ignore();
        secondary_->trigger();
        return;
    }
    QDialog::closeEvent(event);
}

void AppDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokenColor(DS::Color::panel, *this));
}

void AppDialog::mousePressEvent(QMouseEvent* event) {
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void AppDialog::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        move(event->globalPosition().toPoint() - dragOffset_); // moved by dragging its background
    }
}

// ---- WaitDialogModel -------------------------------------------------------------------------

WaitDialogModel::WaitDialogModel(QString title, QString message, bool waiting, QString button)
    : title_(std::move(title)), message_(std::move(message)), waiting_(waiting), button_(std::move(button)) {}

void WaitDialogModel::setTitle(QString title) {
    title_ = std::move(title);
    Q_EMIT changed();
}

void WaitDialogModel::setMessage(QString message) {
    message_ = std::move(message);
    Q_EMIT changed();
}

void WaitDialogModel::setWaiting(bool waiting) {
    waiting_ = waiting;
    Q_EMIT changed();
}

void WaitDialogModel::setButton(QString button) {
    button_ = std::move(button);
    Q_EMIT changed();
}

// ---- WaitDialog ------------------------------------------------------------------------------

namespace {

/// The small indeterminate progress indicator: an arc that turns while shown.
class Spinner final : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(16, 16);
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 30) % 360;
            QWidget::update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { timer_.start(); }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(tokenColor(DS::Color::textSecondary, *this), 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(QRectF(2, 2, 12, 12), -angle_ * 16, 270 * 16);
    }

private:
    QTimer timer_;
    int angle_ = 0;
};

} // namespace

WaitDialog::WaitDialog(WaitDialogModel& model, std::function<void()> onButton, QWidget* parent)
    : QDialog(parent), model_(model), onButton_(std::move(onButton)) {
    styleWindow(*this);
    setModal(false);
    QWidget* column = nullptr;
    QVBoxLayout* stack = frame(*this, column);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    spinner_ = new Spinner(column);
    title_ = textLabel(model.title(), DS::Font::title(), false, column);
    heading->addWidget(spinner_, 0, Qt::AlignVCenter);
    heading->addWidget(title_, 1, Qt::AlignVCenter);
    stack->addLayout(heading);
    message_ = textLabel(model.message(), DS::Font::body(), true, column);
    stack->addWidget(message_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    secondary_ = new SecondaryButton(model.button(), [this] { press(); });
    primary_ = new PrimaryButton(model.button(), true, [this] { press(); });
    buttons->addWidget(secondary_);
    buttons->addWidget(primary_);
    stack->addSpacing(8);
    stack->addLayout(buttons);
    connect(&model_, &WaitDialogModel::changed, this, [this] { refresh(); });
    refresh();
}

std::unique_ptr<WaitDialog> WaitDialog::makePanel(WaitDialogModel& model, std::function<void()> onButton,
                                                  QWidget* parent) {
    return std::unique_ptr<WaitDialog>(new WaitDialog(model, std::move(onButton), parent));
}

void WaitDialog::refresh() {
    const bool waiting = model_.waiting();
    spinner_->setVisible(waiting);
    title_->setText(model_.title());
    message_->setText(model_.message());
    secondary_->setTitle(model_.button());
    primary_->setTitle(model_.button());
    secondary_->setVisible(waiting);
    primary_->setVisible(!waiting);
    // The panel follows its content: a longer message makes it taller.
    QWidget* column = message_->parentWidget();
    column->layout()->invalidate();
    column->layout()->activate();
    column->updateGeometry();
    layout()->invalidate();
    layout()->activate();
    adjustSize();
    QWidget::update();
}

bool WaitDialog::showsSpinner() const {
    return spinner_->isVisibleTo(this);
}

PushButton& WaitDialog::button() const {
    return model_.waiting() ? *secondary_ : *primary_;
}

void WaitDialog::press() {
    if (onButton_) {
        const auto run = onButton_;
        run();
    }
}

void WaitDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        press(); // the cancel button while waiting, the invisible cancel action otherwise
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!model_.waiting()) {
            press();
        }
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void WaitDialog::closeEvent(QCloseEvent* event) {
    // Only the owner closes the dialog; the window manager's close acts as Escape.
    if (event->spontaneous()) {
        event->ignore();
        press();
        return;
    }
    QDialog::closeEvent(event);
}

void WaitDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokenColor(DS::Color::panel, *this));
}

} // namespace pelto
