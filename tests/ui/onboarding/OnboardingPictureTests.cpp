// The profile picture on the onboarding model and sheet: placing a picture holds the steps and the
// keys, an unreadable file only says so, and a profile that arrives later fills what the person has
// not touched.

#include "services/SettingsStore.h"
#include "services/UserProfile.h"
#include "ui/controls/AvatarImage.h"
#include "ui/controls/InspectorSection.h"
#include "ui/onboarding/OnboardingGallery.h"
#include "ui/onboarding/OnboardingModel.h"
#include "ui/onboarding/OnboardingSheet.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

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

} // namespace
} // namespace pelto::test
