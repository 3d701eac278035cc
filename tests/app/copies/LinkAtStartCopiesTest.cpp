// The real program started with a share link on a fresh home joins the shared file every time: the
// link's look-up comes while the program is still opening its sharing store, and it waits for that
// opening rather than being told the service cannot be reached. Ten fresh homes in a row on the
// embedded store, on PostgreSQL, and on the embedded store while another process holds its write lock
// until the program answers.
//
// Needs Xvfb, xdotool and xprop (and a PostgreSQL server to start for its row); skipped with the reason
// otherwise.

#include "SharedFileCopies.h"

#include "cloud/CloudProject.h"
#include "cloud/CloudSharing.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"

#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace pelto::linkatstartcopiestest {

namespace fs = std::filesystem;
using namespace storecopies;
using namespace sharedfilecopies;

constexpr const char* holdVariable = "PELTO_TEST_HOLD_STORE";

/// In the child that holds the store (this test program started again with `holdVariable` naming the
/// store): takes the store's write lock, says "held", and keeps it until its input ends. Runs before
/// the tests' main, which the child never reaches.
const bool heldAsChild = [] {
    const char* store = std::getenv(holdVariable);
    if (!store || !*store)
        return false;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(store, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        std::_Exit(1);
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::_Exit(0);
}();

/// Another process holding the embedded store's write lock until `release`.
class StoreHolder {
public:
    explicit StoreHolder(const fs::path& store) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(holdVariable), QString::fromStdString(store.string()));
        child_.setProcessEnvironment(env);
        child_.start(QCoreApplication::applicationFilePath(), {});
    }
    ~StoreHolder() { release(); }
    /// True once the child holds the lock.
    bool held() {
        return spinUntil([&] {
                   said_ += child_.readAllStandardOutput().toStdString();
                   return said_.find("held\n") != std::string::npos || child_.state() == QProcess::NotRunning;
               }) &&
               said_.find("held\n") != std::string::npos;
    }
    /// Ends the child's input: it lets the lock go and ends. True when it ended well.
    bool release() {
        if (child_.state() == QProcess::NotRunning)
            return child_.exitStatus() == QProcess::NormalExit && child_.exitCode() == 0;
        child_.closeWriteChannel();
        return spinUntil([&] { return child_.state() == QProcess::NotRunning; }) &&
               child_.exitStatus() == QProcess::NormalExit && child_.exitCode() == 0;
    }

private:
    QProcess child_;
    std::string said_;
};

TEST(LinkAtStartCopies, TheProgramStartedWithAShareLinkJoinsEveryTime) {
    if (const std::string why = whyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_FALSE(heldAsChild);
    VirtualDisplay display;
    ASSERT_TRUE(display.start());

    struct Case {
        const char* name;
        StoreKind kind;
        bool heldAtStart;
    };
    const Case cases[] = {
        {"the embedded store", StoreKind::embedded, false},
        {"a PostgreSQL server", StoreKind::postgres, false},
        {"the embedded store, its write lock held until the program answers", StoreKind::embedded, true},
    };
    constexpr int starts = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const fs::path root = folder.path().toStdString();
        const std::unique_ptr<Store> store = storeOf(c.kind, root);
        if (!store) {
            ADD_FAILURE() << "no PostgreSQL server started";
            continue;
        }
        // Alice shares an empty "Plans 🎨 café" that anyone with the link may see.
        const std::unique_ptr<CloudSharing> sharing = store->as("alice");
        const CloudProjectRef ref = CloudProjectRef::newOwned("Plans 🎨 cafe\u0301");
        cloud::Share share = sharing->createProject(ref, DocumentFile::containerData(Document{}));
        share.publicPermission = cloud::SharePermission::readOnly;
        const std::string link = sharing->backend().saveShare(share).url;
        ASSERT_FALSE(link.empty());

        const std::uint16_t port = twoFreePorts();
        ASSERT_NE(port, 0) << "no free port below the outgoing range";
        int joined = 0;
        for (int start = 0; start < starts; ++start) {
            SCOPED_TRACE("start " + std::to_string(start + 1));
            Copy newcomer(root / ("carol-" + std::to_string(start)), store->embeddedPath(), port,
                          display.name);
            store->choose(newcomer, "carol");
            std::unique_ptr<StoreHolder> holder;
            if (c.heldAtStart) {
                holder = std::make_unique<StoreHolder>(store->embeddedPath());
                ASSERT_TRUE(holder->held()) << "the other process never took the store's write lock";
            }
            ASSERT_TRUE(newcomer.start({QString::fromStdString(link)})) << newcomer.output();
            if (holder) {
                ASSERT_TRUE(holder->release());
            }
            // Joined: the tab shows the shared file's copy; a message instead is the link refused.
            fs::path file;
            bool told = false;
            ASSERT_TRUE(spinUntil([&] {
                file = documentFile(newcomer);
                told = dialogWindow(newcomer).has_value();
                return told || (!file.empty() && fs::exists(file));
            }));
            EXPECT_FALSE(told) << "the program answered the link with a message";
            if (!told) {
                // The copy names the project it joined.
                const auto entry = DocumentFile::entry(CloudProjectFile::joinedEntryName, bytesOf(file));
                ASSERT_TRUE(entry.has_value()) << file;
                EXPECT_NE(std::string(entry->begin(), entry->end()).find(ref.zoneName), std::string::npos);
                ++joined;
            }
            EXPECT_EQ(newcomer.stop(), 0) << newcomer.output();
        }
        EXPECT_EQ(joined, starts);
    }
}

} // namespace pelto::linkatstartcopiestest
