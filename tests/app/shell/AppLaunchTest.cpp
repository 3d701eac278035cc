#include "app/shell/AppLaunch.h"
#include "core/model/NodeID.h"
#include "services/SettingsStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace pelto {
namespace {

using Args = std::vector<std::string>;

TEST(AppLaunch, ATestRunNeedsOneOfTheNineSwitchesWhole) {
    const struct {
        Args args;
        bool testRun;
    } cases[] = {
        {{"pelto"}, false},
        {{"pelto", "--selftest", "/tmp/out"}, true},
        {{"pelto", "--prototype-snapshot"}, true},
        {{"pelto", "--lookup", "--dump-menus"}, true}, // even as the value of another switch
        {{"pelto", "--selftests"}, false},
        {{"pelto", "--Bench"}, false},
        {{"pelto", "--autosave-checks", "--time-open", "x", "--background", "--update-now",
          "--no-onboarding"},
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppLaunch::isTestRun(c.args), c.testRun) << ::testing::PrintToString(c.args);
}

TEST(AppLaunch, ASwitchValueIsTheArgumentAfterItsFirstOccurrence) {
    const struct {
        Args args;
        std::optional<std::string> value;
    } cases[] = {
        {{"pelto", "--lookup", "anna"}, "anna"},
        {{"pelto", "--lookup", "anna", "--lookup", "ben"}, "anna"},
        {{"pelto", "--lookup"}, std::nullopt},
        {{"pelto", "--lookup", "--lookup", "ben"}, "--lookup"},
        {{"pelto", "x", "--lookup"}, std::nullopt}, // the first one is last: a later one is not looked at
        {{"pelto"}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppLaunch::value(c.args, "--lookup"), c.value) << ::testing::PrintToString(c.args);
}

TEST(AppLaunch, DocumentArgumentsSkipSwitchesAndTheFoldersOfSnapshotSwitches) {
    const struct {
        Args args;
        Args files;
    } cases[] = {
        {{"pelto", "a.pelt", "b.pelt"}, {"a.pelt", "b.pelt"}},
        {{"pelto", "-", "--background", "a.pelt"}, {"a.pelt"}},
        {{"pelto", "--home-snapshot", "shots", "a.pelt"}, {"a.pelt"}},
        {{"pelto", "--selftest", "out", "--onboarding-snapshot", "pre", "b.pelt"}, {"b.pelt"}},
        {{"pelto", "--home-snapshot"}, {}},
        // Only the listed switches take a value; another switch's value reads as a file.
        {{"pelto", "--time-open", "a.pelt"}, {"a.pelt"}},
        {{"pelto"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppLaunch::documentArguments(c.args), c.files) << ::testing::PrintToString(c.args);
}

// A sharing service that answers, and records what was published.
struct FakeCloud {
    std::optional<AppLaunch::Release> published;
    std::string publishedZip;

    AppLaunch::CloudModes modes() {
        AppLaunch::CloudModes m;
        m.sharingAvailable = [] { return true; };
        m.createSchema = [] { return std::vector<std::string>{"Project", "Presence"}; };
        m.publish = [this](const std::string& zip, const AppLaunch::Release& release) {
            publishedZip = zip;
            published = release;
        };
        m.lookupReport = [](const std::string& v) { return "report for " + v; };
        m.whoami = [] { return std::string("_abc123"); };
        m.latest = [] { return std::optional<AppLaunch::Release>(AppLaunch::Release{"2.1", 41, "Faster"}); };
        return m;
    }
};

struct OneShotRun {
    std::optional<int> status;
    std::string out;
    std::string err;
};

OneShotRun run(const Args& args, const AppLaunch::CloudModes& cloud) {
    std::ostringstream out;
    std::ostringstream err;
    const std::optional<int> status = AppLaunch::runOneShot(args, cloud, out, err);
    return {status, out.str(), err.str()};
}

TEST(AppLaunch, OneShotModesPrintTheirResultAndStatus) {
    FakeCloud cloud;
    const std::string usage(AppLaunch::publishUsage);
    const struct {
        Args args;
        std::optional<int> status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"pelto"}, std::nullopt, "", ""},
        {{"pelto", "--sharing-status", "--cloud-schema"}, 0, "Sharing: available\n", ""},
        {{"pelto", "--cloud-schema"},
         0,
         "Sharing store: every record type saved and removed again (Project, Presence)\n",
         ""},
        {{"pelto", "--publish-update", "r.zip", "--version", "2.1", "--build", "-41"},
         0,
         "Published Pelto 2.1 (build -41) as the newest release\n",
         ""},
        {{"pelto", "--publish-update", "r.zip", "--version", "2.1"}, 2, "", usage},
        {{"pelto", "--publish-update", "--version", "2.1", "--build", "41", "r.zip"}, 2, "", usage},
        {{"pelto", "--publish-update", "r.zip", "--version", "2.1", "--build", "4a1"}, 2, "", usage},
        {{"pelto", "--publish-update", "r.zip", "--version", "2.1", "--build", "+-4"}, 2, "", usage},
        // As the last argument it is ignored, and so is a trailing lookup.
        {{"pelto", "--publish-update"}, std::nullopt, "", ""},
        {{"pelto", "--lookup"}, std::nullopt, "", ""},
        {{"pelto", "--lookup", "anna@example.com"}, 0, "report for anna@example.com\n", ""},
        {{"pelto", "--whoami"}, 0, "_abc123\n", ""},
        {{"pelto", "--latest-update"}, 0, "Newest release: 2.1 (build 41) \u2013 Faster\n", ""},
    };
    for (const auto& c : cases) {
        const OneShotRun r = run(c.args, cloud.modes());
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.args);
    }
    EXPECT_EQ(usage.size(), 90u);
}

TEST(AppLaunch, PublishWithoutNotesSendsEmptyNotes) {
    FakeCloud cloud;
    const OneShotRun r = run({"pelto", "--publish-update", "r.zip", "--notes"}, cloud.modes());
    EXPECT_EQ(r.status, 2);
    ASSERT_EQ(run({"pelto", "--build", "7", "--publish-update", "/x/r.zip", "--version", "3"}, cloud.modes())
                  .status,
              0);
    ASSERT_TRUE(cloud.published);
    EXPECT_EQ(cloud.publishedZip, "/x/r.zip");
    EXPECT_EQ(*cloud.published, (AppLaunch::Release{"3", 7, ""}));
}

TEST(AppLaunch, WithoutASharingServiceEveryModeFailsAsItsOwnFailure) {
    const AppLaunch::CloudModes none = AppLaunch::CloudModes::unavailable();
    const std::string reason = "No sharing service is set up on this machine.";
    const struct {
        Args args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"pelto", "--sharing-status"}, 0, "Sharing: not available (no sharing account set up in Preferences › Sharing Account…)\n", ""},
        {{"pelto", "--cloud-schema"}, 1, "Sharing store schema failed: " + reason + "\n", ""},
        {{"pelto", "--publish-update", "r.zip", "--version", "1", "--build", "1"},
         1,
         "",
         "Publishing the update failed: " + reason + "\n"},
        {{"pelto", "--whoami"}, 0, "No sharing account: " + reason + "\n", ""},
        {{"pelto", "--latest-update"}, 1, "Reading the newest release failed: " + reason + "\n", ""},
    };
    for (const auto& c : cases) {
        const OneShotRun r = run(c.args, none);
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.args);
    }
}

TEST(AppLaunch, TheStoredClientNumberIsKeptWhenValidAndReplacedOtherwise) {
    const std::uint32_t before = NodeID::defaultClient();
    constexpr std::uint32_t current = 4242;
    const struct {
        std::optional<SettingValue> stored;
        std::uint32_t client;
    } cases[] = {
        {std::nullopt, current},
        {SettingValue(std::int64_t{0x1FFFFF}), 0x1FFFFF},
        {SettingValue(std::int64_t{17}), 17},
        {SettingValue(std::int64_t{0}), current},
        {SettingValue(std::int64_t{0x200000}), current},
        {SettingValue(std::int64_t{0x100000001}), current}, // low bits of a valid number are no number
        {SettingValue(std::int64_t{-5}), current},
        {SettingValue(std::string("17")), current},
    };
    QTemporaryDir folder;
    for (const auto& c : cases) {
        SettingsStore settings((folder.path() + QStringLiteral("/settings.ini")).toStdString());
        settings.remove("PeltoClientID");
        if (c.stored)
            settings.set("PeltoClientID", *c.stored);
        NodeID::setDefaultClient(current);
        AppLaunch::settleClientNumber(settings);
        EXPECT_EQ(NodeID::defaultClient(), c.client) << ::testing::PrintToString(c.stored.has_value());
        // What is stored afterwards is the number in use, as a number.
        EXPECT_EQ(settings.value("PeltoClientID"), SettingValue(static_cast<std::int64_t>(c.client)));
    }
    NodeID::setDefaultClient(before);
}

} // namespace
} // namespace pelto
