// The e-mail sign-up: local changes held pending until the store has them, the record as the truth
// otherwise, account switches, and the retry schedule, on a fake store and clock; the store
// operations on a real store.

#include "SharingFixture.h"

#include "cloud/EmailSubscription.h"
#include "services/SettingsStore.h"

namespace emailsubscriptiontest {

using namespace pelto;
using namespace pelto::cloudtesting;
using Entry = EmailSubscription::Entry;

/// A store that answers as the test says and counts what it was asked.
struct FakeCloud {
    bool available = true, offered = true, signedIn = true;
    std::optional<std::string> user = "_u1";
    std::optional<Entry> record;
    bool fail = false;
    int fetches = 0, saves = 0, removes = 0;

    EmailSubscription::Cloud cloud() {
        EmailSubscription::Cloud c;
        c.available = [this] { return available; };
        c.offered = [this] { return offered; };
        c.signedIn = [this] { return signedIn; };
        c.userID = [this] { return user; };
        c.fetch = [this](const std::string&) {
            ++fetches;
            return fail ? EmailSubscription::FetchAnswer{true, {}}
                        : EmailSubscription::FetchAnswer{false, record};
        };
        c.save = [this](const std::string&, const Entry& e) {
            ++saves;
            if (fail)
                return false;
            record = e;
            return true;
        };
        c.remove = [this](const std::string&) {
            ++removes;
            if (fail)
                return false;
            record.reset();
            return true;
        };
        return c;
    }
};

class Subscription : public ::testing::Test {
protected:
    std::unique_ptr<EmailSubscription> make() {
        auto s = std::make_unique<EmailSubscription>(settings, fake.cloud());
        s->setExecutor([](std::function<void()> job) { job(); });
        s->setClock([this] { return now; });
        s->setScheduler([this](double seconds, std::function<void()> fn) {
            timers.push_back({seconds, fn});
        });
        return s;
    }
    /// Runs the one scheduled retry, if any, and answers its delay.
    std::optional<double> fireRetry() {
        settle();
        if (timers.empty())
            return std::nullopt;
        auto [delay, fn] = timers.front();
        timers.erase(timers.begin());
        fn();
        settle();
        return delay;
    }

    TempFolder folder;
    SettingsStore settings{(folder.path() / "settings.ini").string()};
    FakeCloud fake;
    double now = 1'700'000'000;
    std::vector<std::pair<double, std::function<void()>>> timers;
};

TEST_F(Subscription, SignUpsAreTrimmedCheckedAndNotRepeated) {
    auto s = make();
    s->subscribe("  ann@example.org \n");
    settle();
    ASSERT_TRUE(s->entry());
    EXPECT_EQ(s->entry()->email, "ann@example.org");
    EXPECT_FALSE(s->isPending());
    EXPECT_EQ(fake.saves, 1);
    now += 100;
    s->subscribe("ANN@example.org");
    settle();
    EXPECT_EQ(fake.saves, 1) << "the same address in other letters is the same sign-up";
    EXPECT_EQ(s->entry()->since, 1'700'000'000);
    s->subscribe("not an address");
    EXPECT_EQ(s->entry()->email, "ann@example.org");

    s->unsubscribe();
    settle();
    EXPECT_FALSE(s->entry());
    EXPECT_EQ(fake.removes, 1);
    s->unsubscribe();
    settle();
    EXPECT_EQ(fake.removes, 1) << "nothing to undo";
}

TEST_F(Subscription, APendingChangeSurvivesARestartAndGoesOutLater) {
    fake.record = Entry{"ann@example.org", 5};
    {
        auto s = make();
        s->sync();
        settle();
        ASSERT_TRUE(s->entry());
        fake.fail = true;
        s->unsubscribe();
        settle();
        EXPECT_FALSE(s->entry());
        EXPECT_TRUE(s->isPending());
    }
    fake.fail = false;
    auto again = make();
    EXPECT_FALSE(again->entry());
    EXPECT_TRUE(again->isPending());
    again->sync();
    settle();
    EXPECT_FALSE(again->isPending());
    EXPECT_FALSE(fake.record);
}

TEST_F(Subscription, WithNothingPendingTheRecordIsTheTruth) {
    auto s = make();
    fake.record = Entry{"elsewhere@example.org", 7};
    s->sync();
    settle();
    EXPECT_EQ(s->entry(), fake.record);
    fake.record.reset();
    s->sync();
    settle();
    EXPECT_FALSE(s->entry());
}

TEST_F(Subscription, UnofferedSignUpsWaitButSignOffsGoOut) {
    fake.offered = false;
    auto s = make();
    s->subscribe("ann@example.org");
    settle();
    EXPECT_TRUE(s->isPending());
    EXPECT_EQ(fake.saves, 0);
    fake.record = Entry{"old@example.org", 1};
    s->unsubscribe();
    settle();
    EXPECT_EQ(fake.removes, 1);
    EXPECT_FALSE(s->isPending());
}

TEST_F(Subscription, AnotherAccountDropsTheLastOnesState) {
    auto s = make();
    fake.fail = true;
    s->subscribe("ann@example.org");
    settle();
    ASSERT_TRUE(s->isPending());
    fake.fail = false;
    fake.user = "_u2";
    fake.record = Entry{"bea@example.org", 3};
    s->sync();
    settle();
    EXPECT_FALSE(s->isPending());
    EXPECT_EQ(s->entry()->email, "bea@example.org");
    EXPECT_EQ(fake.saves, 1) << "ann's sign-up never went out under bea's account";
}

TEST_F(Subscription, FailuresAreRetriedWithAGrowingDelay) {
    auto s = make();
    fake.fail = true;
    s->sync();
    settle();
    EXPECT_FALSE(fireRetry()) << "no retries before start";
    s->start();
    std::vector<double> delays;
    for (int i = 0; i < 7; ++i)
        delays.push_back(fireRetry().value_or(-1));
    EXPECT_EQ(delays, (std::vector<double>{15, 30, 60, 120, 240, 300, 300}));
    fake.fail = false;
    fireRetry();
    EXPECT_EQ(s->retryDelay(), 0);
    fake.fail = true;
    s->sync();
    EXPECT_EQ(fireRetry(), 15);

    fake.signedIn = false;
    timers.clear();
    s->sync();
    settle();
    EXPECT_FALSE(s->isAvailable());
    EXPECT_TRUE(timers.empty()) << "signed out is no failure to retry";
}

TEST_F(Subscription, ASyncDuringARoundGivesExactlyOneMoreRound) {
    auto s = make();
    int firstDone = 0, secondDone = 0;
    s->sync([&] { ++firstDone; });
    s->sync([&] { ++secondDone; });
    s->sync();
    settle();
    EXPECT_EQ(fake.fetches, 2);
    EXPECT_EQ(firstDone, 1);
    EXPECT_EQ(secondDone, 1);
}

TEST_F(Subscription, UnreadableStoredStateStartsEmpty) {
    settings.set("PeltoEmailSubscription",
                 SettingData{R"({"user": "_u1", "entry": {"email": "a@b.c", "since": 1}})"});
    auto s = make();
    EXPECT_FALSE(s->entry());
    EXPECT_FALSE(s->isPending());
}

class SubscriberRecords : public SharingFixture {};

TEST_F(SubscriberRecords, SavedReadAndRemovedByTheirOwnerOnly) {
    CloudSharing mine(alice), other(bob);
    const std::string me = alice->currentUserRecordName();
    EXPECT_FALSE(EmailSubscription::fetch(mine, me).failed);
    EXPECT_FALSE(EmailSubscription::fetch(mine, me).entry);
    ASSERT_TRUE(EmailSubscription::save(mine, me, {"ann@example.org", 42}));
    EXPECT_EQ(EmailSubscription::fetch(mine, me).entry, (Entry{"ann@example.org", 42}));
    EXPECT_FALSE(EmailSubscription::fetch(other, me).entry) << "the address is its owner's to read";
    EXPECT_FALSE(EmailSubscription::save(other, me, {"eve@example.org", 1}));
    EXPECT_TRUE(EmailSubscription::remove(mine, me));
    EXPECT_TRUE(EmailSubscription::remove(mine, me)) << "already gone";

    cloud::Record r;
    r.recordType = "Subscriber";
    r.creationDate = cloud::Date{9};
    r.fields["email"] = std::string("x@y.z");
    EXPECT_EQ(EmailSubscription::entryFrom(r)->since, 9);
    r.fields["email"] = std::string("");
    EXPECT_FALSE(EmailSubscription::entryFrom(r));
}

} // namespace emailsubscriptiontest
