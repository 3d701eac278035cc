// Profile sync against a fake store on a fake clock, and its record operations on a real store.

#include "SharingFixture.h"

#include "cloud/ProfileSync.h"
#include "services/SettingsStore.h"
#include "services/UserProfile.h"

namespace profilesynctest {

using namespace pelto;
using namespace pelto::cloudtesting;
using Entry = ProfileDirectory::Entry;

const std::string jpeg = std::string("\xFF\xD8", 2) + "photo";

struct FakeProfileCloud {
    bool available = true;
    CloudAccount::Status status = CloudAccount::Status::available;
    std::optional<std::string> user = "_u1";
    bool failFetch = false;
    std::optional<Entry> record;
    int fetches = 0, saves = 0;

    ProfileSync::Cloud cloud() {
        ProfileSync::Cloud c;
        c.available = [this] { return available; };
        c.account = [this] { return status; };
        c.userID = [this] { return user; };
        c.fetch = [this](const std::string&) -> ProfileDirectory::Answer {
            ++fetches;
            if (failFetch)
                return std::nullopt;
            return std::optional(record);
        };
        c.save = [this](const std::string&, const std::optional<std::string>& name,
                        const std::optional<std::string>& photo, std::int64_t version) {
            ++saves;
            if (record && record->version > version)
                return ProfileSync::SaveResult{ProfileSync::SaveKind::newer, record};
            record = Entry{name, photo, version, 0};
            return ProfileSync::SaveResult{ProfileSync::SaveKind::saved, std::nullopt};
        };
        return c;
    }
};

class Profiles : public ::testing::Test {
protected:
    std::unique_ptr<ProfileSync> make() {
        auto s = std::make_unique<ProfileSync>(profile, directory, settings, fake.cloud());
        s->setExecutor([](std::function<void()> job) { job(); });
        s->setClock([this] { return now; });
        s->setScheduler([this](double seconds, std::function<void()> fn) {
            timers.push_back({seconds, fn});
        });
        return s;
    }
    std::optional<double> fireTimer() {
        settle();
        if (timers.empty())
            return std::nullopt;
        auto [delay, fn] = timers.front();
        timers.erase(timers.begin());
        now += delay;
        fn();
        settle();
        return delay;
    }

    TempFolder folder;
    SettingsStore settings{(folder.path() / "settings.ini").string()};
    std::int64_t millis = 1'000'000;
    UserProfile profile{settings, std::nullopt, [this] { return millis += 1000; }};
    ProfileDirectory directory{std::nullopt};
    FakeProfileCloud fake;
    double now = 1'700'000'000;
    std::vector<std::pair<double, std::function<void()>>> timers;
};

TEST_F(Profiles, AFirstCheckTakesTheCloudProfileAndLocalEditsGoUp) {
    fake.record = Entry{"Ann", jpeg, 5, 0};
    auto sync = make();
    sync->start();
    settle();
    EXPECT_EQ(sync->ownUser(), "_u1");
    EXPECT_EQ(profile.customName(), "Ann");
    EXPECT_EQ(profile.version(), 5);
    EXPECT_EQ(sync->syncedVersion(), 5);

    profile.update("Ann B.", jpeg);
    EXPECT_EQ(fake.saves, 0) << "debounced";
    while (fireTimer()) {
    }
    EXPECT_EQ(fake.saves, 1);
    EXPECT_EQ(fake.record->name, "Ann B.");
    EXPECT_EQ(sync->syncedVersion(), profile.version());
}

TEST_F(Profiles, ChecksAreThrottledAndFoldedTogether) {
    auto sync = make();
    sync->start();
    settle();
    const int after = fake.fetches;
    bool answered = false;
    sync->sync(false, [&](bool) { answered = true; });
    EXPECT_TRUE(answered) << "an unforced check within 300 s asks nothing";
    EXPECT_EQ(fake.fetches, after);

    int results = 0;
    sync->sync(true, [&](bool) { ++results; });
    sync->sync(true, [&](bool) { ++results; });
    sync->sync(true, [&](bool) { ++results; });
    settle();
    EXPECT_EQ(fake.fetches, after + 2) << "two forced requests during a check give one more";
    EXPECT_EQ(results, 3);
}

TEST_F(Profiles, FailuresRetryWithAGrowingDelay) {
    fake.failFetch = true;
    auto sync = make();
    sync->start();
    std::vector<double> delays;
    for (int i = 0; i < 7; ++i)
        delays.push_back(fireTimer().value_or(-1));
    EXPECT_EQ(delays, (std::vector<double>{15, 30, 60, 120, 240, 300, 300}));
    fake.failFetch = false;
    fireTimer();
    EXPECT_EQ(sync->retryDelay(), 0);

    fake.status = CloudAccount::Status::noAccount;
    timers.clear();
    sync->sync(true);
    settle();
    EXPECT_TRUE(timers.empty()) << "no account is not retried";
}

TEST_F(Profiles, AnotherAccountOnThisComputerBringsItsOwnProfile) {
    fake.record = Entry{"Ann", jpeg, 5, 0};
    auto sync = make();
    sync->start();
    settle();
    fake.user = "_u2";
    fake.record.reset();
    sync->accountChanged();
    settle();
    EXPECT_EQ(sync->ownUser(), "_u2");
    EXPECT_EQ(profile.customName(), std::nullopt);
    EXPECT_EQ(profile.version(), 0);
    EXPECT_EQ(sync->syncedVersion(), std::nullopt);
    EXPECT_EQ(fake.saves, 0) << "nothing goes up until the user edits";
}

TEST_F(Profiles, AuthorsAndNoticedVersions) {
    auto sync = make();
    EXPECT_EQ(sync->user(std::string(cloud::kCurrentUserDefaultName)), std::nullopt);
    EXPECT_EQ(sync->user(std::nullopt), std::nullopt);
    EXPECT_EQ(sync->user(std::string("_x")), "_x");
    sync->start();
    settle();
    EXPECT_EQ(sync->user(std::string(cloud::kCurrentUserDefaultName)), "_u1");

    const int before = fake.fetches;
    sync->noticed(std::nullopt);
    sync->noticed(0);
    settle();
    EXPECT_EQ(fake.fetches, before);
    sync->noticed(9);
    settle();
    EXPECT_EQ(fake.fetches, before + 1);
}

class ProfileRecords : public SharingFixture {};

TEST_F(ProfileRecords, TheStoreKeepsTheNewerProfile) {
    CloudSharing mine(alice), other(bob);
    const std::string me = alice->currentUserRecordName();
    auto none = ProfileSync::fetch(mine, me);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_EQ(ProfileSync::save(mine, me, "Alice", jpeg, 3).kind, ProfileSync::SaveKind::saved);
    EXPECT_EQ(ProfileSync::save(mine, me, "Alice 2", std::nullopt, 3).kind, ProfileSync::SaveKind::saved);
    auto lower = ProfileSync::save(mine, me, "Old", std::nullopt, 2);
    EXPECT_EQ(lower.kind, ProfileSync::SaveKind::newer);
    EXPECT_EQ(lower.newer->name, "Alice 2");
    auto seen = ProfileSync::fetch(other, me);
    ASSERT_TRUE(seen && *seen);
    EXPECT_EQ((*seen)->name, "Alice 2");
    EXPECT_EQ((*seen)->photo, std::nullopt);
    EXPECT_EQ(ProfileSync::save(other, me, "Mallory", std::nullopt, 99).kind, ProfileSync::SaveKind::failed);

    cloud::Record r;
    r.fields = {{"profileName", std::string("  Ann  ")},
                {"profilePhoto", cloud::Bytes{std::string(40000, '\xFF')}},
                {"profileVersion", std::int64_t(1)}};
    auto entry = ProfileSync::entryFrom(r, 0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "Ann");
    EXPECT_FALSE(entry->photo);
    r.fields["profileVersion"] = std::int64_t(0);
    EXPECT_FALSE(ProfileSync::entryFrom(r, 0));
}

} // namespace profilesynctest
