// Two copies of the real program on one embedded sharing store, each a process with a home of its own,
// under a virtual X server, with one shared file open: Alice's, and Bob's, who joined by its link. Then
// another program uses the store and lets go of it: a third copy that joins by the link and is quit
// with Ctrl+Q, or a plain SQLite connection that reads and closes. The one that closes the store last
// takes its write-ahead log away unless the running copies hold their locks on it; so afterwards each
// running copy's next edit still reaches the store and a newcomer, no copy works on a store file that
// is gone, and the store's file checks out whole once everyone has ended. The copies' live links never
// meet (all are on loopback, which the link ignores): the store is the only road between them.
//
// Needs Xvfb and xdotool; skipped with the reason otherwise.

#include "StoreCopies.h"

#include "cloud/CloudProject.h"
#include "cloud/CloudSharing.h"
#include "cloud/store/SqliteBackend.h"

#include <sqlite3.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelto::storelogcopiestest {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace storecopies;

/// The store as Alice's account reads it from another program, opened only while this object lives.
class StoreReader {
public:
    StoreReader(const fs::path& store, const std::string& account, CloudProjectRef ref)
        : ref_(std::move(ref)) {
        cloud::StoreOptions options;
        options.assetCache = store.parent_path() / "assets";
        store_ = std::make_shared<cloud::SqliteBackend>(store, account, options);
    }
    /// Whether a batch of the file in the store names a layer `name`.
    [[nodiscard]] bool holds(const std::string& name) {
        return zoneHolds(*store_, ref_, name);
    }

private:
    CloudProjectRef ref_;
    std::shared_ptr<cloud::SqliteBackend> store_;
};

/// The store's files (cloud.db, its log and its shared memory) a process has open, as its descriptors
/// name them; a file removed from its folder ends in " (deleted)".
std::vector<std::string> openStoreFiles(qint64 pid) {
    std::vector<std::string> files;
    std::error_code error;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end; !error && it != end;
         it.increment(error)) {
        std::error_code unreadable;
        const std::string target = fs::read_symlink(it->path(), unreadable).string();
        if (!unreadable && target.find("cloud.db") != std::string::npos)
            files.push_back(target);
    }
    return files;
}

std::string sqliteAnswer(const fs::path& store, const char* statement) {
    sqlite3* db = nullptr;
    std::string answer;
    const bool open = sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (!open || sqlite3_exec(
                     db, statement,
                     [](void* out, int columns, char** values, char**) {
                         if (columns > 0 && values[0])
                             *static_cast<std::string*>(out) += values[0];
                         return 0;
                     },
                     &answer, nullptr) != SQLITE_OK)
        answer = std::string("SQLite: ") + sqlite3_errmsg(db);
    sqlite3_close(db);
    return answer;
}

TEST(StoreLogCopies, AnotherProgramLettingGoOfTheStoreLeavesTheRunningCopiesSharing) {
    if (const std::string why = whyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    VirtualDisplay display;
    ASSERT_TRUE(display.start());

    enum class Closer { thirdCopyQuits, plainConnection };
    struct Case {
        Closer closer;
        const char* name;
    };
    for (const Case& c : {Case{Closer::thirdCopyQuits, "a third copy joins and is quit with Ctrl+Q"},
                          Case{Closer::plainConnection, "a plain SQLite connection reads and closes"}}) {
        SCOPED_TRACE(c.name);
        const StoreFolder place;
        ASSERT_NE(place.port, 0) << "no two free ports below the outgoing range";
        const fs::path &root = place.root, &store = place.store;
        const std::string& alice = place.alice;
        const std::uint16_t port = place.port;
        Copy owner(root / "alice", store, port, display.name);
        Copy member(root / "bob", store, static_cast<std::uint16_t>(port + 1), display.name);

        // Alice's "Plans" is shared, and anyone with its link may edit it. This test's own connection
        // ends here: from now on only the programs under test and the closer hold the store.
        const fs::path plans = owner.work() / "Plans.pelt";
        std::string link;
        std::optional<CloudProjectRef> ref;
        {
            SharedFile shared(store, alice, owner, plans);
            std::optional<cloud::Share> share = shared.sharing().share(shared.ref());
            ASSERT_TRUE(share);
            share->publicPermission = cloud::SharePermission::readWrite;
            link = shared.sharing().backend().saveShare(*share).url;
            ref = shared.ref();
        }
        ASSERT_FALSE(link.empty());

        // Alice opens her file; Bob joins by the link. Each one's edit reaches the other's copy.
        ASSERT_TRUE(owner.start({QString::fromStdString(plans.string())})) << owner.output();
        ASSERT_TRUE(owner.answersWith("get_basic_info", Json::object(), "Plans"));
        ASSERT_TRUE(member.start({})) << member.output();
        ASSERT_EQ(member.launchAgain({QString::fromStdString(link)}), 0);
        ASSERT_TRUE(member.answersWith("get_basic_info", Json::object(), "Plans"));
        ASSERT_TRUE(owner.answersWith("create_nodes", rectangle("Alice before"), "\"isError\":false"));
        ASSERT_TRUE(member.answersWith("get_tree", {{"depth", 3}}, "Alice before"));
        ASSERT_TRUE(member.answersWith("create_nodes", rectangle("Bob before"), "\"isError\":false"));
        ASSERT_TRUE(owner.answersWith("get_tree", {{"depth", 3}}, "Bob before"));

        // Another program uses the store and lets go of it while both copies run.
        if (c.closer == Closer::thirdCopyQuits) {
            Copy third(root / "carol", store, twoFreePorts(), display.name);
            ASSERT_TRUE(third.start({})) << third.output();
            ASSERT_EQ(third.launchAgain({QString::fromStdString(link)}), 0);
            ASSERT_TRUE(third.answersWith("get_tree", {{"depth", 3}}, "Bob before"));
            ASSERT_TRUE(third.press("ctrl+q"));
            EXPECT_EQ(third.waitForEnd(), 0) << third.output();
        } else {
            const std::string count = sqliteAnswer(store, "SELECT count(*) FROM records");
            EXPECT_TRUE(!count.empty() && count.find_first_not_of("0123456789") == std::string::npos)
                << count;
        }

        // Each copy's next edit is made, and neither works on a store file that is gone.
        ASSERT_TRUE(owner.answersWith("create_nodes", rectangle("Alice after"), "\"isError\":false"));
        ASSERT_TRUE(member.answersWith("create_nodes", rectangle("Bob after"), "\"isError\":false"));
        for (Copy* copy : {&owner, &member}) {
            const std::vector<std::string> files = openStoreFiles(copy->processId());
            std::string listed;
            for (const std::string& file : files)
                listed += file + "\n";
            EXPECT_NE(listed.find("cloud.db-wal"), std::string::npos) << "the copy has no log open:\n"
                                                                      << listed;
            EXPECT_EQ(listed.find("(deleted)"), std::string::npos) << "the copy works on removed files:\n"
                                                                   << listed;
        }

        // Both edits reach the store and a newcomer.
        {
            StoreReader reader(store, alice, *ref);
            EXPECT_TRUE(spinUntil([&] { return reader.holds("Alice after") && reader.holds("Bob after"); }))
                << "Alice's: " << reader.holds("Alice after") << ", Bob's: " << reader.holds("Bob after");
        }
        Copy newcomer(root / "dave", store, twoFreePorts(), display.name);
        ASSERT_TRUE(newcomer.start({})) << newcomer.output();
        EXPECT_EQ(newcomer.launchAgain({QString::fromStdString(link)}), 0);
        EXPECT_TRUE(newcomer.answersWith("get_tree", {{"depth", 3}}, "Alice after"));
        EXPECT_TRUE(newcomer.answersWith("get_tree", {{"depth", 3}}, "Bob after"));

        // Everyone saves and quits, the last one to close the store folding its log into the file, which
        // is then whole.
        for (Copy* copy : {&newcomer, &member, &owner}) {
            EXPECT_TRUE(copy->press("ctrl+s"));
            EXPECT_TRUE(copy->press("ctrl+q"));
            EXPECT_EQ(copy->waitForEnd(), 0) << copy->output();
        }
        EXPECT_EQ(cloud::SqliteBackend(store, alice).integrityCheck(), "ok");
    }
}

} // namespace pelto::storelogcopiestest
