// The sample states of the onboarding sheet and the pictures written of them: every state in both
// appearances, on throw-away settings that never reach the person's own.

#include "services/SettingsStore.h"
#include "services/UserProfile.h"
#include "ui/onboarding/OnboardingGallery.h"
#include "ui/onboarding/OnboardingModel.h"
#include "ui/onboarding/OnboardingSheet.h"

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
