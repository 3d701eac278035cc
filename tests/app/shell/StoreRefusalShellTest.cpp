// The application's sharing on a store that refuses it, as the person sees it in the window: a shared
// file opened while the PostgreSQL server refuses the account's sign-in says so once, in the window's
// sharing alert, with the reason and where to mend it; the server is asked for that sign-in once, by
// the store and its wake-up together; once the Sharing Account settings name the right password, the
// file connects. On the embedded store, a damaged file is said once as such.

#include "ShellTestSupport.h"

#include "app/sharing/CloudShareController.h"
#include "app/sharing/PresenceSync.h"
#include "app/shell/SharingHost.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/ToastView.h"
#include "app/windows/WindowAlert.h"
#include "app/windows/WindowShell.h"
#include "cloud/CloudProject.h"
#include "cloud/CloudSharing.h"
#include "cloud/store/DeferredBackend.h"
#include "cloud/store/PostgresBackend.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "services/ProfileDirectory.h"
#include "services/UserProfile.h"
#include "ui/sharing/SharingAccountSheet.h"

#include <QLabel>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace pelto::storerefusalshelltest {

using shelltest::ShellBase;
namespace fs = std::filesystem;

/// The test server's socket folder, or empty when there is none.
std::string postgresHost() {
    const char* host = std::getenv("PELTO_TEST_PGHOST");
    if (!host || !*host || !fs::exists(fs::path(host) / ".s.PGSQL.5432"))
        return {};
    return host;
}

/// How many sign-ins of `login` the test server has refused so far, by its log.
int refusedSignIns(const std::string& login) {
    std::ifstream in(fs::path(postgresHost()) / "server.log");
    const std::string log{std::istreambuf_iterator<char>(in), {}};
    const std::string line = "authentication failed for user \"" + login + "\"";
    int count = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        ++count;
    return count;
}

struct StoreRefusal : ShellBase {
    fs::path dataHome = root / "data";
    WindowShell shell{clock, std::make_shared<windowtest::NullRenderer>(), &executor, backups};
    UserProfile profile{settings, std::nullopt};
    ProfileDirectory people{std::nullopt};
    std::vector<WindowAlert> alerts;
    EditorWindowController* tab = nullptr;

    StoreRefusal() {
        ::unsetenv("PELTO_CLOUD");
        WindowAlert::answerForChecks = [this](const WindowAlert& alert) {
            alerts.push_back(alert);
            return WindowAlert::firstButton;
        };
        people.setLoader([](const std::string&, std::function<void(ProfileDirectory::Answer)> reply) {
            reply(std::nullopt);
        });
    }

    /// An empty document at Plans.pelt, remembered as the shared project `ref`, opened in a tab.
    void openShared(SharingHost& sharing, const CloudProjectRef& ref) {
        const fs::path file = root / "Plans.pelt";
        const std::vector<std::uint8_t> bytes = DocumentFile::containerData(Document{});
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        sharing.projects().remember(ref, file);
        tab = shell.open(file);
        ASSERT_NE(tab, nullptr);
        sharing.connectOpenTabs();
    }

    [[nodiscard]] int alertsTitled(const std::string& title) const {
        return static_cast<int>(std::count_if(alerts.begin(), alerts.end(),
                                              [&](const WindowAlert& a) { return a.message == title; }));
    }
};

TEST_F(StoreRefusal, ARefusedSignInIsSaidOnceAskedOnceAndTheRightPasswordConnects) {
    const std::string host = postgresHost();
    if (host.empty()) {
        if (std::getenv("CI"))
            FAIL() << "no PostgreSQL test server (PELTO_TEST_PGHOST)";
        GTEST_SKIP() << "no PostgreSQL test server (PELTO_TEST_PGHOST)";
    }
    const std::string options = "host=" + host + " dbname=pelto user=sam";
    const std::string right = cloud::PostgresBackend::withPassword(options, "sam's right password");
    // sam's file, shared from another computer where the password is right.
    cloud::StoreOptions elsewhereOptions;
    elsewhereOptions.assetCache = root / "elsewhere-assets";
    auto elsewhere = std::make_shared<cloud::PostgresBackend>(right, elsewhereOptions);
    CloudSharing owner(elsewhere);
    const CloudProjectRef ref = CloudProjectRef::newOwned("Plans");
    (void)owner.createProject(ref, DocumentFile::containerData(Document{}));

    // Here the password was changed on the server, not in the settings.
    settings.set("PeltoCloud", "postgresql:" + cloud::PostgresBackend::withPassword(options, "the old one"));
    const int before = refusedSignIns("sam");
    SharingHost sharing(settings, profile, people, shell, dataHome);
    openShared(sharing, ref);

    ASSERT_TRUE(QTest::qWaitFor([&] { return alertsTitled("Sign in to share") > 0; }, 30000))
        << "the window never said the sign-in was refused";
    EXPECT_NE(alerts.back().informative.find("refused the sign-in"), std::string::npos)
        << alerts.back().informative;
    EXPECT_NE(alerts.back().informative.find("Preferences \u203a Sharing Account"), std::string::npos);
    // The shared file asks again when the person comes back to the window; the store does not.
    sharing.controller().refreshAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(refusedSignIns("sam") - before, 1) << "the server was asked for the refused sign-in again";
    EXPECT_EQ(alertsTitled("Sign in to share"), 1);

    // The Sharing Account sheet keeps the password the server now takes: the file connects.
    settings.set("PeltoCloud", "postgresql:" + right);
    const cloud::ZoneID zone = CloudSharing::zoneID(ref);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const cloud::ZoneChanges changes =
                elsewhere->fetchZoneChanges(cloud::Scope::privateDatabase, zone, std::nullopt, 100);
            return std::any_of(changes.changed.begin(), changes.changed.end(),
                               [](const cloud::Record& r) { return r.recordType == "Presence"; });
        },
        30000))
        << "the file never connected with the right password";
    EXPECT_EQ(refusedSignIns("sam") - before, 1);
    EXPECT_EQ(alertsTitled("Sign in to share"), 1);
}

TEST_F(StoreRefusal, ADamagedEmbeddedStoreIsSaidOnceAsSuch) {
    const fs::path store = dataHome / "pelto" / "cloud" / "cloud.db";
    fs::create_directories(store.parent_path());
    std::ofstream(store, std::ios::binary) << std::string(8192, 'x');
    settings.set("PeltoCloud", "sqlite");
    SharingHost sharing(settings, profile, people, shell, dataHome);
    openShared(sharing, CloudProjectRef::newOwned("Plans"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return alertsTitled("Sharing didn't work") > 0; }, 30000))
        << "the window never said what became of the store";
    EXPECT_NE(alerts.back().informative.find("damaged"), std::string::npos) << alerts.back().informative;
    sharing.controller().refreshAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(alertsTitled("Sharing didn't work"), 1);
    // Nothing took the damaged file for an empty store: it is as it was.
    std::ifstream in(store, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(8192, 'x'));

    // A save keeps the edit for the store and says that it waits for the person, not for the store.
    std::vector<QString> toasts;
    const QMetaObject::Connection hearing =
        QObject::connect(&ToastCenter::instance(), &ToastCenter::posted,
                         [&](const Editor*, const QString& text) { toasts.push_back(text); });
    Editor& editor = tab->editor();
    editor.perform("Add", [&](Document& d) { d.create(NodeKind::rectangle, "Kept", editor.currentPage()); });
    QCoreApplication::processEvents();
    ASSERT_TRUE(tab->saveDocument(false));
    QObject::disconnect(hearing);
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back(),
              QStringLiteral("Saved \u201cPlans\u201d. The sharing service refused this program; the others get "
                             "your changes once it lets it in."));
}

// The Sharing Account sheet says what became of the session's store and what saving does to it: a store
// that refused the program or was not reached takes what is saved at once (a password typed again
// connects the shared files then), an open one keeps its account until the next start.
TEST_F(StoreRefusal, TheSharingAccountSheetSaysWhatSavingDoesToTheStoreInUse) {
    const std::string host = postgresHost();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString inUse;
        bool atOnce;
        bool needsServer;
        /// What the store answers the opening the start hands to the sharing worker.
        enum class Answer { opens, refuses, none } answer;
    };
    const fs::path store = dataHome / "pelto" / "cloud" / "cloud.db";
    const std::string options = "host=" + host + " dbname=pelto user=sam";
    const Case cases[] = {
        {"the embedded store, open",
         [&] {
             fs::remove_all(dataHome);
             settings.set("PeltoCloud", "sqlite");
         },
         "In use: the store in your own data folder on this computer.", false, false, Case::Answer::opens},
        {"the embedded store, damaged",
         [&] {
             fs::remove_all(dataHome);
             fs::create_directories(store.parent_path());
             std::ofstream(store, std::ios::binary) << std::string(8192, 'x');
             settings.set("PeltoCloud", "sqlite");
         },
         "Not in use: the store in your own data folder could not be read.", true, false, Case::Answer::refuses},
        {"a server that refuses the sign-in",
         [&] {
             settings.set("PeltoCloud",
                          "postgresql:" + cloud::PostgresBackend::withPassword(options, "the old one"));
         },
         QStringLiteral("Not signed in: %1 refused sam.").arg(QString::fromStdString(host)), true, true,
         Case::Answer::refuses},
        {"a server that does not answer",
         [&] {
             settings.set("PeltoCloud",
                          "postgresql:host=" + (root / "no-server").string() + " dbname=pelto user=sam");
         },
         QStringLiteral("Not signed in yet: %1 has not answered.")
             .arg(QString::fromStdString((root / "no-server").string())),
         true, false, Case::Answer::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsServer && host.empty()) {
            if (std::getenv("CI"))
                ADD_FAILURE() << "no PostgreSQL test server (PELTO_TEST_PGHOST)";
            continue;
        }
        c.arrange();
        SharingHost sharing(settings, profile, people, shell, dataHome);
        // Until the store answered the start's opening, the sheet says it has not answered yet.
        const auto* store = dynamic_cast<const cloud::DeferredBackend*>(sharing.sharing().sharedBackend().get());
        ASSERT_NE(store, nullptr);
        if (c.answer != Case::Answer::none) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return c.answer == Case::Answer::opens ? store->isOpen() : store->isRefused(); }, 30000))
                << "the store never answered";
        }
        QWidget& window = shell.host();
        sharing.presentAccount(window);
        SharingAccountSheet* sheet = window.findChild<SharingAccountSheet*>();
        ASSERT_NE(sheet, nullptr) << "no sheet came";
        QStringList texts;
        for (const QLabel* label : sheet->findChildren<QLabel*>())
            texts << label->text();
        EXPECT_EQ(sheet->inUseLabel()->text(), c.inUse);
        const QString next = QStringLiteral("what you save here is used from the next start.");
        const QString now =
            QStringLiteral("what you save here is tried at once, and shared files connect with it.");
        EXPECT_EQ(texts.filter(c.atOnce ? now : next).size(), 1) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.filter(c.atOnce ? next : now).isEmpty()) << texts.join(u'|').toStdString();
        delete sheet;
    }
}

} // namespace pelto::storerefusalshelltest
