// The sample states of the onboarding sheet and the pictures written of them: every state in both
// appearances, on throw-away settings that never reach the person's own.

#include "services/ProfilePhoto.h"
#include "services/SettingsStore.h"
#include "services/UserProfile.h"
#include "ui/onboarding/OnboardingGallery.h"
#include "ui/onboarding/OnboardingModel.h"
#include "ui/onboarding/OnboardingSheet.h"
#include "ui/onboarding/StorageProgress.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pelto::test {
namespace {

TEST(OnboardingGalleryTest, EveryStateInBothAppearancesAsPictures) {
    QTemporaryDir dir;
    const std::string prefix = dir.filePath(QStringLiteral("o-")).toStdString();
    int written = 0;
    EXPECT_TRUE(OnboardingGallery::writeSnapshots(prefix, &written).empty());
    EXPECT_EQ(written, int(OnboardingGallery::names().size() * 2));
    for (const std::string& name : OnboardingGallery::names()) {
        for (const char* appearance : {"-light.png", "-dark.png"}) {
            const QImage image(QString::fromStdString(prefix + name + appearance));
            EXPECT_EQ(image.size(), QSize(960, 832)) << name << appearance;
        }
    }
}

TEST(OnboardingGalleryTest, SamplesNeverTouchThePersonsSettings) {
    SettingsStore own;
    own.remove("PeltoOnboardingDone");
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("gallery.ini")).toStdString();
    EXPECT_EQ(OnboardingGallery::make("no-such-state", file), nullptr);
    for (const std::string& name : OnboardingGallery::names()) {
        SCOPED_TRACE(name);
        const std::unique_ptr<OnboardingGallery::Sample> sample = OnboardingGallery::make(name, file);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->sheet->size(), QSize(480, 416));
        sample->model->finish();
    }
    EXPECT_FALSE(own.contains("PeltoOnboardingDone"));
    const std::unique_ptr<OnboardingGallery::Sample> back =
        OnboardingGallery::make("onboarding-welcome-back", file);
    EXPECT_EQ(back->model->greeting(), "Welcome back, Halvard");
    EXPECT_FALSE(back->profile->onboardingDone()) << "each sample starts on empty settings";
}

TEST(OnboardingGalleryTest, SamplesAndStatesAsTheirNamesSay) {
    const BitmapPtr& image = OnboardingGallery::sampleImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 640);
    EXPECT_EQ(image->height(), 400);
    ASSERT_TRUE(OnboardingGallery::samplePhoto());
    EXPECT_TRUE(ProfilePhoto::isValid(*OnboardingGallery::samplePhoto()));
    EXPECT_EQ(&OnboardingGallery::samplePhoto(), &OnboardingGallery::samplePhoto()) << "made once";

    const std::unique_ptr<StorageProgress> first = OnboardingGallery::sampleProgress();
    first->stop();
    const std::unique_ptr<StorageProgress> second = OnboardingGallery::sampleProgress();
    EXPECT_FALSE(second->stopped()) << "a new object each time";
    EXPECT_EQ(second->status(), "5 of 12: Landing Page Redesign.pelt");

    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("gallery.ini")).toStdString();
    using Mode = OnboardingModel::Mode;
    using Step = OnboardingModel::Step;
    using ICloud = OnboardingModel::ICloud;
    struct Case {
        const char* name;
        Mode mode;
        Step step;
        ICloud state;
        bool photo, cropping;
    };
    const std::vector<Case> cases{
        {"onboarding-welcome", Mode::firstStart, Step::welcome, ICloud::signedIn, false, false},
        {"onboarding-welcome-back", Mode::firstStart, Step::welcome, ICloud::signedIn, true, false},
        {"onboarding-profile-photo", Mode::firstStart, Step::profile, ICloud::checking, true, false},
        {"onboarding-crop", Mode::firstStart, Step::profile, ICloud::checking, false, true},
        {"onboarding-editor-unreachable", Mode::profile, Step::profile, ICloud::unreachable, true, false},
        {"onboarding-storage-no-icloud", Mode::firstStart, Step::storage, ICloud::checking, false, false},
        {"onboarding-storage-editor", Mode::storage, Step::storage, ICloud::checking, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<OnboardingGallery::Sample> sample = OnboardingGallery::make(c.name, file);
        ASSERT_NE(sample, nullptr);
        const OnboardingModel& m = *sample->model;
        EXPECT_EQ(m.mode(), c.mode);
        EXPECT_EQ(m.step(), c.step);
        EXPECT_EQ(m.icloud(), c.state);
        EXPECT_EQ(m.photo().has_value(), c.photo);
        EXPECT_EQ(m.cropping() != nullptr, c.cropping);
    }
    const std::unique_ptr<OnboardingGallery::Sample> editor =
        OnboardingGallery::make("onboarding-storage-editor", file);
    EXPECT_EQ(editor->model->places().current, FileStorage::Location::iCloudDrive);
    EXPECT_EQ(editor->model->storage(), FileStorage::Location::thisMac);
    EXPECT_EQ(editor->model->filesComing(), 1);
    EXPECT_EQ(OnboardingGallery::make("", file), nullptr);
}

TEST(OnboardingGalleryTest, WithoutThrowAwaySettingsTheRunFailsAndWritesNothing) {
    QTemporaryDir dir;
    // A temporary "folder" that is a plain file: nothing can be made in it, whoever runs the test.
    const QString notAFolder = dir.filePath(QStringLiteral("plain-file"));
    QFile(notAFolder).open(QIODevice::WriteOnly);
    const QByteArray before = qgetenv("TMPDIR");
    qputenv("TMPDIR", notAFolder.toUtf8());
    int written = -1;
    const std::vector<std::string> failures =
        OnboardingGallery::writeSnapshots(dir.filePath(QStringLiteral("o-")).toStdString(), &written);
    if (before.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", before);
    EXPECT_EQ(failures,
              std::vector<std::string>{"onboarding snapshots: no throw-away settings could be made, so "
                                       "no picture was written"});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("plain-file")});
}

} // namespace
} // namespace pelto::test
