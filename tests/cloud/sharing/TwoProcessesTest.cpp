// Two copies of the program, each a process with a home of its own, on one SQLite store: a project
// made in one is joined in the other, batches and presence travel both ways, and a copy killed while
// it writes leaves a sound store holding every batch it reported saved.

#include "SharingFixture.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <set>

namespace twoprocessestest {

using namespace pelto;
using namespace pelto::cloudtesting;

class TwoProcesses : public ::testing::Test {
protected:
    QProcessEnvironment home(const std::string& name) {
        auto dir = folder.path() / ("home-" + name);
        std::filesystem::create_directories(dir);
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(dir.string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((dir / "data").string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir / "config").string()));
        return env;
    }

    /// Runs the peer program to its end; its output's first line.
    std::string run(const std::string& who, std::vector<std::string> args) {
        QProcess p;
        p.setProcessEnvironment(home(who));
        QStringList list;
        list << QString::fromStdString(args.at(0)) << QString::fromStdString(store.string())
             << QString::fromStdString(who);
        for (std::size_t i = 1; i < args.size(); ++i)
            list << QString::fromStdString(args[i]);
        p.start(PELTO_CLOUD_PEER, list);
        EXPECT_TRUE(p.waitForFinished(120000));
        const std::string out = p.readAllStandardOutput().trimmed().toStdString();
        EXPECT_EQ(p.exitCode(), 0) << args[0] << ": " << out << p.readAllStandardError().toStdString();
        return out;
    }

    TempFolder folder;
    std::filesystem::path store = folder.path() / "shared" / "cloud.db";
};

TEST_F(TwoProcesses, AProjectMadeInOneIsJoinedInTheOtherAndEditsTravelBothWays) {
    std::filesystem::create_directories(store.parent_path());
    const std::string made = run("alice", {"create", "Plans"});
    const std::string zone = made.substr(0, made.find(' '));
    const std::string link = made.substr(made.find(' ') + 1);
    const std::string joined = run("carol", {"join", link});
    EXPECT_EQ(joined, zone + " alice");

    EXPECT_EQ(run("alice", {"send", zone, "alice", "1", "5"}), "sent 5");
    EXPECT_EQ(run("carol", {"send", zone, "alice", "2", "5"}), "sent 5");
    EXPECT_EQ(run("alice", {"poll", zone, "alice", "10", "2"}), "batches 10 senders 2 people 2");
    EXPECT_EQ(run("carol", {"poll", zone, "alice", "10", "2"}), "batches 10 senders 2 people 2");
}

TEST_F(TwoProcesses, AKilledWriterLeavesASoundStoreWithEverySavedBatch) {
    std::filesystem::create_directories(store.parent_path());
    const std::string made = run("alice", {"create", "Plans"});
    const std::string zone = made.substr(0, made.find(' '));

    QProcess writer;
    writer.setProcessEnvironment(home("alice"));
    writer.start(PELTO_CLOUD_PEER, {"flood", QString::fromStdString(store.string()), "alice",
                                    QString::fromStdString(zone), "alice", "3"});
    std::uint64_t saved = 0;
    while (saved < 40 && writer.waitForReadyRead(60000)) {
        while (writer.canReadLine()) {
            const std::string line = writer.readLine().trimmed().toStdString();
            if (line.rfind("saved ", 0) == 0)
                saved = std::stoull(line.substr(6));
        }
    }
    ASSERT_GE(saved, 40u);
    writer.kill(); // SIGKILL, in the middle of whatever it writes
    writer.waitForFinished(60000);

    cloud::StoreOptions options;
    options.assetCache = folder.path() / "assets-check";
    cloud::SqliteBackend check(store, "alice", options);
    EXPECT_EQ(check.integrityCheck(), "ok");
    std::vector<cloud::RecordID> ids;
    for (std::uint64_t i = 1; i <= saved; ++i)
        ids.push_back({"batch-" + std::to_string(i) + "-3", {zone, cloud::kCurrentUserDefaultName}});
    for (const auto& r : check.fetchRecords(cloud::Scope::privateDatabase, ids, std::nullopt))
        EXPECT_TRUE(r.ok()) << r.id.recordName;
}

} // namespace twoprocessestest
