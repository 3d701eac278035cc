#include "ui/onboarding/OnboardingSheet.h"

#include "render/image/ImageCodec.h"
#include "services/ProfilePhoto.h"
#include "services/UserProfile.h"
#include "ui/controls/AvatarImage.h"
#include "ui/controls/Cards.h"
#include "ui/controls/ClickOutside.h"
#include "ui/controls/CodeBlock.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/DialogFolders.h"
#include "ui/controls/FormTextField.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/PresenceAvatars.h"
#include "ui/controls/Toggles.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/onboarding/OnboardingEmailStep.h"
#include "ui/onboarding/ProfileAvatarButton.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pelto {

namespace {

using Location = FileStorage::Location;

QLabel* label(const QString& text, const DSFont& font, const DSColor& color, QWidget* parent,
              Qt::Alignment alignment = Qt::AlignLeft) {
    auto* l = new QLabel(text, parent);
    l->setFont(font.font());
    l->setWordWrap(true);
    l->setAlignment(alignment);
    l->setTextFormat(Qt::PlainText);
    followToken(*l, QPalette::WindowText, color);
    return l;
}

QVBoxLayout* column(QWidget* page, int spacing) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

OnboardingSheet::OnboardingSheet(OnboardingModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setFixedSize(width, height);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Pelto"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pages_ = new QStackedWidget(this);
    auto* content = new QVBoxLayout;
    content->setContentsMargins(32, 40, 32, 0);
    content->addWidget(pages_);
    welcome_ = makeWelcome();
    profile_ = makeProfile();
    storage_ = makeStorage();
    email_ = new OnboardingEmailStep(model_, this);
    crop_ = makeCrop();
    for (QWidget* page : {welcome_, profile_, storage_, static_cast<QWidget*>(email_), crop_})
        pages_->addWidget(page);
    layout->addLayout(content, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(24, 24, 24, 24);
    footer->setSpacing(8);
    dots_ = new StepDots(this);
    footer->addWidget(dots_);
    footer->addStretch(1);
    secondary_ = new SecondaryButton(
        QString(), [this] { reject(); }, this);
    primary_ = new PrimaryButton(
        QString(), true,
        [this] {
            if (model_.cropping())
                model_.applyCrop();
            else
                model_.next();
        },
        this);
    footer->addWidget(secondary_);
    footer->addWidget(primary_);
    layout->addLayout(footer);

    connect(&model_, &OnboardingModel::changed, this, &OnboardingSheet::refresh);
    refresh();
}

QWidget* OnboardingSheet::makeWelcome() {
    auto* page = new QWidget(this);
    auto* layout = column(page, 16);
    layout->addStretch(1);
    welcomeIcon_ = new QLabel(page);
    welcomeIcon_->setFixedSize(64, 64);
    layout->addWidget(welcomeIcon_, 0, Qt::AlignHCenter);
    greeting_ = label(QString(), DS::Font::display(), DS::Color::text, page, Qt::AlignHCenter);
    layout->addWidget(greeting_);
    layout->addWidget(label(QStringLiteral("No account, no password: Pelto uses this computer\u2019s cloud "
                                           "account."),
                            DS::Font::body(), DS::Color::textSecondary, page, Qt::AlignHCenter));
    welcomeAccount_ = new QWidget(page);
    column(welcomeAccount_, 0);
    layout->addWidget(welcomeAccount_);
    layout->addStretch(1);
    return page;
}

QWidget* OnboardingSheet::makeCrop() {
    auto* page = new QWidget(this);
    auto* layout = column(page, 16);
    layout->addWidget(label(QStringLiteral("Position your picture"), DS::Font::display(), DS::Color::text,
                            page, Qt::AlignHCenter));
    layout->addStretch(1);
    layout->addWidget(label(QStringLiteral("Drag to move it, use the slider to zoom."), DS::Font::small(),
                            DS::Color::textSecondary, page, Qt::AlignHCenter));
    return page;
}

void OnboardingSheet::choosePicture() {
    std::optional<std::string> file;
    if (choosePictureFile) {
        file = choosePictureFile();
    } else {
        // One picture file, confirmed with "Choose"; over the sheet's window while it has one.
        QFileDialog dialog(
            this, QStringLiteral("Choose a picture for your profile."),
            DialogFolders::start(DialogFolders::Kind::pictures),
            QStringLiteral("Pictures (%1)").arg(QString::fromStdString(ImageCodec::fileNamePatterns())));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
        dialog.setWindowModality(window() && window()->isVisible() ? Qt::WindowModal : Qt::ApplicationModal);
        const QString chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                                   ? dialog.selectedFiles().front()
                                   : QString();
        if (!chosen.isEmpty()) {
            DialogFolders::remember(DialogFolders::Kind::pictures, chosen);
            file = chosen.toStdString();
        }
    }
    if (file)
        model_.startCropping(ProfilePhoto::loadFile(*file));
}

QWidget* OnboardingSheet::makeProfile() {
    auto* page = new QWidget(this);
    auto* layout = column(page, 16);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    heading->addWidget(label(QStringLiteral("Your profile"), DS::Font::display(), DS::Color::text, page));
    heading->addWidget(label(QStringLiteral("Shown to people you share files with."), DS::Font::body(),
                             DS::Color::textSecondary, page));
    layout->addLayout(heading);
    auto* pictureRow = new QHBoxLayout;
    pictureRow->setSpacing(16);
    avatar_ = new ProfileAvatarButton(page);
    avatar_->onPress = [this] { choosePicture(); };
    avatar_->onPicture = [this](BitmapPtr picture) { model_.startCropping(std::move(picture)); };
    pictureRow->addWidget(avatar_);
    auto* pictureColumn = new QVBoxLayout;
    pictureColumn->setSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    pictureButton_ = new CompactButton(
        {QStringLiteral("Choose Picture\u2026"), std::nullopt, true, [this] { choosePicture(); }}, nullptr,
        page);
    pictureButton_->setObjectName(QStringLiteral("choosePicture"));
    removeButton_ = new CompactButton({QStringLiteral("Remove"), std::nullopt, true,
                                       [this] {
                                           model_.setPhoto(std::nullopt);
                                           model_.clearProblem();
                                       }},
                                      nullptr, page);
    buttons->addWidget(pictureButton_);
    buttons->addWidget(removeButton_);
    buttons->addStretch(1);
    pictureColumn->addLayout(buttons);
    problem_ = label(QString(), DS::Font::small(), DS::Color::textSecondary, page);
    pictureColumn->addWidget(problem_);
    pictureRow->addLayout(pictureColumn, 1);
    layout->addLayout(pictureRow);
    auto* nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(4);
    nameColumn->addWidget(label(QStringLiteral("Name"), DS::Font::body(), DS::Color::textSecondary, page));
    nameField_ = new FormField(page);
    nameField_->setAccessibleName(QStringLiteral("Name"));
    FormTextField& field = nameField_->field();
    field.setAccessibleName(QStringLiteral("Name"));
    field.setAutofocus(true);
    field.setBoundText(QString::fromStdString(model_.name()));
    field.setPlaceholderText(QString::fromStdString(model_.profile().fallbackName()));
    field.onChange = [this](const QString& text) { model_.setName(text.toStdString()); };
    field.onSubmit = [this] {
        if (model_.cropping())
            model_.applyCrop(); // Return while placing a picture acts on the picture
        else
            model_.next();
    };
    // A press anywhere outside the field (a button of the sheet, another window) ends the editing,
    // not only one on the sheet's bare background; the press itself goes on as usual.
    nameOutside_ = new ClickOutsideWatcher(*nameField_);
    nameOutside_->action = [this] {
        if (nameField_->field().hasFocus())
            nameField_->field().clearFocus();
    };
    const std::function<void(bool)> ring = field.onFocus;
    field.onFocus = [this, ring](bool focused) {
        if (ring)
            ring(focused);
        nameOutside_->setActive(focused);
    };
    nameColumn->addWidget(nameField_);
    layout->addLayout(nameColumn);
    profileAccount_ = new QWidget(page);
    column(profileAccount_, 0);
    layout->addWidget(profileAccount_);
    layout->addStretch(1);
    return page;
}

QWidget* OnboardingSheet::makeStorage() {
    auto* page = new QWidget(this);
    auto* layout = column(page, 16);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    heading->addWidget(
        label(QStringLiteral("Where your files live"), DS::Font::display(), DS::Color::text, page));
    storageSubtitle_ = label(QString(), DS::Font::body(), DS::Color::textSecondary, page);
    heading->addWidget(storageSubtitle_);
    layout->addLayout(heading);
    cloudCard_ = new ChoiceCard({}, page);
    localCard_ = new ChoiceCard({}, page);
    layout->addWidget(cloudCard_);
    layout->addWidget(localCard_);
    chooseCloud_ = new CompactButton({QStringLiteral("Choose Cloud Folder\u2026"), std::nullopt, true,
                                      [this] {
                                          if (model_.chooseCloudFolder)
                                              model_.chooseCloudFolder();
                                      }},
                                     nullptr, page);
    layout->addWidget(chooseCloud_, 0, Qt::AlignLeft);
    takeFiles_ = new SmallCheckbox(
        QString(), true, [this](bool on) { model_.setTakeFiles(on); }, page);
    layout->addWidget(takeFiles_);
    takeFilesNote_ = label(QString(), DS::Font::small(), DS::Color::textSecondary, page);
    layout->addWidget(takeFilesNote_);
    layout->addStretch(1);
    return page;
}

namespace {

/// The person's avatar in the colour others see them in (the peer colour of their user id), as Home's
/// profile row draws it.
QPixmap avatarPicture(const std::string& initial, const std::optional<std::string>& photo, const DSColor& fill,
                      const QPalette& palette, qreal ratio, int side = 68, int inset = 2) {
    QPixmap picture(QSize(side, side) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const std::optional<QByteArray> bytes =
        photo ? std::optional<QByteArray>(QByteArray::fromStdString(*photo)) : std::nullopt;
    AvatarImage::paint(
        p, QRectF(inset, inset, side - 2 * inset, side - 2 * inset), QString::fromStdString(initial), bytes,
        fill.resolve(appearanceOf(palette)), DS::Color::textOnAccent.resolve(appearanceOf(palette)),
        DS::Font::display().font());
    return picture;
}

QImage imageOf(const BitmapPtr& bitmap) {
    if (!bitmap || bitmap->format() != PixelFormat::argb32)
        return {};
    return QImage(bitmap->data(), bitmap->width(), bitmap->height(), bitmap->stride(),
                  QImage::Format_ARGB32_Premultiplied)
        .copy();
}

} // namespace

void OnboardingSheet::refresh() {
    using Mode = OnboardingModel::Mode;
    using Step = OnboardingModel::Step;
    const std::vector<Step> steps = model_.steps();
    const auto at = std::find(steps.begin(), steps.end(), model_.step());
    const int position = at == steps.end() ? 0 : int(at - steps.begin());

    QWidget* const previous = pages_->currentWidget();
    QWidget* page = welcome_;
    switch (model_.step()) {
    case Step::welcome:
        break;
    case Step::profile:
        page = profile_;
        break;
    case Step::storage:
        page = storage_;
        break;
    case Step::email:
        page = email_;
        break;
    }
    pages_->setCurrentWidget(page);
    greeting_->setText(QString::fromStdString(model_.greeting()));
    nameField_->field().setBoundText(QString::fromStdString(model_.name()));
    email_->refresh();
    const std::optional<std::string> cleaned = UserProfile::clean(model_.name());
    const std::string shownName = cleaned ? *cleaned : model_.profile().fallbackName();
    const DSColor fill = PresenceColors::userColor(model_.profile().user());
    avatar_->setFace(
        avatarPicture(UserProfile::initial(shownName), model_.photo(), fill, palette(), devicePixelRatioF()));
    welcomeIcon_->setPixmap(model_.returning()
                                ? avatarPicture(UserProfile::initial(shownName), model_.photo(), fill, palette(),
                                                devicePixelRatioF(), 64, 0)
                                : QApplication::windowIcon().pixmap(64, 64));
    pictureButton_->setOptions(
        {model_.photo() ? QStringLiteral("Change Picture\u2026") : QStringLiteral("Choose Picture\u2026"),
         std::nullopt, true, [this] { choosePicture(); }});
    removeButton_->setVisible(model_.photo().has_value());
    problem_->setVisible(model_.problem().has_value());
    problem_->setText(QString::fromStdString(model_.problem().value_or(std::string())));
    if (model_.cropping() != cropShown_) {
        // A new picture to place gets a cropper of its own.
        delete cropper_;
        cropper_ = nullptr;
        cropShown_ = model_.cropping();
        if (cropShown_) {
            cropper_ = new AvatarCropper(imageOf(cropShown_), model_.zoom(),
                                         QPointF(model_.offset().x, model_.offset().y), 160, crop_);
            cropper_->onZoom = [this](double zoom) { model_.setZoom(zoom); };
            cropper_->onOffset = [this](QPointF offset) { model_.setOffset({offset.x(), offset.y()}); };
            static_cast<QVBoxLayout*>(crop_->layout())->insertWidget(1, cropper_, 0, Qt::AlignHCenter);
            cropper_->show();
        }
    }
    if (cropper_) {
        if (cropper_->zoom() != model_.zoom())
            cropper_->setZoom(model_.zoom());
        if (cropper_->offset() != QPointF(model_.offset().x, model_.offset().y))
            cropper_->setOffset(QPointF(model_.offset().x, model_.offset().y));
    }
    if (model_.cropping())
        pages_->setCurrentWidget(crop_);
    rebuildAccount();

    const OnboardingModel::StoragePlaces& places = model_.places();
    storageSubtitle_->setText(model_.mode() == Mode::storage
                                  ? QStringLiteral("New files go here.")
                                  : QStringLiteral("New files go here. You can change it later in "
                                                   "Preferences \u203a File Storage\u2026"));
    const bool toCloud = model_.storage() == Location::iCloudDrive;
    std::optional<QString> note;
    if (!places.cloudAvailable)
        note =
            QString::fromStdString(places.cloudNote.value_or("Choose a cloud folder to keep files there."));
    cloudCard_->setOptions({QStringLiteral("Cloud Folder"),
                            QStringLiteral("On all your computers, in the \u201cPelto\u201d folder of your "
                                           "cloud folder."),
                            note, toCloud, places.cloudAvailable,
                            [this] { model_.setStorage(Location::iCloudDrive); }});
    localCard_->setOptions(
        {QStringLiteral("On this Computer"),
         places.documentsInCloud
             ? QStringLiteral("In Documents \u203a Pelto. Your Documents folder is kept in "
                              "the cloud folder, so they sync too.")
             : QStringLiteral("In Documents \u203a Pelto."),
         std::nullopt, !toCloud, true, [this] { model_.setStorage(Location::thisMac); }});
    chooseCloud_->setVisible(!places.cloudAvailable && model_.chooseCloudFolder != nullptr);
    const int coming = model_.filesComing();
    takeFiles_->setVisible(coming > 0);
    const QString items = QString::number(coming) + (coming == 1 ? " item" : " items");
    takeFiles_->setOn(model_.takeFiles());
    // The checkbox has no title setter: a new one keeps its place in the column.
    if (takeFiles_->title() !=
        (toCloud ? "Move my " + items + " to the cloud folder" : "Copy my " + items + " to this computer")) {
        auto* layout = static_cast<QVBoxLayout*>(storage_->layout());
        const int index = layout->indexOf(takeFiles_);
        auto* replacement = new SmallCheckbox(
            toCloud ? "Move my " + items + " to the cloud folder" : "Copy my " + items + " to this computer",
            model_.takeFiles(), [this](bool on) { model_.setTakeFiles(on); }, storage_);
        replacement->setVisible(coming > 0);
        layout->insertWidget(index, replacement);
        layout->removeWidget(takeFiles_);
        takeFiles_->hide();
        takeFiles_->deleteLater();
        takeFiles_ = replacement;
    }
    takeFilesNote_->setVisible(coming > 0 && !toCloud && model_.takeFiles());
    takeFilesNote_->setText(coming == 1 ? QStringLiteral("It stays in the cloud folder too.")
                                        : QStringLiteral("They stay in the cloud folder too."));

    if (model_.cropping()) {
        dots_->setVisible(steps.size() >= 2);
        secondary_->setTitle(QStringLiteral("Cancel"));
        secondary_->setToolTip(QString());
        primary_->setTitle(QStringLiteral("Apply"));
        primary_->setButtonEnabled(true);
        update();
        return;
    }
    dots_->setVisible(steps.size() >= 2);
    dots_->set(int(steps.size()), position);
    const bool firstOfFirstStart = model_.mode() == Mode::firstStart && position == 0;
    secondary_->setTitle(model_.mode() != Mode::firstStart ? QStringLiteral("Cancel")
                         : firstOfFirstStart               ? QStringLiteral("Skip")
                                                           : QStringLiteral("Back"));
    secondary_->setToolTip(secondaryToolTip());
    primary_->setTitle(model_.mode() == Mode::firstStart
                           ? (model_.isLast() ? QStringLiteral("Get Started") : QStringLiteral("Continue"))
                           : (model_.isLast() ? QStringLiteral("Save") : QStringLiteral("Continue")));
    primary_->setButtonEnabled(model_.canContinue());
    // A step that comes up puts the caret in its field; later changes on the same step leave the focus
    // where the person put it.
    if (page != previous && isVisible()) {
        if (page == profile_)
            nameField_->field().setFocus(Qt::OtherFocusReason);
        else if (page == email_)
            email_->field().setFocus(Qt::OtherFocusReason);
    }
    update();
}

namespace {

/// Takes the children of `holder` away at once and deletes them once the event that may be running in
/// one of them (a button's click) is over.
void retireChildren(QWidget& holder) {
    for (QWidget* child : holder.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
}

} // namespace

void OnboardingSheet::rebuildAccount() {
    using ICloud = OnboardingModel::ICloud;
    const ICloud state = model_.icloud();
    if (int(state) == accountShown_)
        return;
    accountShown_ = int(state);
    const OnboardingModel::AccountTexts texts = OnboardingModel::accountTexts(state);
    const DSColor& dot = state == ICloud::checking   ? DS::Color::textTertiary
                         : state == ICloud::signedIn ? DS::Color::success
                                                     : DS::Color::warning;
    const auto openSettings = [this] {
        if (model_.openICloudSettings)
            model_.openICloudSettings();
    };
    const auto statusLabel = [&](QWidget* parent) {
        auto* l = new StatusLabel(QString::fromStdString(texts.title), dot, parent);
        l->setAccessibleName(QString::fromStdString(texts.title));
        l->setMinimumHeight(l->sizeHint().height()); // also in a sheet rendered before it was shown
        return l;
    };
    // The welcome step: the status, and for an account not usable what that means and where to go.
    retireChildren(*welcomeAccount_);
    auto* welcome = new QWidget(welcomeAccount_);
    auto* welcomeColumn = column(welcome, 8);
    auto* statusRow = new QHBoxLayout;
    statusRow->addStretch(1);
    statusRow->addWidget(statusLabel(welcome));
    statusRow->addStretch(1);
    welcomeColumn->addLayout(statusRow);
    if (state != ICloud::checking && state != ICloud::signedIn) {
        welcomeColumn->addWidget(
            label(QStringLiteral("Pelto works fully on this computer. Sign in to share files."),
                  DS::Font::body(), DS::Color::textSecondary, welcome, Qt::AlignHCenter));
        if (state == ICloud::signedOut || state == ICloud::notReady || state == ICloud::restricted) {
            auto* open =
                new CompactButton({QStringLiteral("Open Account Settings"), std::nullopt, true, openSettings},
                                  nullptr, welcome);
            open->setAccessibleName(QStringLiteral("Open Account Settings"));
            welcomeColumn->addWidget(open, 0, Qt::AlignHCenter);
        }
    }
    welcomeAccount_->layout()->addWidget(welcome);
    welcome->show();
    // The profile sheet: the account section.
    retireChildren(*profileAccount_);
    profileAccount_->setVisible(model_.mode() == OnboardingModel::Mode::profile);
    if (model_.mode() != OnboardingModel::Mode::profile)
        return;
    auto* section = new QWidget(profileAccount_);
    auto* sectionColumn = column(section, 4);
    sectionColumn->addWidget(
        label(QStringLiteral("Sharing account"), DS::Font::body(), DS::Color::textSecondary, section));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    StatusLabel* status = statusLabel(section);
    row->addWidget(status);
    row->addStretch(1);
    if (texts.action) {
        auto* action = new CompactButton(
            {QString::fromStdString(*texts.action), std::nullopt, true, openSettings}, nullptr, section);
        action->setToolTip(QString::fromStdString(texts.actionHelp));
        action->setAccessibleName(QString::fromStdString(*texts.action));
        row->addWidget(action);
    }
    auto* rowHolder = new QWidget(section);
    rowHolder->setFixedHeight(32);
    rowHolder->setLayout(row);
    row->setContentsMargins(0, 0, 0, 0);
    sectionColumn->addWidget(rowHolder);
    // The detail is read, not hovered for: it says what the account is used for and what to do.
    if (!texts.detail.empty())
        sectionColumn->addWidget(label(QString::fromStdString(texts.detail), DS::Font::small(),
                                       DS::Color::textSecondary, section));
    profileAccount_->layout()->addWidget(section);
    section->show();
}

QStringList OnboardingSheet::accountTexts() const {
    QStringList texts;
    QWidget* holder = model_.mode() == OnboardingModel::Mode::profile ? profileAccount_ : welcomeAccount_;
    for (const QWidget* w : holder->findChildren<QWidget*>()) {
        if (const auto* l = qobject_cast<const QLabel*>(w))
            texts << l->text();
        else if (!w->accessibleName().isEmpty())
            texts << w->accessibleName();
    }
    return texts;
}

QString OnboardingSheet::secondaryToolTip() const {
    switch (model_.mode()) {
    case OnboardingModel::Mode::firstStart:
        return model_.step() == model_.steps().front()
                   ? QStringLiteral("Use the defaults; change them later in Preferences \u203a Profile\u2026")
                   : QString();
    case OnboardingModel::Mode::profile:
        return QStringLiteral("Keep the profile as it was");
    case OnboardingModel::Mode::storage:
        return QStringLiteral("Keep files where they are");
    case OnboardingModel::Mode::email:
        return model_.justUnsubscribed() ? QStringLiteral("Close; you stay unsubscribed")
                                         : QStringLiteral("Keep your email updates as they are");
    }
    return {};
}

const StepDots* OnboardingSheet::dots() const {
    return dots_->isVisibleTo(this) ? dots_ : nullptr;
}

void OnboardingSheet::reject() {
    if (model_.cropping()) {
        model_.cancelCrop(); // Esc while placing a picture ends only that
        return;
    }
    if (model_.mode() == OnboardingModel::Mode::firstStart && model_.step() != model_.steps().front())
        model_.back();
    else
        model_.dismiss();
}

void OnboardingSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        primary_->trigger();
        return;
    }
    QDialog::keyPressEvent(event);
}

QLineEdit& OnboardingSheet::nameField() const {
    return nameField_->field();
}

void OnboardingSheet::mousePressEvent(QMouseEvent* event) {
    // A click on the sheet's background ends the editing of a field.
    if (QWidget* focused = focusWidget(); focused && qobject_cast<QLineEdit*>(focused))
        focused->clearFocus();
    QDialog::mousePressEvent(event);
}

void OnboardingSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Appearance appearance = appearanceOf(palette());
    p.fillRect(rect(), DS::Color::panel.resolve(appearance));
    // The sheet's own edge: without a window frame around it (a desktop without a window manager, one
    // that draws none for dialogs) the panel would run into the window behind in the same colour, and
    // a line of that window peeking out beside the sheet would read as the sheet's own text.
    p.setPen(QPen(DS::Color::border.resolve(appearance), 1));
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

StepDots::StepDots(QWidget* parent) : QWidget(parent) {}

void StepDots::set(int count, int current) {
    if (count == count_ && current == current_)
        return;
    count_ = count;
    current_ = current;
    setAccessibleName(QStringLiteral("Step %1 of %2").arg(current + 1).arg(count));
    updateGeometry();
    update();
}

QSize StepDots::sizeHint() const {
    return {count_ > 0 ? count_ * dot + (count_ - 1) * gap : 0, dot};
}

void StepDots::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const Appearance appearance = appearanceOf(palette());
    const int top = (height() - dot) / 2;
    for (int i = 0; i < count_; ++i) {
        p.setBrush((i == current_ ? DS::Color::accent : DS::Color::textTertiary).resolve(appearance));
        p.drawEllipse(QRectF(i * (dot + gap), top, dot, dot));
    }
}

} // namespace pelto
