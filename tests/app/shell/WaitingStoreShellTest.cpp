// A shared document's window while what the sharing store writes is held by someone else: once its
// changes found the store busy, and busy again when they were tried again, the window says that they
// are waiting for the sharing service; once the store has taken them, it no longer does. The embedded
// store held by another program's open write; on PostgreSQL, by another session's open write to the
// same share.

#include "ShellTestSupport.h"

#include "app/shell/SharingHost.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/WindowShell.h"
#include "cloud/CloudProject.h"
#include "cloud/CloudSharing.h"
#include "cloud/store/PostgresBackend.h"
#include "cloud/store/SqliteBackend.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "services/ProfileDirectory.h"
#include "services/UserProfile.h"

#include <QLabel>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

namespace pelto::waitingstoreshelltest {

using shelltest::ShellBase;
namespace fs = std::filesystem;

const QString waitingText = QStringLiteral("Your changes are waiting for the sharing service.");
/// What standard error says of a busy store, and of a failure it knows no more of.
const std::string busyNote = "Pelto sharing: the sharing service is busy";
const std::string failedNote = "The sharing service failed.";

/// What this process writes to its standard error while one lives.
class StandardError {
public:
    explicit StandardError(fs::path file) : file_(std::move(file)) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::dup2(fd, 2);
            ::close(fd);
        }
    }
    ~StandardError() {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
    }
    StandardError(const StandardError&) = delete;
    StandardError& operator=(const StandardError&) = delete;
    [[nodiscard]] std::string text() const {
        std::cerr.flush();
        std::fflush(stderr);
        std::ifstream in(file_);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    /// How many of its lines hold `words`.
    [[nodiscard]] int lines(const std::string& words) const {
        std::istringstream in(text());
        int count = 0;
        for (std::string line; std::getline(in, line);)
            count += line.find(words) != std::string::npos;
        return count;
    }

private:
    fs::path file_;
    int saved_ = -1;
};

/// The test server's socket folder, or empty when there is none.
std::string postgresHost() {
    const char* host = std::getenv("PELTO_TEST_PGHOST");
    if (!host || !*host || !fs::exists(fs::path(host) / ".s.PGSQL.5432"))
        return {};
    return host;
}

/// Another program's open write transaction on the embedded store: its writers wait on it.
class SqliteHold {
public:
    explicit SqliteHold(const fs::path& store) {
        if (sqlite3_open_v2(store.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            held_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~SqliteHold() {
        if (held_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    [[nodiscard]] bool held() const { return held_; }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

/// Another session of the account writing to the share and leaving its transaction open: the store
/// counts the zone's changes in one row, which the open write holds until the session ends.
class PostgresHold {
public:
    PostgresHold(const std::string& conninfo, const cloud::ZoneID& zone) {
        try {
            session_ = std::make_unique<cloud::PostgresBackend>(conninfo);
            (void)session_->rawQuery("BEGIN");
            (void)session_->rawQuery(
                "INSERT INTO records (owner, zone, name, type, fields, client, change_tag, created, "
                "modified, "
                "creator, modifier) VALUES (session_user, ?1, 'presence-4242', 'Presence', '\\x', 4242, "
                "'held', 0, 0, session_user, session_user)",
                {zone.zoneName});
            held_ = true;
        } catch (const std::exception& e) {
            error_ = e.what();
        }
    }
    [[nodiscard]] bool held() const { return held_; }
    [[nodiscard]] const std::string& error() const { return error_; }

private:
    std::unique_ptr<cloud::PostgresBackend> session_;
    bool held_ = false;
    std::string error_;
};

struct WaitingStore : ShellBase {
    fs::path dataHome = root / "data";
    WindowShell shell{clock, std::make_shared<windowtest::NullRenderer>(), &executor, backups};
    UserProfile profile{settings, std::nullopt};
    ProfileDirectory people{std::nullopt};

    WaitingStore() {
        ::unsetenv("PELTO_CLOUD");
        people.setLoader([](const std::string&, std::function<void(ProfileDirectory::Answer)> reply) {
            reply(std::nullopt);
        });
    }

    /// Whether the tab's window shows that its changes wait for the sharing service.
    static bool saysWaiting(EditorWindowController& tab) {
        QWidget* window = tab.rootWidget();
        const QList<QLabel*> labels = window->findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(), [&](const QLabel* label) {
            return label->text() == waitingText && label->isVisibleTo(window);
        });
    }
};

/// How many records of `type` the project's zone holds, read as the account on `store`.
int recordsOf(cloud::Backend& store, const CloudProjectRef& ref, const std::string& type) {
    const cloud::ZoneChanges changes =
        store.fetchZoneChanges(cloud::Scope::privateDatabase, CloudSharing::zoneID(ref), std::nullopt, 400);
    return static_cast<int>(std::count_if(changes.changed.begin(), changes.changed.end(),
                                          [&](const cloud::Record& r) { return r.recordType == type; }));
}

TEST_F(WaitingStore, TheWindowSaysWhileTheDocumentsChangesWaitForAStoreSomeoneHolds) {
    struct Case {
        const char* what;
        bool postgres;
    };
    for (const Case& c : {Case{"the embedded store, held by another program", false},
                          Case{"PostgreSQL, the share held by another session", true}}) {
        SCOPED_TRACE(c.what);
        const std::string host = postgresHost();
        if (c.postgres && host.empty()) {
            if (std::getenv("CI"))
                ADD_FAILURE() << "no PostgreSQL test server (PELTO_TEST_PGHOST)";
            continue;
        }
        const std::string conninfo = "host=" + host + " dbname=pelto user=alice";
        const fs::path embedded = dataHome / "pelto" / "cloud" / "cloud.db";
        settings.set("PeltoCloud", c.postgres ? "postgresql:" + conninfo : std::string("sqlite"));
        SharingHost sharing(settings, profile, people, shell, dataHome);
        ASSERT_TRUE(shelltest::storeOpened(sharing));

        // A shared file opened in the window, its presence in the store.
        const CloudProjectRef ref = CloudProjectRef::newOwned("Plans ✏️ n\u0303");
        const std::vector<std::uint8_t> bytes = DocumentFile::containerData(Document{});
        (void)sharing.sharing().createProject(ref, bytes);
        const fs::path file = root / (c.postgres ? "Plans on the server.pelt" : "Plans.pelt");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        sharing.projects().remember(ref, file);
        EditorWindowController* tab = shell.open(file);
        ASSERT_NE(tab, nullptr);
        sharing.connectOpenTabs();
        cloud::Backend& store = sharing.sharing().backend();
        ASSERT_TRUE(QTest::qWaitFor([&] { return recordsOf(store, ref, "Presence") > 0; }, 30000))
            << "the file never connected";
        EXPECT_FALSE(saysWaiting(*tab)) << "the window said the changes wait before anything held the store";

        // Standard error says once that the store is busy and its calls are tried again, not a failure
        // per call.
        StandardError said(root / (std::string(c.postgres ? "postgres" : "sqlite") + "-stderr.txt"));
        {
            std::unique_ptr<SqliteHold> sqliteHold;
            std::unique_ptr<PostgresHold> postgresHold;
            if (c.postgres) {
                postgresHold = std::make_unique<PostgresHold>(conninfo, CloudSharing::zoneID(ref));
                ASSERT_TRUE(postgresHold->held()) << postgresHold->error();
            } else {
                sqliteHold = std::make_unique<SqliteHold>(embedded);
                ASSERT_TRUE(sqliteHold->held());
            }
            Editor& editor = tab->editor();
            editor.perform("Add", [&](Document& d) {
                d.create(NodeKind::rectangle, "Made while held 🧱 e\u0301", editor.currentPage());
            });
            EXPECT_TRUE(QTest::qWaitFor([&] { return saysWaiting(*tab); }, 120000))
                << "the window never said that the changes wait for the store";
        } // the hold ends
        EXPECT_TRUE(QTest::qWaitFor([&] { return !saysWaiting(*tab); }, 120000))
            << "the window still says the changes wait after the store took them";
        EXPECT_GE(recordsOf(store, ref, "Batch"), 1) << "the change never reached the store";
        EXPECT_EQ(said.lines(busyNote), 1) << said.text();
        EXPECT_EQ(said.lines(failedNote), 0) << said.text();
        // The next row's store does not hold this file's project.
        shell.host().closeTab();
    }
}

} // namespace pelto::waitingstoreshelltest
