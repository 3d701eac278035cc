#pragma once

// The e-mail step of the onboarding sheet: an optional sign-up for occasional e-mails about new
// versions. It shows the current sign-up with Unsubscribe, the address field with one line under it
// (a problem, a hint, or a blank line of the same height), the consent box and the privacy note; when
// sign-up cannot be offered it says why. Everything it shows comes from the model and every change
// goes back to it.
//
// The address field keeps a problem to itself while the person types in it: the problem shows once
// the field loses the focus or once Continue was pressed. Esc in the field first undoes what was typed
// since it took the focus; an Esc with nothing to undo goes on to the sheet.

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace pelto {

class ClickOutsideWatcher;
class FormField;
class FormTextField;
class OnboardingModel;
class SmallCheckbox;

class OnboardingEmailStep final : public QWidget {
    Q_OBJECT
public:
    OnboardingEmailStep(OnboardingModel& model, QWidget* parent = nullptr);
    ~OnboardingEmailStep() override;

    /// Shows the model's state; the sheet calls it on every change.
    void refresh();

    [[nodiscard]] FormTextField& field() const;
    [[nodiscard]] FormField& fieldBox() const { return *box_; }
    /// Whether the address field has the focus, as last reported.
    [[nodiscard]] bool fieldFocused() const { return focused_; }
    [[nodiscard]] const QLabel& heading() const { return *heading_; }
    /// The line under the field: the problem, the hint or a single space.
    [[nodiscard]] const QLabel& messageLine() const { return *message_; }
    [[nodiscard]] SmallCheckbox& consentBox() const { return *consent_; }
    /// "You can unsubscribe at any time…", only outside the e-mail editor.
    [[nodiscard]] const QLabel& consentHint() const { return *consentHint_; }
    /// The texts of the subscription line and of the not-available block as shown (for checks).
    [[nodiscard]] QStringList shownTexts() const;
    /// The buttons shown in the step by title (Unsubscribe, Open Account Settings).
    [[nodiscard]] QWidget* button(const QString& title) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildStatus();
    [[nodiscard]] QString statusSignature() const;

    OnboardingModel& model_;
    QLabel* heading_ = nullptr;
    QWidget* form_ = nullptr;
    QWidget* statusHolder_ = nullptr;
    QWidget* status_ = nullptr;
    QString shownStatus_;
    FormField* box_ = nullptr;
    QLabel* message_ = nullptr;
    SmallCheckbox* consent_ = nullptr;
    QLabel* consentHint_ = nullptr;
    ClickOutsideWatcher* outside_ = nullptr;
    QString before_;
    bool focused_ = false;
};

} // namespace pelto
