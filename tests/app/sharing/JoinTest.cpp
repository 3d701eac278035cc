// Joining shared files by their share link: accepting, the stored edit right, the first local copy
// and what a link must look like to be taken.

#include "ShareFixture.h"

#include "app/sharing/PresenceSync.h"

#include <fstream>

namespace jointest {

using namespace pelto;
using namespace pelto::sharetesting;

class Join : public ShareFixture {};

TEST_F(Join, JoiningByLinkWritesTheCopyOnceAndKeepsTheRight) {
    struct Case {
        const char* label;
        std::string account;
        bool canEdit;
    };
    const std::vector<Case> cases = {{"read-write member", "carol", true}, {"read-only member", "bob", false}};
    const CloudProjectRef ref = sharedProject();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto member = side(c.account == "carol" ? carol : bob, c.account);
        member->typedLink = "  " + shareURL + "\n";
        member->controller->openSharedLink();
        settle();
        EXPECT_TRUE(member->alerts.empty());
        ASSERT_EQ(member->opened.size(), 1u);
        const std::filesystem::path copy = member->opened.at(0);
        EXPECT_EQ(copy.parent_path().filename(), "Shared");
        EXPECT_TRUE(std::filesystem::exists(copy));
        EXPECT_EQ(member->projects->ref(copy)->zoneName, ref.zoneName);
        EXPECT_EQ(member->settings->boolean(std::string(PresenceSync::canEditKey) + ref.zoneName), c.canEdit);

        // A second join opens the same file and leaves what is in it alone.
        { std::ofstream(copy, std::ios::app) << "local edits"; }
        const auto size = std::filesystem::file_size(copy);
        member->controller->openLink(shareURL);
        settle();
        ASSERT_EQ(member->opened.size(), 2u);
        EXPECT_EQ(member->opened.at(1), copy);
        EXPECT_EQ(std::filesystem::file_size(copy), size);
    }
}

TEST_F(Join, OnlyLinksOfTheSharingServiceAreTaken) {
    (void)sharedProject();
    auto member = side(carol, "carol");
    const std::string path = shareURL.substr(shareURL.find("/share/"));
    const std::vector<std::pair<std::string, bool>> links = {
        {shareURL, true},
        {"http://share.pelto.invalid" + path, false},
        {"https://share.pelto.invalid.example.org" + path, false},
        {"https://evil.example.org" + path, false},
        {"https://share.pelto.invalid/elsewhere/abc", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const auto& [link, taken] : links) {
        SCOPED_TRACE(link);
        EXPECT_EQ(member->controller->isShareLink(link), taken);
    }
    member->controller->openLink("https://evil.example.org" + path);
    settle();
    ASSERT_EQ(member->alerts.size(), 1u);
    EXPECT_EQ(member->alerts.at(0).first, "Couldn't open the link");
    EXPECT_TRUE(member->opened.empty());
}

TEST_F(Join, CancellingTheLinkPromptDoesNothing) {
    (void)sharedProject();
    auto member = side(carol, "carol");
    member->controller->openSharedLink();
    settle();
    EXPECT_TRUE(member->alerts.empty());
    EXPECT_TRUE(member->opened.empty());
}

TEST_F(Join, AnOwnersTitleNeverLeavesTheSharedFolder) {
    CloudSharing sharing(alice);
    CloudProjectRef ref = CloudProjectRef::newOwned("../../escape/..");
    cloud::Share share = sharing.createProject(ref, {1, 2, 3});
    share.publicPermission = cloud::SharePermission::readOnly;
    share = alice->saveShare(share);
    auto member = side(carol, "carol");
    member->controller->openLink(share.url);
    settle();
    ASSERT_EQ(member->opened.size(), 1u);
    const auto shared = folder.path() / "carol-data" / "Pelto" / "Shared";
    EXPECT_EQ(member->opened.at(0).parent_path(), shared);
}

} // namespace jointest
