// The owner's program admitting people who redeemed an e-mail invitation, and the invitee's
// background join, against a fake invitation service on loopback.

#include "ShareFixture.h"

#include "FakeInviteService.h"

#include "app/sharing/InvitationCenter.h"
#include "cloud/EmailInvites.h"
#include "cloud/InviteService.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace admissiontest {

using namespace pelto;
using namespace pelto::sharetesting;

class Admission : public ShareFixture {
protected:
    void SetUp() override {
        ShareFixture::SetUp();
        ::setenv("PELTO_INVITE_SERVER", service.url().c_str(), 1);
        dave = open("dave");
        dave->setDisplayName({"Dave", "Dunn"});
        assignAddress("dave", "dave@example.org");
        owner = side(alice, "alice");
        ownerService = std::make_unique<InviteService>(*owner->settings, folder.path() / "keys" / "alice");
        ref = sharedProject();
        owner->projects->remember(ref, file("Plans.pelt"));
        e = editor(1, "Plans.pelt");
        owner->controller->connect(*e, ref, false);
        settle();
        center = std::make_unique<InvitationCenter>(
            InvitationCenter::Services{*owner->sharing, *ownerService, *owner->settings, *owner->projects,
                                       *owner->controller, [this] { return now; },
                                       [this] { return std::vector<Editor*>{e.get()}; }, false});
    }
    void TearDown() override {
        ::unsetenv("PELTO_INVITE_SERVER");
        ShareFixture::TearDown();
    }
    void redeemedBy(const std::string& user, const std::string& project, const std::string& role = "edit") {
        nlohmann::json list = nlohmann::json::array();
        list.push_back({{"id", "inv-1"}, {"email", "dave@example.org"}, {"role", role}, {"project", project},
                        {"user", user}});
        service.answers["/v1/pending"] = {200, nlohmann::json{{"invites", list}}.dump()};
        service.answers["/v1/done"] = {200, R"({"state":"done"})"};
        service.answers["/v1/cancel"] = {200, R"({"state":"cancelled"})"};
    }
    std::optional<std::string> cancelReason() const {
        for (const auto& r : service.requests)
            if (r.path == "/v1/cancel")
                return nlohmann::json::parse(r.body).value("reason", "");
        return std::nullopt;
    }

    FakeInviteService service;
    std::shared_ptr<cloud::Backend> dave;
    std::unique_ptr<Side> owner;
    std::unique_ptr<InviteService> ownerService;
    CloudProjectRef ref;
    std::unique_ptr<Editor> e;
    std::unique_ptr<InvitationCenter> center;
};

TEST_F(Admission, NothingIsAskedWithoutRecentInvitationsOrWaitingJoins) {
    center->check();
    settle();
    EXPECT_TRUE(service.requests.empty());
}

TEST_F(Admission, ARedeemedInvitationAddsThePersonAndIsDone) {
    EmailInvites(*owner->settings).add({"inv-1", "dave@example.org", false, now, std::nullopt}, ref.zoneName);
    redeemedBy(dave->currentUserRecordName(), ref.zoneName, "edit");
    const std::size_t before = e->sharing().members().size();
    center->check();
    settle();
    EXPECT_EQ(service.paths(), (std::vector<std::string>{"/v1/pending", "/v1/done"}));
    EXPECT_FALSE(EmailInvites(*owner->settings).entry("inv-1"));
    // The local record said view: it wins over the service's role.
    bool readOnly = false;
    const cloud::Share share = *alice->fetchShare(cloud::Scope::privateDatabase, CloudSharing::zoneID(ref));
    for (const auto& p : share.participants)
        readOnly = readOnly || (p.identity.userRecordName == dave->currentUserRecordName() &&
                                p.permission == cloud::SharePermission::readOnly);
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(e->sharing().members().size(), before + 1);
    EXPECT_FALSE(center->isChecking());
}

TEST_F(Admission, InvitationsThatCannotBeHonouredAreCancelledWithAReason) {
    struct Case {
        const char* label;
        std::string user;
        std::string project;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"unknown project", "", "project-gone", InvitationCenter::noLongerShared},
        {"opened by the owner", "alice", "", InvitationCenter::ownAccount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        service.requests.clear();
        EmailInvites(*owner->settings).add({"inv-1", "dave@example.org", true, now, std::nullopt}, ref.zoneName);
        redeemedBy(c.user == "alice" ? alice->currentUserRecordName() : dave->currentUserRecordName(),
                   c.project.empty() ? ref.zoneName : c.project);
        center->check();
        settle();
        EXPECT_EQ(cancelReason(), c.reason);
        EXPECT_FALSE(EmailInvites(*owner->settings).entry("inv-1"));
    }
}

TEST_F(Admission, ATemporaryServiceProblemLeavesTheInvitationForTheNextCheck) {
    EmailInvites(*owner->settings).add({"inv-1", "dave@example.org", true, now, std::nullopt}, ref.zoneName);
    redeemedBy(dave->currentUserRecordName(), ref.zoneName);
    service.answers["/v1/done"] = {503, R"({"error":"internal","message":"Try later."})"};
    center->check();
    settle();
    EXPECT_FALSE(cancelReason());
    EXPECT_TRUE(EmailInvites(*owner->settings).entry("inv-1"));
}

TEST_F(Admission, AWaitingTokenOpensItsFileWhenReady) {
    auto invitee = side(carol, "carol");
    InviteService carolService(*invitee->settings, folder.path() / "keys" / "carol");
    InvitationCenter carolCenter({*invitee->sharing, carolService, *invitee->settings, *invitee->projects,
                                  *invitee->controller, [this] { return now; }, [] { return std::vector<Editor*>{}; },
                                  false});
    PendingJoins(*invitee->settings).add("tok-waiting-000000");
    service.answers["/v1/status"] = {200, R"({"state":"waiting","file":"Plans","inviter":"Alice"})"};
    carolCenter.check();
    settle();
    EXPECT_EQ(PendingJoins(*invitee->settings).tokens().size(), 1u);
    EXPECT_TRUE(invitee->opened.empty());
    service.answers["/v1/status"] = {200, nlohmann::json{{"state", "ready"}, {"file", "Plans"}, {"inviter", "Alice"},
                                                         {"shareURL", shareURL}}.dump()};
    carolCenter.check();
    settle();
    EXPECT_TRUE(PendingJoins(*invitee->settings).tokens().empty());
    EXPECT_EQ(invitee->opened.size(), 1u);
}

} // namespace admissiontest
