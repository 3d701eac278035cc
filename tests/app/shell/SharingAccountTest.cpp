// The "Sharing Account…" sheet and what it stores: typed values reach the store's options quoted, the
// password goes to the kept secrets and never to the settings, a refused password changes nothing,
// and the sheet shows the answer instead of closing. Clicks go through real event routing.

#include "app/shell/SharingAccountSettings.h"
#include "cloud/CloudSharing.h"
#include "cloud/SharingSecrets.h"
#include "cloud/livelink/LiveLink.h"
#include "cloud/store/PostgresBackend.h"
#include "services/SettingsStore.h"
#include "ui/sharing/SharingAccountSheet.h"

#include "SheetFit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace pelto::sharingaccounttest {
namespace {

struct RememberingKeeper final : SecretKeeper {
    std::map<std::string, std::string> secrets;
    bool refuse = false;
    std::optional<std::string> read(const std::string& account) override {
        auto found = secrets.find(account);
        return found == secrets.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    bool write(const std::string& account, const std::string& secret) override {
        if (refuse)
            return false;
        secrets[account] = secret;
        return true;
    }
    bool remove(const std::string& account) override { return secrets.erase(account) > 0; }
};

std::string settingsText(const QTemporaryDir& dir) {
    std::ifstream in(dir.filePath("settings.ini").toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class SharingAccountTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath("settings.ini").toStdString()};
    RememberingKeeper secrets;
};

TEST_F(SharingAccountTest, SavedAccountsAsTheStoreReadsThemAndThePasswordOnlyAmongTheSecrets) {
    EXPECT_EQ(SharingAccountSettings::save(settings, secrets, "db.example.org:5433", "alice",
                                           QStringLiteral("pa ss'word")),
              std::nullopt);
    const std::optional<std::string> options = CloudSharing::postgresConninfo(settings);
    ASSERT_TRUE(options);
    const auto signIn = cloud::PostgresBackend::signIn(*options);
    ASSERT_TRUE(signIn);
    EXPECT_EQ(signIn->server, "db.example.org:5433");
    EXPECT_EQ(signIn->login, "alice");
    EXPECT_FALSE(signIn->hasPassword);
    EXPECT_EQ(secrets.read(CloudSharing::secretAccount("db.example.org:5433", "alice")), "pa ss'word");
    EXPECT_EQ(settingsText(dir).find("pa ss"), std::string::npos) << "the password is not in the settings";
    // The store then signs in with it.
    EXPECT_NE(CloudSharing::signedIn(*options, secrets).find("password="), std::string::npos);

    const SharingAccountSheet::Account shown = SharingAccountSettings::current(settings, secrets);
    EXPECT_EQ(shown.server, "db.example.org:5433");
    EXPECT_EQ(shown.login, "alice");
    EXPECT_TRUE(shown.passwordKept);

    // An empty server is this computer's store.
    EXPECT_EQ(SharingAccountSettings::save(settings, secrets, "", "", std::nullopt), std::nullopt);
    EXPECT_EQ(CloudSharing::postgresConninfo(settings), std::nullopt);
    EXPECT_EQ(SharingAccountSettings::current(settings, secrets).server, "");
}

TEST_F(SharingAccountTest, WhatIsRefusedChangesNothing) {
    ASSERT_EQ(SharingAccountSettings::save(settings, secrets, "db", "alice", std::nullopt), std::nullopt);
    const auto before = CloudSharing::postgresConninfo(settings);
    struct Case {
        QString server, login;
        bool refuse;
    };
    const std::vector<Case> cases{
        {"other", "", false},
        {"other sslmode=disable", "bob", false},
        {"other", QStringLiteral("bob\nuser=root"), false},
        {"other", "bob", true},
    };
    for (const Case& c : cases) {
        secrets.refuse = c.refuse;
        const auto problem = SharingAccountSettings::save(settings, secrets, c.server, c.login, QStringLiteral("pw"));
        EXPECT_TRUE(problem) << c.server.toStdString() << " / " << c.login.toStdString();
        EXPECT_EQ(CloudSharing::postgresConninfo(settings), before);
    }
    EXPECT_TRUE(secrets.secrets.empty());
}

TEST_F(SharingAccountTest, TheSheetSavesWhatWasTypedAndShowsAProblemInsteadOfClosing) {
    QWidget window;
    window.resize(600, 500);
    window.show();
    std::vector<std::tuple<QString, QString, std::optional<QString>>> saved;
    std::optional<QString> answer = QStringLiteral("The password could not be kept. Nothing was changed.");
    SharingAccountSheet sheet(
        {QStringLiteral("db"), QStringLiteral("alice"), true, false, {}, {}},
        [&](const SharingAccountSheet::Choice& choice) {
            saved.emplace_back(choice.server, choice.login, choice.password);
            return answer;
        },
        &window);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.serverField()->text(), "db");
    EXPECT_EQ(sheet.passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(sheet.passwordField()->placeholderText(), "Kept (type to replace)");

    sheet.serverField()->clear();
    QTest::keyClicks(sheet.serverField(), " db2:5433 ");
    QTest::keyClicks(sheet.passwordField(), "secret");
    QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(std::get<0>(saved[0]), "db2:5433");
    EXPECT_EQ(std::get<1>(saved[0]), "alice");
    EXPECT_EQ(std::get<2>(saved[0]), QStringLiteral("secret"));
    EXPECT_TRUE(sheet.isVisible()) << "a problem keeps the sheet open";
    EXPECT_FALSE(sheet.problemLabel()->isHidden());
    EXPECT_EQ(sheet.problemLabel()->textFormat(), Qt::PlainText);

    answer.reset();
    sheet.passwordField()->clear();
    QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(std::get<2>(saved[1]), std::nullopt) << "an empty field keeps the kept password";
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

// The STUN server typed into the sheet is what every live link made afterwards asks; an empty field
// asks none, and a text that is no host and port is refused with nothing stored.
TEST_F(SharingAccountTest, TheStunServerTypedInTheSheetIsStoredForTheLinksAndABadOneIsRefused) {
    SharingAccountSheet sheet(SharingAccountSettings::current(settings, secrets),
                              [&](const SharingAccountSheet::Choice& choice) {
                                  return SharingAccountSettings::save(settings, secrets, choice);
                              });
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.stunField()->placeholderText(), "None");

    struct Case {
        const char* typed;
        bool refused;
        std::string stored;
        std::optional<LiveLink::StunServer> linked;
    };
    const std::vector<Case> cases{
        {" stun.example.org:19302 ", false, "stun.example.org:19302",
         LiveLink::StunServer{"stun.example.org", "19302"}},
        {"10.0.0.5", false, "10.0.0.5", LiveLink::StunServer{"10.0.0.5", "3478"}},
        {"stun.example.org:0", true, "10.0.0.5", LiveLink::StunServer{"10.0.0.5", "3478"}},
        {"stun.example.org:3478; rm -rf /", true, "10.0.0.5", LiveLink::StunServer{"10.0.0.5", "3478"}},
        {"-stun:3478", true, "10.0.0.5", LiveLink::StunServer{"10.0.0.5", "3478"}},
        {"", false, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        if (!sheet.isVisible()) {
            sheet.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        }
        sheet.stunField()->clear();
        QTest::keyClicks(sheet.stunField(), QString::fromUtf8(c.typed));
        QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
        EXPECT_EQ(sheet.problemLabel()->isVisible(), c.refused);
        EXPECT_EQ(sheet.isVisible(), c.refused) << "a refusal keeps the sheet open";
        EXPECT_EQ(SharingAccountSettings::stunServer(settings), c.stored);
        EXPECT_EQ(LiveLink::stunServerFrom(SharingAccountSettings::stunServer(settings)), c.linked);
        if (c.refused) {
            EXPECT_NE(sheet.problemLabel()->text().indexOf("STUN"), -1);
        }
    }
    EXPECT_EQ(SharingAccountSettings::current(settings, secrets).stunServer, "");
}

// The sheet says which account the session uses, also when the session was signed in by the
// environment (whose fields it then shows), and never names an environment variable.
TEST_F(SharingAccountTest, TheSheetSaysWhichAccountIsInUseWithoutNamingTheEnvironment) {
    const QByteArray before = qgetenv("PELTO_CLOUD");
    ::unsetenv("PELTO_CLOUD");
    EXPECT_EQ(SharingAccountSettings::current(settings, secrets).inUse,
              "In use: the store in your own data folder on this computer.");

    const std::string conninfo = cloud::PostgresBackend::conninfo("db.example.org", "alice");
    ::setenv("PELTO_CLOUD", ("postgresql:" + conninfo).c_str(), 1);
    const SharingAccountSheet::Account shown = SharingAccountSettings::current(settings, secrets);
    if (before.isEmpty())
        ::unsetenv("PELTO_CLOUD");
    else
        ::setenv("PELTO_CLOUD", before.constData(), 1);
    EXPECT_TRUE(shown.overridden);
    EXPECT_EQ(shown.server, "db.example.org");
    EXPECT_EQ(shown.login, "alice");
    EXPECT_EQ(shown.inUse, "In use: alice on db.example.org.");

    SharingAccountSheet sheet(shown, {});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.serverField()->text(), "db.example.org");
    EXPECT_TRUE(sheet.inUseLabel()->isVisible());
    EXPECT_EQ(sheet.inUseLabel()->text(), "In use: alice on db.example.org.");
    for (const QLabel* label : sheet.findChildren<QLabel*>()) {
        EXPECT_EQ(label->text().indexOf("PELTO_"), -1) << label->text().toStdString();
        EXPECT_EQ(label->text().indexOf("accounts of this computer"), -1) << label->text().toStdString();
    }
}

} // namespace
} // namespace pelto::sharingaccounttest

namespace pelto::sharingaccounttest {
namespace {

// Shown at its real size over a window, every field has the height its font and placeholder need and
// every paragraph all its lines, whatever the sheet holds: a plain account, one chosen by the
// environment with its extra note, and a refusal shown under the fields.
TEST_F(SharingAccountTest, TheSheetIsTallEnoughForEveryFieldAndParagraph) {
    QWidget window;
    window.resize(900, 700);
    window.show();
    struct Case {
        const char* label;
        SharingAccountSheet::Account account;
        bool refused;
    };
    const std::vector<Case> cases{
        {"plain", {}, false},
        {"chosen by the environment, refused",
         {QStringLiteral("db.example.org"), QStringLiteral("alice"), true, true, QStringLiteral("stun:3478"),
          QStringLiteral("In use: alice on db.example.org.")},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SharingAccountSheet sheet(
            c.account,
            [&](const SharingAccountSheet::Choice&) -> std::optional<QString> {
                if (!c.refused)
                    return std::nullopt;
                return QStringLiteral("The sharing server did not answer. Check its name and port, and that "
                                      "it takes connections from this computer.");
            },
            &window);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        if (c.refused) {
            QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
            ASSERT_TRUE(sheet.problemLabel()->isVisible());
        }
        EXPECT_EQ(sheet.width(), SharingAccountSheet::sheetWidth);
        for (const std::string& fault : test::cutTexts(sheet, sheet.rect()))
            ADD_FAILURE() << fault;
    }
}

} // namespace
} // namespace pelto::sharingaccounttest
