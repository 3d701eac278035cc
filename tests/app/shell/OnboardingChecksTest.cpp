// The onboarding check run's pieces: the pictures it writes, the account and e-mail checks passing on
// the real sheet code, and the run failing, not falling back to the person's own settings, when no
// throw-away settings can be made.

#include "app/shell/OnboardingChecks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pelto::onboardingcheckstest {
namespace {

TEST(OnboardingChecksTest, EveryStateIsWrittenInLightAndDark) {
    QTemporaryDir dir;
    const std::string prefix = dir.filePath(QStringLiteral("onboarding")).toStdString();
    int written = 0;
    EXPECT_TRUE(OnboardingChecks::writeSnapshots(prefix, &written).empty());
    EXPECT_EQ(written, 46);
    EXPECT_EQ(OnboardingChecks::sheetStates().size(), 21u);
    for (const std::string& state : OnboardingChecks::sheetStates())
        for (const char* appearance : {"-light.png", "-dark.png"})
            EXPECT_TRUE(QFile::exists(QString::fromStdString(prefix + "-" + state + appearance))) << state;
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("onboarding-download-progress-dark.png"))));
    // A prefix in a folder that is not there writes nothing, and the run says so.
    written = -1;
    const std::string missing = dir.filePath(QStringLiteral("none/o")).toStdString();
    EXPECT_EQ(OnboardingChecks::writeSnapshots(missing, &written),
              std::vector<std::string>{"snapshots: 46 of 46 pictures could not be written, the first " +
                                       missing + "-" + OnboardingChecks::sheetStates().front() +
                                       "-light.png (does its folder exist?)"});
    EXPECT_EQ(written, 0);
}

TEST(OnboardingChecksTest, AccountAndEmailChecksPassAndServiceChecksJoinThem) {
    EXPECT_EQ(OnboardingChecks::accountChecks(), std::vector<std::string>{});
    EXPECT_EQ(OnboardingChecks::emailChecks(), std::vector<std::string>{});
    const std::vector<std::string> joined =
        OnboardingChecks::emailChecks([] { return std::vector<std::string>{"email: from the service"}; });
    EXPECT_EQ(joined, std::vector<std::string>{"email: from the service"});
}

TEST(OnboardingChecksTest, WithoutThrowAwaySettingsEveryPartFails) {
    QTemporaryDir dir;
    // A temporary "folder" that is a plain file: nothing can be made in it, whoever runs the test.
    const QString notAFolder = dir.filePath(QStringLiteral("plain-file"));
    QFile(notAFolder).open(QIODevice::WriteOnly);
    const QByteArray before = qgetenv("TMPDIR");
    qputenv("TMPDIR", notAFolder.toUtf8());
    int written = -1;
    const std::vector<std::string> pictures =
        OnboardingChecks::writeSnapshots(dir.filePath(QStringLiteral("o")).toStdString(), &written);
    const std::vector<std::string> keys = OnboardingChecks::keyChecks();
    const std::vector<std::string> email = OnboardingChecks::emailChecks();
    if (before.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", before);
    EXPECT_EQ(pictures, std::vector<std::string>{
                            "snapshots: no throw-away settings could be made, so no picture was written"});
    EXPECT_EQ(written, 0);
    EXPECT_EQ(keys,
              std::vector<std::string>{"keys: no throw-away settings could be made, so no sheet was tried"});
    EXPECT_EQ(email, std::vector<std::string>{
                         "email: no throw-away settings could be made, so the email rules were not tried"});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("plain-file")});
}

} // namespace
} // namespace pelto::onboardingcheckstest
