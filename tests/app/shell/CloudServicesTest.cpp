// The application's cloud services on fake stores: starting them hands the people directory its
// look-up and the signed-in user to the application's one profile, "Email Updates…" follows the
// subscription service, and the onboarding sheets read the account and the sign-up through them.

#include "app/shell/CloudServices.h"
#include "app/shell/OnboardingAccount.h"
#include "editor/EditorClock.h"
#include "services/ProfileDirectory.h"
#include "services/SettingsStore.h"
#include "services/UserProfile.h"
#include "ui/onboarding/OnboardingModel.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace pelto::cloudservicestest {
namespace {

using Entry = EmailSubscription::Entry;

void settleCloudServices() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::sendPostedEvents();
}

/// A store in memory that answers at once, on the caller's thread.
struct FakeStore {
    CloudAccount::Status status = CloudAccount::Status::available;
    bool offered = false;
    bool saves = true;
    std::optional<Entry> subscriber;
    std::vector<std::string> fetchedPeople;

    CloudServices::Backing backing() {
        CloudServices::Backing b;
        b.profile.available = [] { return true; };
        b.profile.account = [this] { return status; };
        b.profile.userID = [] { return std::optional<std::string>("_alice"); };
        b.profile.fetch = [this](const std::string& user) -> ProfileDirectory::Answer {
            fetchedPeople.push_back(user);
            return std::optional<ProfileDirectory::Entry>{};
        };
        b.profile.save = [](const std::string&, const std::optional<std::string>&,
                            const std::optional<std::string>&, std::int64_t) {
            return ProfileSync::SaveResult{ProfileSync::SaveKind::saved, std::nullopt};
        };
        b.email.available = [] { return true; };
        b.email.offered = [this] { return offered; };
        b.email.signedIn = [this] { return status == CloudAccount::Status::available; };
        b.email.userID = [] { return std::optional<std::string>("_alice"); };
        b.email.fetch = [this](const std::string&) { return EmailSubscription::FetchAnswer{false, subscriber}; };
        b.email.save = [this](const std::string&, const Entry& entry) {
            if (saves)
                subscriber = entry;
            return saves;
        };
        b.email.remove = [this](const std::string&) {
            subscriber.reset();
            return saves;
        };
        b.status = [this] { return status; };
        b.signedIn = [] { return true; };
        b.executor = [](std::function<void()> job) { job(); };
        return b;
    }
};

class CloudServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = std::make_unique<SettingsStore>(dir.filePath("settings.ini").toStdString());
        profile = std::make_unique<UserProfile>(*settings, std::nullopt);
    }
    CloudServices& make() {
        services = std::make_unique<CloudServices>(*profile, people, *settings, store.backing());
        return *services;
    }

    QTemporaryDir dir;
    FakeStore store;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<UserProfile> profile;
    ProfileDirectory people{std::nullopt};
    std::unique_ptr<CloudServices> services;
};

TEST_F(CloudServicesTest, StartingGivesTheDirectoryItsLookUpAndTheProfileTheSignedInUser) {
    CloudServices& cloud = make();
    EXPECT_FALSE(people.hasLoader()) << "nobody is fetched before profile sync starts";
    cloud.start();
    settleCloudServices();
    ASSERT_TRUE(people.hasLoader());
    people.want(std::string("_bob"), std::nullopt);
    settleCloudServices();
    EXPECT_NE(std::find(store.fetchedPeople.begin(), store.fetchedPeople.end(), "_bob"), store.fetchedPeople.end())
        << "other people are looked up through the store";

    cloud.profileSync().sync(true);
    settleCloudServices();
    EXPECT_EQ(cloud.ownUser(), "_alice");
    EXPECT_EQ(profile->user(), "_alice") << "the sharing code reads the own user from the one profile";
}

TEST_F(CloudServicesTest, EmailUpdatesAreShownWhenOfferedSignedUpOrPending) {
    struct Case {
        const char* name;
        bool offered;
        std::optional<Entry> onStore;
        bool saves;
        std::optional<std::string> subscribe;
        bool shown;
        std::optional<std::string> address;
    };
    const std::vector<Case> cases{
        {"nothing", false, std::nullopt, true, std::nullopt, false, std::nullopt},
        {"offered", true, std::nullopt, true, std::nullopt, true, std::nullopt},
        {"signed up elsewhere", false, Entry{"ada@example.org", 1.7e9}, true, std::nullopt, true,
         "ada@example.org"},
        {"sign-up waiting for the store", false, std::nullopt, false, "bo@example.org", true, "bo@example.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->remove("PeltoEmailSubscription");
        store = FakeStore{};
        store.offered = c.offered;
        store.subscriber = c.onStore;
        store.saves = c.saves;
        CloudServices& cloud = make();
        cloud.start();
        cloud.email().sync();
        settleCloudServices();
        if (c.subscribe) {
            cloud.email().subscribe(*c.subscribe);
            settleCloudServices();
        }
        EXPECT_EQ(cloud.showsEmailUpdates(), c.shown);
        EXPECT_EQ(cloud.subscribedAddress(), c.address);
        services.reset();
    }
}

TEST_F(CloudServicesTest, TheOnboardingSheetReadsTheAccountAndTheSignUpThroughTheServices) {
    struct Case {
        CloudAccount::Status status;
        OnboardingModel::ICloud shown;
        bool emailAvailable;
    };
    const std::vector<Case> cases{{CloudAccount::Status::available, OnboardingModel::ICloud::signedIn, true},
                                  {CloudAccount::Status::noAccount, OnboardingModel::ICloud::signedOut, false},
                                  {CloudAccount::Status::notSetUp, OnboardingModel::ICloud::notSetUp, false},
                                  {CloudAccount::Status::unknown, OnboardingModel::ICloud::unreachable, false}};
    for (const Case& c : cases) {
        store = FakeStore{};
        store.status = c.status;
        store.offered = true;
        CloudServices& cloud = make();
        OnboardingAccount account(*settings, std::make_shared<FakeClock>());
        int opened = 0;
        cloud.serve(account, [&opened] { ++opened; });
        cloud.start();
        OnboardingModel model(OnboardingModel::Mode::email, *profile);
        account.attach(model);
        settleCloudServices();
        EXPECT_EQ(model.icloud(), c.shown);
        EXPECT_EQ(model.emailAvailable(), c.emailAvailable);
        model.openICloudSettings();
        EXPECT_EQ(opened, 1) << "the sheet's account button opens the sharing account's settings";

        // A sign-up made through the service shows in the sheet.
        cloud.email().subscribe("ada@example.org");
        settleCloudServices();
        EXPECT_EQ(model.subscription().email, "ada@example.org");
        account.detach();
        services.reset();
    }
}

} // namespace
} // namespace pelto::cloudservicestest
