#include "ui/onboarding/OnboardingEmailStep.h"

#include "ui/controls/ClickOutside.h"
#include "ui/controls/CodeBlock.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/FormTextField.h"
#include "ui/controls/Toggles.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/onboarding/OnboardingModel.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace pelto {

namespace emailstep {

using ICloud = OnboardingModel::ICloud;

QLabel* text(const QString& text, const DSFont& font, const DSColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font.font());
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    followToken(*l, QPalette::WindowText, color);
    return l;
}

/// A status label that also tells its text to screen readers and checks.
StatusLabel* status(const QString& text, const DSColor& color, QWidget* parent) {
    auto* label = new StatusLabel(text, color, parent);
    label->setAccessibleName(text);
    label->setMinimumHeight(label->sizeHint().height()); // also in a step rendered before it was shown
    return label;
}

QVBoxLayout* stack(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

struct Unavailable {
    QString title;
    QString explanation;
    bool settings;
};

Unavailable unavailable(ICloud state) {
    switch (state) {
    case ICloud::unreachable:
    case ICloud::checking:
        return {QStringLiteral("Couldn't reach the sharing account"),
                QStringLiteral("Your address is kept with your sharing account. Try again when this computer "
                               "is online."),
                false};
    case ICloud::signedIn:
    case ICloud::notSetUp:
        return {QStringLiteral("Not available"),
                QStringLiteral("This version of Pelto doesn't offer sign-up yet."), false};
    case ICloud::signedOut:
    case ICloud::notReady:
    case ICloud::restricted:
        break;
    }
    return {QStringLiteral("Needs a sharing account"),
            QStringLiteral("Sign in to your sharing account in Preferences \u203a Sharing Account\u2026 to "
                           "sign up."),
            true};
}

QString sinceText(const std::optional<double>& since) {
    if (!since)
        return QString();
    const QDate date = QDateTime::fromMSecsSinceEpoch(qint64(*since * 1000.0)).date();
    return QStringLiteral("Since ") + QLocale().toString(date, QStringLiteral("MMM d, yyyy"));
}

} // namespace emailstep

using namespace emailstep;

OnboardingEmailStep::OnboardingEmailStep(OnboardingModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* layout = stack(this, 16);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    heading_ = text(QString(), DS::Font::display(), DS::Color::text, this);
    heading->addWidget(heading_);
    heading->addWidget(text(QStringLiteral("Get an occasional email about new versions of Pelto. Optional: "
                                           "Pelto works the same without it."),
                            DS::Font::body(), DS::Color::textSecondary, this));
    layout->addLayout(heading);

    statusHolder_ = new QWidget(this);
    stack(statusHolder_, 0);
    layout->addWidget(statusHolder_);

    form_ = new QWidget(this);
    auto* form = stack(form_, 16);
    auto* address = new QVBoxLayout;
    address->setSpacing(4);
    address->addWidget(text(QStringLiteral("Email"), DS::Font::body(), DS::Color::textSecondary, form_));
    box_ = new FormField(form_);
    box_->setAccessibleName(QStringLiteral("Email"));
    FormTextField& field = box_->field();
    field.setAccessibleName(QStringLiteral("Email"));
    field.setPlaceholderText(QStringLiteral("name@example.com"));
    field.setAutofocus(true);
    field.setBoundText(QString::fromStdString(model_.email()));
    field.onChange = [this](const QString& typed) { model_.setEmail(typed.toStdString()); };
    field.onSubmit = [this] { model_.next(); };
    const std::function<void(bool)> ring = field.onFocus;
    field.onFocus = [this, ring](bool focused) {
        if (ring)
            ring(focused);
        focused_ = focused;
        if (outside_)
            outside_->setActive(focused);
        refresh();
    };
    field.onCancel = [this] {
        FormTextField& f = box_->field();
        if (f.text() == before_)
            return false; // nothing of this focus spell to undo: the sheet's Esc
        f.setBoundText(before_);
        model_.setEmail(before_.toStdString());
        return true;
    };
    field.installEventFilter(this);
    outside_ = new ClickOutsideWatcher(*box_);
    outside_->action = [this] {
        // A click elsewhere ends the editing, which reveals a problem held back while typing.
        if (box_->field().hasFocus())
            box_->field().clearFocus();
    };
    address->addWidget(box_);
    message_ = text(QStringLiteral(" "), DS::Font::small(), DS::Color::textSecondary, form_);
    message_->setWordWrap(false);
    address->addWidget(message_);
    form->addLayout(address);

    auto* consent = new QVBoxLayout;
    consent->setSpacing(0);
    consent_ = new SmallCheckbox(
        QStringLiteral("Email me news about Pelto"), model_.emailConsent(),
        [this](bool on) { model_.setEmailConsent(on); }, form_);
    consent->addWidget(consent_);
    consentHint_ =
        text(QStringLiteral("You can unsubscribe at any time in Preferences \u203a Email Updates\u2026"),
             DS::Font::small(), DS::Color::textSecondary, form_);
    consentHint_->setContentsMargins(24, 0, 0, 0);
    consent->addWidget(consentHint_);
    form->addLayout(consent);
    form->addWidget(text(QStringLiteral("Only the developer of Pelto sees this address. It's kept with your "
                                        "sharing account, never shown to people you share files with, and "
                                        "never passed on."),
                         DS::Font::small(), DS::Color::textTertiary, form_));
    layout->addWidget(form_);
    layout->addStretch(1);
    refresh();
}

OnboardingEmailStep::~OnboardingEmailStep() {
    // The watcher filters the whole application while active; it must not outlive the field's owner.
    if (outside_)
        outside_->setActive(false);
}

FormTextField& OnboardingEmailStep::field() const {
    return box_->field();
}

bool OnboardingEmailStep::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &box_->field() && event->type() == QEvent::FocusIn)
        before_ = box_->field().text(); // Esc undoes back to here
    return QWidget::eventFilter(watched, event);
}

QString OnboardingEmailStep::statusSignature() const {
    const OnboardingModel::Subscription& s = model_.subscription();
    return QStringList{QString::number(model_.emailAvailable()),
                       QString::number(int(model_.icloud())),
                       QString::fromStdString(s.email.value_or("\x01")),
                       sinceText(s.since),
                       QString::number(s.pending),
                       QString::number(model_.justUnsubscribed())}
        .join(QChar(0));
}

void OnboardingEmailStep::rebuildStatus() {
    // The status labels draw a fixed text: a changed state gets fresh ones.
    if (status_) {
        // Its Unsubscribe button may be the one running this change: it goes once the click is over.
        status_->hide();
        status_->setParent(nullptr);
        status_->deleteLater();
    }
    status_ = new QWidget(statusHolder_);
    auto* column = stack(status_, 8);
    const OnboardingModel::Subscription& s = model_.subscription();
    if (s.email) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(2);
        lines->addWidget(status(QStringLiteral("Subscribed as ") + QString::fromStdString(*s.email),
                                s.pending ? DS::Color::warning : DS::Color::success, status_));
        QLabel* second =
            text(s.pending ? QStringLiteral("Waiting for the sharing account; it's saved as soon "
                                            "as it's reachable.")
                           : sinceText(s.since),
                 DS::Font::small(), DS::Color::textSecondary, status_);
        second->setContentsMargins(16, 0, 0, 0);
        second->setMinimumHeight(second->fontMetrics().height());
        lines->addWidget(second);
        row->addLayout(lines);
        row->addStretch(1);
        auto* unsubscribe = new CompactButton(
            {QStringLiteral("Unsubscribe"), std::nullopt, true, [this] { model_.unsubscribe(); }}, nullptr,
            status_);
        unsubscribe->setToolTip(QStringLiteral("Delete your address; no more emails"));
        unsubscribe->setObjectName(QStringLiteral("Unsubscribe"));
        row->addWidget(unsubscribe);
        column->addLayout(row);
    } else if (model_.justUnsubscribed()) {
        column->addWidget(status(
            s.pending
                ? QStringLiteral("Unsubscribed. The address is deleted as soon as the sharing account is "
                                 "reachable.")
                : QStringLiteral("Unsubscribed. Your address was deleted."),
            DS::Color::textTertiary, status_));
    }
    if (!model_.emailAvailable()) {
        const Unavailable why = unavailable(model_.icloud());
        column->addWidget(status(why.title, DS::Color::warning, status_));
        column->addWidget(text(why.explanation, DS::Font::body(), DS::Color::textSecondary, status_));
        if (why.settings) {
            auto* open = new CompactButton({QStringLiteral("Open Account Settings"), std::nullopt, true,
                                            [this] {
                                                if (model_.openICloudSettings)
                                                    model_.openICloudSettings();
                                            }},
                                           nullptr, status_);
            open->setObjectName(QStringLiteral("Open Account Settings"));
            column->addWidget(open, 0, Qt::AlignLeft);
        }
    }
    statusHolder_->layout()->addWidget(status_);
    status_->show(); // made after the step was shown: a new child starts hidden
    statusHolder_->setVisible(column->count() > 0);
}

void OnboardingEmailStep::refresh() {
    const bool editor = model_.mode() == OnboardingModel::Mode::email;
    heading_->setText(editor ? QStringLiteral("Email updates") : QStringLiteral("Stay in the loop"));
    if (const QString signature = statusSignature(); signature != shownStatus_ || !status_) {
        shownStatus_ = signature;
        rebuildStatus();
    }
    form_->setVisible(model_.emailAvailable());
    box_->field().setBoundText(QString::fromStdString(model_.email()));
    consent_->setOn(model_.emailConsent());
    consentHint_->setVisible(!editor);

    const std::optional<std::string> problem = model_.emailProblem();
    const std::optional<std::string> hint = model_.emailHint();
    const DSColor* colour = &DS::Color::textSecondary;
    QString line = QStringLiteral(" ");
    if (problem && (!focused_ || model_.emailSubmitTried())) {
        line = QString::fromStdString(*problem);
        colour = &DS::Color::warning;
    } else if (hint) {
        line = QString::fromStdString(*hint);
    }
    message_->setText(line);
    followToken(*message_, QPalette::WindowText, *colour);
    // A blank line keeps the layout still; screen readers have nothing to say about it.
    message_->setAccessibleName(problem || hint ? line : QString());
}

QStringList OnboardingEmailStep::shownTexts() const {
    QStringList texts;
    if (!status_)
        return texts;
    for (const QWidget* w : status_->findChildren<QWidget*>()) {
        if (const auto* l = qobject_cast<const QLabel*>(w))
            texts << l->text();
        else if (!w->accessibleName().isEmpty())
            texts << w->accessibleName();
    }
    return texts;
}

QWidget* OnboardingEmailStep::button(const QString& title) const {
    return status_ ? status_->findChild<QWidget*>(title) : nullptr;
}

} // namespace pelto
