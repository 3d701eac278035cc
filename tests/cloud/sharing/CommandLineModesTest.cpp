// The program's one-shot sharing modes, run as a child with a home of its own, on the SQLite store.

#include "SharingFixture.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <fstream>

namespace commandlinemodestest {

using namespace pelto;
using namespace pelto::cloudtesting;

class Modes : public ::testing::Test {
protected:
    struct Result {
        int status = -1;
        std::string out, err;
    };
    Result run(const QStringList& args, const QString& cloud = {}) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(folder.path().string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((folder.path() / "data").string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((folder.path() / "config").string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (cloud.isEmpty())
            env.remove("PELTO_CLOUD");
        else
            env.insert("PELTO_CLOUD", cloud);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(PELTO_EXECUTABLE, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), p.readAllStandardOutput().toStdString(),
                p.readAllStandardError().toStdString()};
    }
    TempFolder folder;
};

TEST_F(Modes, SchemaAccountAndReleasesFromTheCommandLine) {
    auto schema = run({"--cloud-schema"});
    EXPECT_EQ(schema.status, 0) << schema.err;
    EXPECT_EQ(schema.out,
              "Sharing store: every record type saved and removed again (Batch batch-0-0, Batch batch-1-0, "
              "Guest (public), Invite (public), Presence presence-0, Release (public), Snapshot snapshot, "
              "Subscriber skipped (add --subscriber-schema to set it up), "
              "Users.profileName/profilePhoto/profileVersion (public), cloudkit.share cloudkit.zoneshare)\n");

    auto who = run({"--whoami"});
    EXPECT_EQ(who.out.size(), 34u) << who.out; // "_" and 32 hex digits, kept by the profile
    EXPECT_EQ(run({"--whoami"}).out, who.out);
    EXPECT_NE(run({"--lookup", "me"}).out.find("Pelto: can be invited"), std::string::npos);

    EXPECT_EQ(run({"--latest-update"}).out, "No release published\n");
    const auto zip = folder.path() / "Pelto.zip";
    std::ofstream(zip) << "archive";
    auto unsigned_ =
        run({"--publish-update", QString::fromStdString(zip.string()), "--version", "2.0", "--build", "7"});
    EXPECT_EQ(unsigned_.status, 1) << "no release goes out without its signature";
    std::ofstream(zip.string() + ".sig") << "signature";
    auto notPublisher =
        run({"--publish-update", QString::fromStdString(zip.string()), "--version", "2.0", "--build", "7"});
    EXPECT_EQ(notPublisher.status, 1) << "only a publisher writes the release";
    {
        // The machine's user, who keeps the one-machine store, makes the profile's account a publisher.
        const std::string account = who.out.substr(0, who.out.size() - 1);
        cloud::SqliteBackend store(folder.path() / "data" / "pelto" / "cloud" / "cloud.db", account);
        store.grantPublisher(account);
    }
    auto published = run({"--publish-update", QString::fromStdString(zip.string()), "--version", "2.0",
                          "--build", "7", "--notes", "New"});
    EXPECT_EQ(published.status, 0) << published.err;
    EXPECT_EQ(run({"--latest-update"}).out, "Newest release: 2.0 (build 7) \u2013 New\n");

    auto off = run({"--cloud-schema"}, "off");
    EXPECT_EQ(off.status, 1);
}

// The status line says why sharing is not available: none chosen, or the chosen store's own reason,
// never "no sharing account" for an account whose store turns the program away.
TEST_F(Modes, SharingStatusSaysWhySharingIsNotAvailable) {
    const std::string cannotOpen =
        "Sharing: not available (the store chosen in Preferences \u203a Sharing Account\u2026 could not be opened: ";
    EXPECT_EQ(run({"--sharing-status"}).out, "Sharing: available\n");
    EXPECT_EQ(run({"--sharing-status"}, "off").out,
              "Sharing: not available (no sharing account set up in Preferences \u203a Sharing Account\u2026)\n");

    const std::string noServer =
        run({"--sharing-status"},
            QString::fromStdString("postgresql:host=" + (folder.path() / "no-server").string() + " dbname=pelto"))
            .out;
    EXPECT_EQ(noServer.rfind(cannotOpen, 0), 0u) << noServer;

    const auto store = folder.path() / "data" / "pelto" / "cloud" / "cloud.db";
    ASSERT_TRUE(std::filesystem::exists(store));
    std::filesystem::remove(store);
    std::ofstream(store, std::ios::binary) << std::string(8192, 'x');
    const std::string damaged = run({"--sharing-status"}).out;
    EXPECT_EQ(damaged.rfind(cannotOpen, 0), 0u) << damaged;
    EXPECT_NE(damaged.find("damaged"), std::string::npos) << damaged;
}

} // namespace commandlinemodestest
