// The account side of the onboarding sheets with fake cloud services and the fake clock: which
// answer is applied, when the account is asked again, where the storage step starts, and the e-mail
// form mirroring the subscription without overwriting what the person typed.

#include "app/shell/OnboardingAccount.h"
#include "app/shell/OnboardingHost.h"
#include "editor/EditorClock.h"
#include "services/SettingsStore.h"
#include "services/UserProfile.h"
#include "ui/controls/Cards.h"
#include "ui/home/HomeStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace pelto::onboardingaccounttest {
namespace {

using Status = OnboardingAccount::Status;
using ICloud = OnboardingModel::ICloud;
using Mode = OnboardingModel::Mode;
using Location = FileStorage::Location;

/// Cloud services in memory: status questions wait until the test answers them.
struct FakeAccountCloud {
    std::vector<std::function<void(Status)>> questions;
    bool offered = true;
    bool signedIn = true;
    bool active = true;
    OnboardingModel::Subscription entry;
    std::vector<std::string> calls;

    OnboardingAccount::Services services() {
        OnboardingAccount::Services s;
        s.status = [this](std::function<void(Status)> answer) { questions.push_back(std::move(answer)); };
        s.emailOffered = [this] { return offered; };
        s.signedIn = [this] { return signedIn; };
        s.subscription = [this] { return entry; };
        s.subscribe = [this](const std::string& a) { calls.push_back("subscribe " + a); };
        s.unsubscribe = [this] { calls.push_back("unsubscribe"); };
        s.syncEmail = [this](const std::function<void()>& done) {
            calls.push_back("sync email");
            if (done)
                done();
        };
        s.openSettings = [this] { calls.push_back("open settings"); };
        s.active = [this] { return active; };
        return s;
    }
};

class OnboardingAccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = std::make_unique<SettingsStore>(dir.filePath("settings.ini").toStdString());
        profile = std::make_unique<UserProfile>(*settings, std::nullopt);
        account = std::make_unique<OnboardingAccount>(*settings, clock);
        account->setServices(cloud.services());
    }
    OnboardingModel& show(Mode mode) {
        account->detach();
        model = std::make_unique<OnboardingModel>(mode, *profile);
        account->attach(*model);
        return *model;
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    FakeAccountCloud cloud;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<UserProfile> profile;
    std::unique_ptr<OnboardingAccount> account;
    std::unique_ptr<OnboardingModel> model;
};

TEST_F(OnboardingAccountTest, EachStatusAsTheSheetShowsItAndWhetherSignUpIsOffered) {
    struct Case {
        Status status;
        ICloud state;
        bool emailAvailable;
    };
    for (const Case& c : std::vector<Case>{{Status::available, ICloud::signedIn, true},
                                           {Status::noAccount, ICloud::signedOut, false},
                                           {Status::notReady, ICloud::notReady, false},
                                           {Status::restricted, ICloud::restricted, false},
                                           {Status::notSetUp, ICloud::notSetUp, false},
                                           {Status::unknown, ICloud::unreachable, false}}) {
        SCOPED_TRACE(int(c.status));
        cloud.questions.clear();
        OnboardingModel& m = show(Mode::firstStart);
        EXPECT_EQ(m.icloud(), ICloud::checking) << "until the answer comes";
        ASSERT_EQ(cloud.questions.size(), 1u);
        cloud.questions.front()(c.status);
        EXPECT_EQ(m.icloud(), c.state);
        EXPECT_EQ(m.emailAvailable(), c.emailAvailable);
    }
    cloud.offered = false;
    cloud.questions.clear();
    OnboardingModel& m = show(Mode::email);
    cloud.questions.front()(Status::available);
    EXPECT_FALSE(m.emailAvailable()) << "a build that does not offer sign-up never does";
}

TEST_F(OnboardingAccountTest, AnswersInReverseOrderLeaveTheLastQuestions) {
    OnboardingModel& m = show(Mode::profile);
    account->refresh();
    account->refresh();
    ASSERT_EQ(cloud.questions.size(), 3u);
    cloud.questions[2](Status::noAccount);
    cloud.questions[1](Status::available);
    cloud.questions[0](Status::unknown);
    EXPECT_EQ(m.icloud(), ICloud::signedOut);
    // A sheet that closed takes no late answer.
    account->refresh();
    account->detach();
    cloud.questions.back()(Status::available);
    EXPECT_EQ(m.icloud(), ICloud::signedOut);
}

TEST_F(OnboardingAccountTest, AskedAgainEveryFiveSecondsOnlyWhileActiveAndNotUsable) {
    struct Case {
        const char* label;
        std::optional<Status> answer; // none: the first question is never answered (checking)
        bool active;
        std::size_t afterFifteenSeconds;
    };
    const std::vector<Case> cases{
        {"signed in", Status::available, true, 1},   {"not set up", Status::notSetUp, true, 1},
        {"signed out", Status::noAccount, true, 4},  {"not ready", Status::notReady, true, 4},
        {"restricted", Status::restricted, true, 4}, {"unreachable", Status::unknown, true, 4},
        {"still checking", std::nullopt, true, 4},   {"in the background", Status::noAccount, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        cloud.questions.clear();
        cloud.active = c.active;
        show(Mode::firstStart);
        for (int tick = 0; tick < 3; ++tick) {
            if (c.answer)
                cloud.questions.back()(*c.answer);
            clock->advance(4.9);
            const std::size_t before = cloud.questions.size();
            clock->advance(0.1);
            EXPECT_LE(cloud.questions.size(), before + 1) << "one question a tick";
        }
        EXPECT_EQ(cloud.questions.size(), c.afterFifteenSeconds);
        account->detach();
        const std::size_t closed = cloud.questions.size();
        clock->advance(20);
        EXPECT_EQ(cloud.questions.size(), closed) << "no checking after the sheet closed";
    }
    cloud.active = true;
}

TEST_F(OnboardingAccountTest, WhereTheStorageStepStarts) {
    struct Case {
        const char* label;
        std::optional<Location> chosen;
        bool localHasItems, homeUsed, cloudAvailable;
        Location expected;
    };
    const std::vector<Case> cases{
        {"chosen before", Location::thisMac, false, false, true, Location::thisMac},
        {"chosen cloud", Location::iCloudDrive, true, true, false, Location::iCloudDrive},
        {"fresh with the cloud", std::nullopt, false, false, true, Location::iCloudDrive},
        {"fresh without the cloud", std::nullopt, false, false, false, Location::thisMac},
        {"Home used before", std::nullopt, false, true, true, Location::thisMac},
        {"files on this computer", std::nullopt, true, false, true, Location::thisMac},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnboardingHost::preselect(c.chosen, c.localHasItems, c.homeUsed, c.cloudAvailable),
                  c.expected)
            << c.label;

    struct Later {
        const char* label;
        bool was, is;
        std::optional<Location> chosen;
        bool onStorageStep, localHasItems;
        bool preselects;
    };
    const std::vector<Later> later{
        {"became available", false, true, std::nullopt, false, false, true},
        {"was available already", true, true, std::nullopt, false, false, false},
        {"still unavailable", false, false, std::nullopt, false, false, false},
        {"a place was chosen", false, true, Location::thisMac, false, false, false},
        {"the person looks at the step", false, true, std::nullopt, true, false, false},
        {"files on this computer", false, true, std::nullopt, false, true, false},
    };
    for (const Later& c : later)
        EXPECT_EQ(OnboardingHost::preselectCloudNow(c.was, c.is, c.chosen, c.onStorageStep, c.localHasItems),
                  c.preselects)
            << c.label;
}

TEST_F(OnboardingAccountTest, ATypedAddressIsNeverOverwritten) {
    cloud.entry = {"halvard@example.com", 1765800000.0, false};
    OnboardingModel& m = show(Mode::email);
    EXPECT_EQ(cloud.calls, std::vector<std::string>{"sync email"});
    EXPECT_EQ(m.email(), "halvard@example.com") << "an untouched form shows the sign-up";
    EXPECT_TRUE(m.emailConsent());
    // A change from elsewhere reaches an untouched form.
    cloud.entry = {"other@example.com", 1765900000.0, true};
    account->subscriptionChanged();
    EXPECT_EQ(m.email(), "other@example.com");
    EXPECT_TRUE(m.subscription().pending);
    // Once the person typed, only the sign-up line follows.
    m.setEmail("typed@example.org");
    cloud.entry = {"third@example.com", 1766000000.0, false};
    account->subscriptionChanged();
    EXPECT_EQ(m.email(), "typed@example.org");
    EXPECT_EQ(m.subscription().email, "third@example.com");
    EXPECT_EQ(m.subscription().since, 1766000000.0);
    EXPECT_FALSE(m.subscription().pending);
    // The same for the box: unticked by the person, it stays unticked when the sign-up goes away.
    m.setEmail("third@example.com");
    m.setEmailConsent(false);
    cloud.entry = {};
    account->subscriptionChanged();
    EXPECT_FALSE(m.emailConsent());
    EXPECT_EQ(m.email(), "third@example.com");
    EXPECT_FALSE(m.subscription().email);
}

TEST_F(OnboardingAccountTest, OnlyTheFirstStartAndEmailSheetsDealWithEmail) {
    struct Case {
        Mode mode;
        bool mirrors;
    };
    for (const Case& c : std::vector<Case>{
             {Mode::firstStart, true}, {Mode::email, true}, {Mode::profile, false}, {Mode::storage, false}}) {
        SCOPED_TRACE(int(c.mode));
        cloud.calls.clear();
        cloud.entry = {"halvard@example.com", 1765800000.0, false};
        OnboardingModel& m = show(c.mode);
        EXPECT_EQ(bool(m.onSubscribe), c.mirrors);
        EXPECT_EQ(bool(m.onUnsubscribe), c.mirrors);
        EXPECT_EQ(m.subscription().email.has_value(), c.mirrors);
        EXPECT_EQ(m.emailAvailable(), c.mirrors) << "offered with an account signed in";
        EXPECT_EQ(cloud.calls.size(), c.mirrors ? 1u : 0u) << "the subscription is synced for the sheet";
        m.openICloudSettings();
        EXPECT_EQ(cloud.calls.back(), "open settings");
    }
}

TEST_F(OnboardingAccountTest, TheEmailBannerComesOnceWhenItIsDue) {
    HomeStore home(*settings, dir.filePath("Drafts").toStdString(), clock,
                   [](std::function<void()> job) { job(); });
    int opened = 0;
    const auto offer = [&] { account->offerEmailUpdatesOnce(*profile, home, [&opened] { ++opened; }); };
    const auto answerAll = [&](Status status) {
        auto waiting = std::move(cloud.questions);
        cloud.questions.clear();
        for (auto& answer : waiting)
            answer(status);
    };
    offer();
    EXPECT_TRUE(cloud.questions.empty()) << "not before onboarding was done";
    profile->setOnboardingDone(true);
    offer();
    answerAll(Status::noAccount);
    EXPECT_EQ(home.notice(), nullptr) << "no banner without a usable account";
    EXPECT_FALSE(settings->contains(OnboardingAccount::emailNoticeDoneKey)) << "tried again next launch";
    // Signed up already, on another computer: settled without a banner.
    cloud.entry = {"halvard@example.com", 1765800000.0, false};
    offer();
    answerAll(Status::available);
    EXPECT_EQ(home.notice(), nullptr);
    EXPECT_EQ(settings->boolean(OnboardingAccount::emailNoticeDoneKey), true);
    offer();
    EXPECT_TRUE(cloud.questions.empty()) << "a settled offer asks nothing";
    // Due: the banner; "Sign Up…" settles it, takes it down and opens the sheet.
    settings->remove(OnboardingAccount::emailNoticeDoneKey);
    cloud.entry = {};
    offer();
    answerAll(Status::available);
    ASSERT_NE(home.notice(), nullptr);
    EXPECT_EQ(home.notice()->id, "email-updates");
    EXPECT_EQ(home.notice()->actionTitle, "Sign Up\u2026");
    home.notice()->onAction();
    EXPECT_EQ(home.notice(), nullptr);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(settings->boolean(OnboardingAccount::emailNoticeDoneKey), true);
    // A sign-up made elsewhere while the banner shows takes it down; another banner stays.
    settings->remove(OnboardingAccount::emailNoticeDoneKey);
    offer();
    answerAll(Status::available);
    ASSERT_NE(home.notice(), nullptr);
    cloud.entry = {"halvard@example.com", 1765800000.0, false};
    account->subscriptionChanged();
    EXPECT_EQ(home.notice(), nullptr);
    EXPECT_EQ(settings->boolean(OnboardingAccount::emailNoticeDoneKey), true);
    EXPECT_EQ(opened, 1);
}

TEST_F(OnboardingAccountTest, WithoutCloudServicesTheAccountIsNotSetUp) {
    OnboardingAccount bare(*settings, clock);
    OnboardingModel m(Mode::firstStart, *profile);
    bare.attach(m);
    EXPECT_EQ(m.icloud(), ICloud::notSetUp);
    EXPECT_FALSE(m.emailAvailable());
    EXPECT_EQ(m.steps().size(), 3u) << "no e-mail step";
    const std::uint64_t asked = bare.asked();
    clock->advance(30);
    EXPECT_EQ(bare.asked(), asked) << "nothing to wait for";
    bare.detach();
}

} // namespace
} // namespace pelto::onboardingaccounttest
