// The profile picture on the onboarding model and sheet: placing a picture holds the steps and the
// keys, an unreadable file only says so, and a profile that arrives later fills what the person has
// not touched.

#include "services/SettingsStore.h"
#include "services/UserProfile.h"
#include "ui/controls/AvatarImage.h"
#include "ui/controls/InspectorSection.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/onboarding/OnboardingGallery.h"
#include "ui/onboarding/OnboardingModel.h"
#include "ui/onboarding/OnboardingSheet.h"
#include "ui/onboarding/ProfileAvatarButton.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace pelto::test {
namespace {

using Mode = OnboardingModel::Mode;
using Step = OnboardingModel::Step;

class OnboardingPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = std::make_unique<SettingsStore>(dir.filePath("settings.ini").toStdString());
        profile = std::make_unique<UserProfile>(*settings, std::nullopt);
    }
    OnboardingModel& make(Mode mode) {
        model = std::make_unique<OnboardingModel>(mode, *profile);
        model->onClose = [this](bool finished) { closed.push_back(finished); };
        return *model;
    }
    /// Lets the profile's queued changes reach the model.
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<UserProfile> profile;
    std::unique_ptr<OnboardingModel> model;
    std::vector<bool> closed;
};

TEST_F(OnboardingPictureTest, PlacingAPictureHoldsTheStepsUntilItIsAppliedOrCancelled) {
    OnboardingModel& m = make(Mode::firstStart);
    m.setName("Halvard");
    m.next();
    ASSERT_EQ(m.step(), Step::profile);
    m.startCropping(OnboardingGallery::sampleImage());
    ASSERT_TRUE(m.cropping());
    EXPECT_EQ(m.zoom(), 1.0);
    m.next();
    m.back();
    EXPECT_EQ(m.step(), Step::profile) << "neither way moves while a picture is placed";
    m.setZoom(0.5);
    EXPECT_EQ(m.zoom(), 1.0) << "below 1 counts as 1";
    m.setOffset({-3, 0.5});
    EXPECT_EQ(m.offset().x, -1.0);
    m.cancelCrop();
    EXPECT_FALSE(m.cropping());
    EXPECT_FALSE(m.photo()) << "Cancel keeps the picture as it was";
    m.startCropping(OnboardingGallery::sampleImage());
    m.applyCrop();
    EXPECT_FALSE(m.cropping());
    EXPECT_EQ(m.photo(), OnboardingGallery::samplePhoto()) << "the centred square at zoom 1";
    m.startCropping(nullptr);
    EXPECT_EQ(m.problem(), "That file isn't a picture Pelto can read.");
    EXPECT_FALSE(m.cropping());
    EXPECT_EQ(m.photo(), OnboardingGallery::samplePhoto()) << "the previous picture stays";
    m.next();
    m.next();
    EXPECT_EQ(profile->photo(), OnboardingGallery::samplePhoto()) << "finishing saves the edited picture";
}

TEST_F(OnboardingPictureTest, ALaterProfileFillsOnlyWhatWasNotTouched) {
    const std::optional<std::string>& photo = OnboardingGallery::samplePhoto();
    struct Case {
        const char* label;
        bool editName;
        bool placing;
        std::string name;
    };
    int round = 0;
    for (const Case& c : std::vector<Case>{{"untouched", false, false, "From the cloud"},
                                           {"name typed", true, false, "Typed"},
                                           {"picture being placed", false, true, "From the cloud"}}) {
        SCOPED_TRACE(c.label);
        // A profile of its own each time, with no name and no picture yet.
        model.reset();
        profile.reset();
        settings =
            std::make_unique<SettingsStore>(dir.filePath(QString("round%1.ini").arg(++round)).toStdString());
        profile = std::make_unique<UserProfile>(*settings, std::nullopt);
        OnboardingModel& m = make(Mode::profile);
        if (c.editName)
            m.setName("Typed");
        if (c.placing)
            m.startCropping(OnboardingGallery::sampleImage());
        profile->adopt("From the cloud", photo, 10);
        settle();
        EXPECT_EQ(m.name(), c.name);
        EXPECT_EQ(m.photo(), photo) << "an untouched picture follows";
        m.cancelCrop();
        EXPECT_EQ(m.photo(), photo) << "and stays when the placing is cancelled";
        m.profileArrived();
        EXPECT_TRUE(m.returning());
    }
}

TEST_F(OnboardingPictureTest, EscAndReturnActOnThePictureWhileOneIsPlaced) {
    OnboardingModel& m = make(Mode::profile);
    OnboardingSheet sheet(m);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    settle();
    const auto key = [&sheet](Qt::Key k) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &sheet, k);
    };
    m.startCropping(OnboardingGallery::sampleImage());
    ASSERT_NE(sheet.cropper(), nullptr);
    EXPECT_EQ(sheet.secondaryButton().title(), "Cancel");
    EXPECT_EQ(sheet.primaryButton().title(), "Apply");
    key(Qt::Key_Escape);
    EXPECT_FALSE(m.cropping());
    EXPECT_TRUE(closed.empty());
    m.startCropping(OnboardingGallery::sampleImage());
    key(Qt::Key_Return);
    EXPECT_FALSE(m.cropping());
    EXPECT_TRUE(m.photo());
    EXPECT_TRUE(closed.empty());
    EXPECT_EQ(sheet.primaryButton().title(), "Save");
    // A chosen file that is no picture says so under the buttons.
    const QString bogus = dir.filePath("notes.txt");
    QFile(bogus).open(QIODevice::WriteOnly);
    sheet.choosePictureFile = [&bogus] { return bogus.toStdString(); };
    m.setPhoto(std::nullopt);
    settle();
    auto* choose = sheet.findChild<QWidget*>(QStringLiteral("choosePicture"));
    ASSERT_NE(choose, nullptr);
    ASSERT_TRUE(choose->isVisible());
    QTest::mouseClick(choose, Qt::LeftButton);
    EXPECT_EQ(m.problem(), "That file isn't a picture Pelto can read.");
    EXPECT_FALSE(m.cropping());
    key(Qt::Key_Escape);
    EXPECT_EQ(closed, std::vector<bool>{false});
    EXPECT_FALSE(profile->photo()) << "cancelled: nothing saved";
}

TEST_F(OnboardingPictureTest, ChoosePictureAsksForOnePictureWithTheChoosePrompt) {
    OnboardingModel& m = make(Mode::profile);
    OnboardingSheet sheet(m);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    settle();
    auto* choose = sheet.findChild<QWidget*>(QStringLiteral("choosePicture"));
    ASSERT_NE(choose, nullptr);
    // The open panel as the person meets it, read and then cancelled from inside its own loop.
    struct Seen {
        QString prompt, caption;
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        bool found = false;
    } seen;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            seen = {dialog->labelText(QFileDialog::Accept), dialog->windowTitle(), dialog->fileMode(), true};
            dialog->reject();
        } else if (modal) {
            modal->close();
        }
    });
    look.start();
    QTest::mouseClick(choose, Qt::LeftButton);
    look.stop();
    ASSERT_TRUE(seen.found) << "a file panel opened";
    EXPECT_EQ(seen.prompt, QStringLiteral("Choose"));
    EXPECT_EQ(seen.caption, QStringLiteral("Choose a picture for your profile."));
    EXPECT_EQ(seen.mode, QFileDialog::ExistingFile);
    EXPECT_FALSE(m.cropping()) << "cancelled: nothing placed";
    EXPECT_EQ(m.problem(), std::nullopt);
}

/// A drag as the window system hands it to the avatar: enter, a move, then a drop or a leave, each
/// through the application's own routing.
struct DragOutcome {
    bool enterAccepted = false;
    bool targetedAfterMove = false;
    bool dropAccepted = false;
    bool targetedAfterDrop = false;
};

DragOutcome drag(ProfileAvatarButton& avatar, const QMimeData& data, QPoint at, bool drop) {
    DragOutcome outcome;
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&avatar, &enter);
    outcome.enterAccepted = enter.isAccepted();
    if (!outcome.enterAccepted)
        return outcome; // Qt sends nothing more to a target that refused the drag
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&avatar, &move);
    outcome.targetedAfterMove = avatar.dropTargeted();
    if (drop && move.isAccepted()) {
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&avatar, &dropped);
        outcome.dropAccepted = dropped.isAccepted();
    } else {
        QDragLeaveEvent leave;
        QApplication::sendEvent(&avatar, &leave);
    }
    outcome.targetedAfterDrop = avatar.dropTargeted();
    return outcome;
}

/// The colour of the ring's middle at the top of the circle, as #aarrggbb.
QString ringColour(ProfileAvatarButton& avatar) {
    QImage shot(avatar.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    avatar.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    return shot.pixelColor(ProfileAvatarButton::side / 2, 1).name(QColor::HexArgb);
}

TEST_F(OnboardingPictureTest, APictureDroppedOnTheAvatarIsPlacedAndAnythingElseSaysSo) {
    // The files a drag may carry.
    QImage png(96, 64, QImage::Format_ARGB32);
    png.fill(QColor(40, 120, 200));
    const QString pngFile = dir.filePath("photo.png");
    ASSERT_TRUE(png.save(pngFile, "PNG"));
    QByteArray pngBytes;
    {
        QBuffer buffer(&pngBytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(png.save(&buffer, "PNG"));
    }
    const QString textFile = dir.filePath("notes.txt");
    {
        QFile f(textFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    const QString damaged = dir.filePath("damaged.png"); // a picture's name, half a picture's bytes
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngBytes.left(pngBytes.size() / 2));
    }
    const QString missing = dir.filePath("gone.png");
    const QString folder = dir.filePath("Pictures");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto urls = [](std::initializer_list<QString> files) {
        auto* data = new QMimeData;
        QList<QUrl> list;
        for (const QString& file : files)
            list << QUrl::fromLocalFile(file);
        data->setUrls(list);
        return data;
    };

    const QPoint centre(ProfileAvatarButton::side / 2, ProfileAvatarButton::side / 2);
    const QPoint corner(2, 2); // inside the square, outside the circle
    enum class Ends { placed, problem, nothing };
    struct Case {
        const char* label;
        std::function<QMimeData*()> data;
        QPoint at;
        bool accepted;
        bool targeted;
        Ends ends;
    };
    const std::vector<Case> cases{
        {"a PNG file", [&] { return urls({pngFile}); }, centre, true, true, Ends::placed},
        {"picture bytes",
         [&] {
             auto* data = new QMimeData;
             data->setData(QStringLiteral("image/png"), pngBytes);
             return data;
         },
         centre, true, true, Ends::placed},
        {"a picture from inside the application",
         [&] {
             auto* data = new QMimeData;
             data->setImageData(png);
             return data;
         },
         centre, true, true, Ends::placed},
        {"three files: the first counts",
         [&] {
             return urls({pngFile, textFile, textFile});
         },
         centre, true, true, Ends::placed},
        {"three files, the first no picture",
         [&] {
             return urls({textFile, pngFile, pngFile});
         },
         centre, true, true, Ends::problem},
        {"a file URL comes before picture bytes",
         [&] {
             QMimeData* data = urls({textFile});
             data->setData(QStringLiteral("image/png"), pngBytes);
             return data;
         },
         centre, true, true, Ends::problem},
        {"a text file", [&] { return urls({textFile}); }, centre, true, true, Ends::problem},
        {"a damaged picture", [&] { return urls({damaged}); }, centre, true, true, Ends::problem},
        {"a file that is gone", [&] { return urls({missing}); }, centre, true, true, Ends::problem},
        {"a folder", [&] { return urls({folder}); }, centre, true, true, Ends::problem},
        {"plain text: no file, no picture",
         [&] {
             auto* data = new QMimeData;
             data->setText(QStringLiteral("photo.png"));
             return data;
         },
         centre, false, false, Ends::nothing},
        {"a web address",
         [&] {
             auto* data = new QMimeData;
             data->setUrls({QUrl(QStringLiteral("https://example.org/photo.png"))});
             return data;
         },
         centre, false, false, Ends::nothing},
        {"over a corner of the square", [&] { return urls({pngFile}); }, corner, true, false, Ends::nothing},
    };

    OnboardingModel& m = make(Mode::profile);
    OnboardingSheet sheet(m);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ProfileAvatarButton& avatar = sheet.avatarButton();
    ASSERT_TRUE(avatar.isVisible());
    EXPECT_EQ(avatar.accessibleName(), "Profile picture");
    EXPECT_EQ(avatar.toolTip(), "Choose a picture, or drop one here");
    const QString accent = DS::Color::accent.resolve(appearanceOf(avatar.palette())).name(QColor::HexArgb);
    const QString border = DS::Color::border.resolve(appearanceOf(avatar.palette())).name(QColor::HexArgb);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        m.setPhoto(OnboardingGallery::samplePhoto());
        m.clearProblem();
        const std::unique_ptr<QMimeData> data(c.data());
        // Held over the avatar: the ring lights in the accent colour while an acceptable drag is over
        // the circle.
        const DragOutcome held = drag(avatar, *data, c.at, false);
        EXPECT_EQ(held.enterAccepted, c.accepted);
        EXPECT_EQ(held.targetedAfterMove, c.targeted);
        EXPECT_FALSE(held.targetedAfterDrop) << "the ring goes when the drag leaves";
        if (c.targeted) {
            QDragEnterEvent enter(c.at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&avatar, &enter);
            EXPECT_EQ(ringColour(avatar), accent);
            QDragLeaveEvent leave;
            QApplication::sendEvent(&avatar, &leave);
        }
        EXPECT_NE(ringColour(avatar), accent) << "no ring at rest";
        // Dropped.
        const DragOutcome dropped = drag(avatar, *data, c.at, true);
        EXPECT_EQ(dropped.dropAccepted, c.ends != Ends::nothing);
        EXPECT_FALSE(dropped.targetedAfterDrop);
        EXPECT_EQ(m.cropping() != nullptr, c.ends == Ends::placed) << "the crop step opens";
        EXPECT_EQ(sheet.cropper() != nullptr, c.ends == Ends::placed);
        EXPECT_EQ(m.problem(), c.ends == Ends::problem
                                   ? std::optional<std::string>("That file isn't a picture Pelto can read.")
                                   : std::nullopt);
        EXPECT_EQ(m.photo(), OnboardingGallery::samplePhoto()) << "the previous picture stays until Apply";
        m.cancelCrop();
    }
    // The pointer over the circle rings it in the border colour; pressing it chooses a picture.
    int chooserOpened = 0;
    sheet.choosePictureFile = [&chooserOpened]() -> std::optional<std::string> {
        ++chooserOpened;
        return std::nullopt;
    };
    QTest::mouseMove(&avatar, centre);
    EXPECT_TRUE(avatar.hovered());
    EXPECT_EQ(ringColour(avatar), border);
    QTest::mouseClick(&avatar, Qt::LeftButton, {}, corner);
    EXPECT_EQ(chooserOpened, 0) << "the corners are not the button";
    QTest::mouseClick(&avatar, Qt::LeftButton, {}, centre);
    EXPECT_EQ(chooserOpened, 1);
    QTest::mouseMove(&sheet, QPoint(OnboardingSheet::width - 4,
                                    OnboardingSheet::height - 4)); // no hover left for later sheets
    EXPECT_FALSE(avatar.hovered());
}

} // namespace
} // namespace pelto::test
