// Inviting by address and withdrawing e-mail invitations, on the embedded store and a fake
// invitation service on loopback.

#include "ShareFixture.h"

#include "FakeInviteService.h"

#include "cloud/EmailInvites.h"
#include "cloud/InviteService.h"
#include "cloud/InvitedAddresses.h"

#include <cstdlib>

namespace invitetest {

using namespace pelto;
using namespace pelto::sharetesting;

class Invite : public ShareFixture {
protected:
    void SetUp() override {
        ShareFixture::SetUp();
        ::setenv("PELTO_INVITE_SERVER", service.url().c_str(), 1);
        dave = open("dave");
        dave->setDisplayName({"Dave", "Dunn"});
        assignAddress("dave", "dave@example.org", "+491701234567");
        owner = side(alice, "alice");
        invites = std::make_unique<InviteService>(*owner->settings, folder.path() / "keys" / "owner-key");
        owner->invites = invites.get();
        owner->controller = makeController(*owner);
        e = freshEditor("Plans.pelt");
    }
    /// A new project of alice's (carol and bob in it) and an editor of its file connected to it.
    std::unique_ptr<Editor> freshEditor(const std::string& name) {
        ref = sharedProject();
        auto made = editor(1, name);
        owner->projects->remember(ref, file(name));
        owner->controller->connect(*made, ref, false);
        settle();
        return made;
    }
    void TearDown() override {
        ::unsetenv("PELTO_INVITE_SERVER");
        ShareFixture::TearDown();
    }
    std::vector<std::string> memberNames() const {
        std::vector<std::string> out;
        for (const auto& m : e->sharing().members())
            out.push_back(m.name);
        return out;
    }

    FakeInviteService service;
    std::shared_ptr<cloud::Backend> dave;
    std::unique_ptr<InviteService> invites;
    std::unique_ptr<Side> owner;
    CloudProjectRef ref;
    std::unique_ptr<Editor> e;
};

TEST_F(Invite, AnAddressThatAlreadyHasAccessIsNotInvitedAgain) {
    const auto members = e->sharing().members();
    std::string joinedName;
    for (const auto& m : members)
        if (!m.pending && !m.isMe)
            joinedName = m.name;
    ASSERT_FALSE(joinedName.empty());
    std::string other = joinedName;
    for (char& c : other)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    owner->controller->invite(*e, other, true, ShareAccess::invited);
    settle();
    EXPECT_EQ(e->sharing().notice(), other + " already has access.");
    EXPECT_TRUE(service.requests.empty());
    EXPECT_FALSE(e->sharing().busy());
}

TEST_F(Invite, AnEmailAddressWithoutAnAccountGetsAMailAndAPendingRow) {
    service.answers["/v1/invites"] = {200, R"({"id":"inv-7","link":"https://invites.example/i/tok"})"};
    owner->controller->invite(*e, "erin@example.org", false, ShareAccess::invited);
    EXPECT_TRUE(e->sharing().busy());
    EXPECT_TRUE(e->sharing().inviting());
    settle();
    EXPECT_FALSE(e->sharing().busy());
    EXPECT_FALSE(e->sharing().inviting());
    EXPECT_EQ(service.paths(), std::vector<std::string>{"/v1/invites"});
    const auto stored = EmailInvites(*owner->settings).entry("inv-7");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->second.email, "erin@example.org");
    EXPECT_EQ(stored->first, ref.zoneName);
    EXPECT_EQ(e->sharing().notice(), "Invitation sent to erin@example.org. If it lands in a spam folder, copy the "
                                     "invite link below and send it yourself.");
    EXPECT_EQ(e->sharing().noticeLink(), "https://invites.example/i/tok");
    EXPECT_EQ(e->sharing().noticeLinkFor(), "erin@example.org");
    EXPECT_EQ(memberNames().back(), "erin@example.org");
    EXPECT_TRUE(e->sharing().members().back().pending);
}

TEST_F(Invite, AnAddressWithAnAccountIsAddedToTheShare) {
    struct Case {
        const char* label;
        std::string address;
        int mailStatus;
        bool mailed;
        std::string noticeStart;
        bool linkCopied;
    };
    const std::vector<Case> cases = {
        {"e-mail, mail sent", "dave@example.org", 200, true, "Invitation sent to dave@example.org.", false},
        {"e-mail, mail failed", "dave@example.org", 503, true,
         "dave@example.org has access, but the email didn't go out (", true},
        {"telephone number", "+491701234567", 200, false,
         "+491701234567 has access. The link is copied: send it to them.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh project each time, so dave is not a member yet.
        e = freshEditor(std::string("Invite ") + c.label + ".pelt");
        service.requests.clear();
        service.answers["/v1/invites"] = {c.mailStatus, c.mailStatus == 200
                                                            ? std::string(R"({"id":"inv-d"})")
                                                            : std::string(R"({"error":"mail_busy","message":"Mail is busy."})")};
        owner->copied.clear();
        const std::size_t membersBefore = e->sharing().members().size();
        owner->controller->invite(*e, c.address, true, ShareAccess::invited);
        settle();
        EXPECT_EQ(service.requests.size(), c.mailed ? 1u : 0u);
        if (c.mailed) {
            EXPECT_NE(service.requests[0].body.find("shareURL"), std::string::npos);
        }
        ASSERT_TRUE(e->sharing().notice());
        EXPECT_EQ(e->sharing().notice()->rfind(c.noticeStart, 0), 0u) << *e->sharing().notice();
        EXPECT_EQ(!owner->copied.empty(), c.linkCopied);
        EXPECT_FALSE(EmailInvites(*owner->settings).entry("inv-d"));
        EXPECT_FALSE(InvitedAddresses(*owner->settings).addresses(ref.zoneName).empty());
        EXPECT_EQ(e->sharing().members().size(), membersBefore + 1);
        EXPECT_EQ(InvitedAddresses(*owner->settings).addresses(ref.zoneName).size(), 1u);
    }
}

TEST_F(Invite, ATelephoneNumberWithoutAnAccountInvitesNobody) {
    owner->controller->invite(*e, "+4900000000", true, ShareAccess::view);
    settle();
    EXPECT_TRUE(service.requests.empty());
    ASSERT_TRUE(e->sharing().problem());
    EXPECT_NE(e->sharing().problem()->find("Nobody was invited"), std::string::npos);
    EXPECT_FALSE(e->sharing().busy());
    EXPECT_FALSE(e->sharing().inviting());
    // The panel was closed: the person hears of it.
    EXPECT_EQ(owner->toasts, std::vector<std::string>{"+4900000000 was not invited"});
    EXPECT_TRUE(e->sharing().problemUnseen);
}

// An owner whose account has looked up as many people as the store lets it for now is told so, and
// to wait, rather than that nobody has the number or the address; nobody is invited.
TEST_F(Invite, PastTheLookUpBoundTheOwnerIsToldToWaitAndNobodyIsInvited) {
    for (int i = 0; i < 10'000; ++i)
        try {
            (void)alice->lookUp({{std::nullopt, "+1999" + std::to_string(1'000'000 + i), std::nullopt}});
        } catch (const cloud::CloudError&) {
            break;
        }
    for (const std::string address : {"+491701234567", "dave@example.org"}) {
        SCOPED_TRACE(address);
        owner->controller->invite(*e, address, true, ShareAccess::view);
        settle();
        EXPECT_TRUE(service.requests.empty());
        ASSERT_TRUE(e->sharing().problem());
        EXPECT_EQ(*e->sharing().problem(),
                  "You have looked up many people in a short time. Wait a minute, then try again.");
        EXPECT_FALSE(e->sharing().busy());
        EXPECT_FALSE(e->sharing().inviting());
    }
    EXPECT_EQ(owner->toasts, (std::vector<std::string>{"+491701234567 was not invited",
                                                       "dave@example.org was not invited"}));
}

TEST_F(Invite, WithdrawingAnInvitationTheServiceForgotRemovesItLocally) {
    struct Case {
        const char* label;
        int status;
        std::string answer;
        bool removed;
        bool problem;
    };
    const std::vector<Case> cases = {
        {"withdrawn", 200, R"({"state":"cancelled"})", true, false},
        {"unknown at the service", 404, R"({"error":"unknown","message":"No such invitation."})", true, false},
        {"service busy", 503, R"({"error":"internal","message":"Try later."})", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EmailInvites(*owner->settings).add({"inv-w", "finn@example.org", false, now, std::nullopt}, ref.zoneName);
        service.answers["/v1/cancel"] = {c.status, c.answer};
        ShareRequest request;
        request.action = "remove";
        request.member = "email:inv-w";
        owner->controller->dispatch(e.get(), request);
        settle();
        EXPECT_EQ(!EmailInvites(*owner->settings).entry("inv-w"), c.removed);
        EXPECT_EQ(e->sharing().problem().has_value(), c.problem);
        EXPECT_FALSE(e->sharing().busy());
        EmailInvites(*owner->settings).remove("inv-w");
    }
}

} // namespace invitetest
