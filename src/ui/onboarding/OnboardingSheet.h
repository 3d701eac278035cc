#pragma once

// The onboarding sheet: a window-modal dialog of 480 × 416 over one `OnboardingModel`. The content of
// the current step sits above a footer with the step dots (only when there are several steps) and
// two buttons: the secondary one answers Esc (Skip, Back or Cancel), the primary one Return
// (Continue, Get Started or Save). The sheet decides nothing: every button calls the model, and the
// host closes the sheet from the model's `onClose`.

#include "ui/onboarding/OnboardingModel.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace pelto {

class AvatarCropper;
class ChoiceCard;
class ClickOutsideWatcher;
class CompactButton;
class FormField;
class OnboardingEmailStep;
class PrimaryButton;
class ProfileAvatarButton;
class SecondaryButton;
class SmallCheckbox;
class StepDots;

class OnboardingSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int width = 480;
    static constexpr int height = 416;

    explicit OnboardingSheet(OnboardingModel& model, QWidget* parent = nullptr);

    [[nodiscard]] OnboardingModel& model() const { return model_; }
    [[nodiscard]] PrimaryButton& primaryButton() const { return *primary_; }
    [[nodiscard]] SecondaryButton& secondaryButton() const { return *secondary_; }
    [[nodiscard]] QLineEdit& nameField() const;
    [[nodiscard]] OnboardingEmailStep& emailStep() const { return *email_; }
    /// The step dots, or nothing on a one-step sheet.
    [[nodiscard]] const StepDots* dots() const;
    [[nodiscard]] QString secondaryToolTip() const;
    /// The profile step's avatar: pressed it chooses a picture, and it takes one dropped on it.
    [[nodiscard]] ProfileAvatarButton& avatarButton() const { return *avatar_; }
    /// The crop of a picture being placed, while one is.
    [[nodiscard]] AvatarCropper* cropper() const { return cropper_; }
    /// The storage step's parts (for checks): its subtitle, the two cards, the cloud folder button,
    /// the take-files box (replaced when its title changes) and the line under it.
    [[nodiscard]] const QLabel& storageSubtitle() const { return *storageSubtitle_; }
    [[nodiscard]] ChoiceCard& cloudCard() const { return *cloudCard_; }
    [[nodiscard]] ChoiceCard& localCard() const { return *localCard_; }
    [[nodiscard]] const CompactButton& chooseCloudButton() const { return *chooseCloud_; }
    [[nodiscard]] SmallCheckbox& takeFilesBox() const { return *takeFiles_; }
    [[nodiscard]] const QLabel& takeFilesNote() const { return *takeFilesNote_; }
    /// The account lines shown on the welcome step or in the profile sheet (for checks).
    [[nodiscard]] QStringList accountTexts() const;
    /// What "Choose Picture…" asks for; the default opens a file dialog. Answers a file or nothing.
    std::function<std::optional<std::string>()> choosePictureFile;

    /// Esc: the secondary button's action, never a plain close.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeWelcome();
    QWidget* makeProfile();
    QWidget* makeStorage();
    QWidget* makeCrop();
    void choosePicture();
    void rebuildAccount();
    void refresh();

    OnboardingModel& model_;
    QStackedWidget* pages_ = nullptr;
    QWidget* welcome_ = nullptr;
    QWidget* profile_ = nullptr;
    QWidget* storage_ = nullptr;
    OnboardingEmailStep* email_ = nullptr;
    QWidget* crop_ = nullptr;
    AvatarCropper* cropper_ = nullptr;
    BitmapPtr cropShown_;
    QLabel* welcomeIcon_ = nullptr;
    QWidget* welcomeAccount_ = nullptr;
    QWidget* profileAccount_ = nullptr;
    int accountShown_ = -1;
    CompactButton* pictureButton_ = nullptr;
    CompactButton* removeButton_ = nullptr;
    QLabel* problem_ = nullptr;
    QLabel* greeting_ = nullptr;
    ProfileAvatarButton* avatar_ = nullptr;
    FormField* nameField_ = nullptr;
    ClickOutsideWatcher* nameOutside_ = nullptr;
    QLabel* storageSubtitle_ = nullptr;
    ChoiceCard* cloudCard_ = nullptr;
    ChoiceCard* localCard_ = nullptr;
    CompactButton* chooseCloud_ = nullptr;
    SmallCheckbox* takeFiles_ = nullptr;
    QLabel* takeFilesNote_ = nullptr;
    StepDots* dots_ = nullptr;
    SecondaryButton* secondary_ = nullptr;
    PrimaryButton* primary_ = nullptr;
};

/// One 8-point circle per step, 8 points apart, the current one in the accent colour.
class StepDots final : public QWidget {
public:
    static constexpr int dot = 8;
    static constexpr int gap = 8;

    explicit StepDots(QWidget* parent = nullptr);
    void set(int count, int current);
    [[nodiscard]] int count() const { return count_; }
    [[nodiscard]] int current() const { return current_; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int count_ = 0;
    int current_ = 0;
};

} // namespace pelto
