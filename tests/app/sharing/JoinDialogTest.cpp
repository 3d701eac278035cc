// Following an invitation link: what the dialog says for each answer of the invitation service, the
// pending joins, polling, and opening the file once access is ready.

#include "ShareFixture.h"

#include "FakeInviteService.h"

#include "app/sharing/InvitationCenter.h"
#include "app/sharing/JoinDialog.h"
#include "cloud/EmailInvites.h"
#include "cloud/ForwardingStore.h"
#include "cloud/InviteService.h"
#include "cloud/SharePeople.h"
#include "ui/controls/AppDialog.h"
#include "ui/controls/InspectorSection.h"

#include <QLabel>
#include <QTest>

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace joindialogtest {

using namespace pelto;
using namespace pelto::sharetesting;

std::string status(const std::string& state, std::optional<std::string> shareURL = std::nullopt,
                   std::optional<std::string> message = std::nullopt) {
    nlohmann::json j{{"state", state}, {"file", "Plans"}, {"inviter", "Alice"}};
    if (shareURL)
        j["shareURL"] = *shareURL;
    if (message)
        j["message"] = *message;
    return j.dump();
}

class JoinDialogFixture : public ShareFixture {
protected:
    void SetUp() override {
        ShareFixture::SetUp();
        ::setenv("PELTO_INVITE_SERVER", service.url().c_str(), 1);
        member = side(carol, "carol");
        invites = std::make_unique<InviteService>(*member->settings, folder.path() / "keys" / "carol-key");
    }
    void TearDown() override {
        ::unsetenv("PELTO_INVITE_SERVER");
        ShareFixture::TearDown();
    }
    std::unique_ptr<JoinFlow> flow() {
        auto f = std::make_unique<JoinFlow>(
            token, JoinFlow::Services{*member->sharing, *invites, *member->settings, *member->controller});
        f->timers = false;
        return f;
    }
    std::vector<std::string> pending() const { return PendingJoins(*member->settings).tokens(); }

    const std::string token = "tok-0123456789abcdef";
    FakeInviteService service;
    std::unique_ptr<Side> member;
    std::unique_ptr<InviteService> invites;
};

TEST_F(JoinDialogFixture, EachAnswerSaysWhatItMeans) {
    struct Case {
        const char* label;
        std::string answer;
        std::string title;
        std::string message;
        bool pending;
        bool waiting;
    };
    const std::vector<Case> cases = {
        {"waiting for the owner", status("waiting"), "Joining \u201cPlans\u201d",
         "Waiting for Alice's Pelto to let you in. This happens on its own while their Pelto is open. You "
         "can "
         "close this: the file opens when it's ready.",
         true, true},
        {"declined with a message", status("declined", std::nullopt, "No room."),
         "Couldn't join \u201cPlans\u201d", "No room.", false, false},
        {"declined without one", status("declined"), "Couldn't join \u201cPlans\u201d",
         "Alice's Pelto could not give you access. Ask for a new invitation.", false, false},
        {"expired", status("expired"), "This invitation has expired",
         "Invitation links work for 14 days. Ask Alice to invite you again.", false, false},
        {"anything else", status("gone"), "This invitation was withdrawn",
         "Alice withdrew the invitation to \u201cPlans\u201d.", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PendingJoins(*member->settings).add(token);
        service.answers["/v1/redeem"] = {200, c.answer};
        auto f = flow();
        f->run();
        settle();
        EXPECT_EQ(f->title(), c.title);
        EXPECT_EQ(f->message(), c.message);
        EXPECT_EQ(!pending().empty(), c.pending);
        EXPECT_EQ(f->waiting(), c.waiting);
        EXPECT_EQ(f->isPolling(), c.pending);
        PendingJoins(*member->settings).remove(token);
    }
}

TEST_F(JoinDialogFixture, AWaitingInvitationOpensOnceTheOwnerLetsThePersonIn) {
    (void)sharedProject();
    service.answers["/v1/redeem"] = {200, status("waiting")};
    auto f = flow();
    f->run();
    settle();
    ASSERT_TRUE(f->isPolling());
    service.answers["/v1/status"] = {200, status("invited")};
    f->ask();
    settle();
    EXPECT_TRUE(f->isPolling());
    EXPECT_TRUE(member->opened.empty());
    service.answers["/v1/status"] = {200, status("ready", shareURL)};
    f->ask();
    settle();
    ASSERT_EQ(member->opened.size(), 1u);
    EXPECT_TRUE(f->isClosed());
    EXPECT_TRUE(pending().empty());
}

TEST_F(JoinDialogFixture, AReadyAnswerOpensOnlyALinkOfTheSharingService) {
    (void)sharedProject();
    const std::string elsewhere = "https://evil.example.org" + shareURL.substr(shareURL.find("/share/"));
    for (const std::optional<std::string>& link : {std::optional<std::string>(), std::optional(elsewhere)}) {
        SCOPED_TRACE(link.value_or("no link"));
        service.answers["/v1/redeem"] = {200, status("ready", link)};
        auto f = flow();
        f->run();
        settle();
        EXPECT_EQ(f->title(), "Opening \u201cPlans\u201d\u2026");
        EXPECT_FALSE(f->isClosed());
        EXPECT_TRUE(member->opened.empty());
    }
}

TEST_F(JoinDialogFixture, ClosingEarlyKeepsTheTokenAndTheAnswerStillCounts) {
    service.answers["/v1/redeem"] = {200, status("waiting")};
    auto f = flow();
    f->run();
    f->close();
    settle();
    EXPECT_EQ(pending(), std::vector<std::string>{token});
    EXPECT_FALSE(f->isPolling());
}

TEST_F(JoinDialogFixture, AServiceProblemIsShownAndStopsTheDialog) {
    service.answers["/v1/redeem"] = {404,
                                     R"({"error":"unknown","message":"This invitation link is not known."})"};
    auto f = flow();
    f->run();
    settle();
    EXPECT_EQ(f->title(), "Couldn't open the invitation");
    EXPECT_EQ(f->message(), "This invitation link is not known.");
    EXPECT_FALSE(f->waiting());
}

TEST_F(JoinDialogFixture, OnlyWellFormedInvitationLinksHaveATokenAndOneDialogServesEach) {
    const std::vector<std::pair<std::string, bool>> links = {
        {"pelto://invite/" + token, true},
        {"PELTO://INVITE/" + token, true},
        {"pelto://invite/" + std::string(15, 'a'), false},
        {"pelto://invite/" + std::string(65, 'a'), false},
        {"pelto://invite/abc.defghijklmnopq", false},
        {"pelto://other/" + token, false},
    };
    for (const auto& [link, valid] : links) {
        SCOPED_TRACE(link);
        EXPECT_EQ(InviteService::token(link).has_value(), valid);
    }
    service.answers["/v1/redeem"] = {200, status("waiting")};
    JoinFlow::Services services{*member->sharing, *invites, *member->settings, *member->controller};
    JoinDialog* first = JoinDialog::show(token, services);
    settle();
    const std::size_t asked = service.requests.size();
    JoinDialog* again = JoinDialog::show(token, services);
    settle();
    EXPECT_EQ(first, again);
    EXPECT_EQ(service.requests.size(), asked);
    first->close();
    settle();
    EXPECT_FALSE(JoinDialog::open().contains(token));
}

// The window is the application's wait dialog over the window in front: a spinner and a cancel-style
// "Close" while the owner has still to let the person in, the default "Close" once the answer is final.
TEST_F(JoinDialogFixture, TheWindowSpinsWhileWaitingAndSitsOverTheWindowInFront) {
    QWidget front;
    front.setGeometry(100, 100, 900, 700);
    front.show();
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&front));
    service.answers["/v1/redeem"] = {200, status("waiting")};
    JoinFlow::Services services{*member->sharing, *invites, *member->settings, *member->controller};
    JoinDialog* dialog = JoinDialog::show(token, services);
    ASSERT_NE(dialog->panel(), nullptr);
    WaitDialog& panel = *dialog->panel();
    EXPECT_TRUE(panel.showsSpinner()) << "checking the invitation";
    settle();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.parentWidget(), &front);
    EXPECT_LE(std::abs(panel.geometry().center().x() - front.geometry().center().x()), 1);
    EXPECT_TRUE(panel.showsSpinner()) << "waiting for the owner";
    EXPECT_EQ(panel.button().title(), "Close");
    EXPECT_TRUE(panel.messageLabel().text().startsWith("Waiting for Alice's Pelto"));

    service.answers["/v1/status"] = {200, status("expired")};
    dialog->flow().ask();
    settle();
    EXPECT_FALSE(panel.showsSpinner());
    EXPECT_EQ(panel.messageLabel().text(),
              "Invitation links work for 14 days. Ask Alice to invite you again.");
    EXPECT_TRUE(panel.button().isVisible());

    const QPointer<JoinDialog> alive(dialog);
    const QPointer<JoinFlow> flowAlive(&dialog->flow());
    QTest::mouseClick(&panel.button(), Qt::LeftButton);
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(flowAlive.isNull()) << "a closed dialog's flow with nothing left to do goes too";
    EXPECT_FALSE(JoinDialog::open().contains(token));
}

/// A store whose own user cannot be read (the store is unreachable).
class NoUserStore final : public cloudtesting::ForwardingStore {
public:
    using ForwardingStore::ForwardingStore;
    std::string currentUserRecordName() override {
        throw cloud::CloudError(cloud::CloudErrorCode::networkFailure, "connect() failed: errno 111");
    }
};

// Reading the own user fails before any redeem: the dialog says what that means for a person, never
// the store's raw error, and no request goes to the invitation service.
TEST_F(JoinDialogFixture, AnUnreadableOwnUserIsToldInWordsAndNothingIsRedeemed) {
    auto unreachable = side(std::make_shared<NoUserStore>(carol), "carol-offline");
    JoinFlow f(token, JoinFlow::Services{*unreachable->sharing, *invites, *unreachable->settings,
                                         *unreachable->controller});
    f.timers = false;
    f.run();
    settle();
    EXPECT_EQ(f.title(), "Couldn't open the invitation");
    const cloud::CloudError offline(cloud::CloudErrorCode::networkFailure, "connect() failed: errno 111");
    EXPECT_EQ(f.message(), SharePeople::problem(std::make_exception_ptr(offline)));
    EXPECT_EQ(f.message().find("errno"), std::string::npos) << f.message();
    EXPECT_FALSE(f.waiting());
    EXPECT_TRUE(service.requests.empty());
}

// The background join leaves a pending token alone while its dialog is open: the dialog asks for
// itself, and two joins would open the file twice.
TEST_F(JoinDialogFixture, TheBackgroundJoinSkipsATokenWhoseDialogIsOpen) {
    (void)sharedProject();
    service.answers["/v1/redeem"] = {200, status("waiting")};
    JoinFlow::Services services{*member->sharing, *invites, *member->settings, *member->controller};
    JoinDialog* dialog = JoinDialog::show(token, services);
    dialog->flow().timers = false;
    settle();
    ASSERT_EQ(pending(), std::vector<std::string>{token});
    service.answers["/v1/status"] = {200, status("ready", shareURL)};
    InvitationCenter center(InvitationCenter::Services{*member->sharing,
                                                       *invites,
                                                       *member->settings,
                                                       *member->projects,
                                                       *member->controller,
                                                       [this] { return now; },
                                                       {},
                                                       false});
    const std::size_t asked = service.requests.size();
    center.check();
    settle();
    EXPECT_EQ(service.requests.size(), asked) << "no status asked for the open dialog's token";
    EXPECT_TRUE(member->opened.empty());

    dialog->flow().ask();
    settle();
    EXPECT_EQ(member->opened.size(), 1u) << "the dialog opened the file, once";
}

} // namespace joindialogtest
