// A shared file found at a place this computer does not remember for it, through the real window
// shell: it moved while no tab showed it, or its project is not known here any more. The file's own
// entries name its project; a project whose one remembered file is gone is this file at its new place
// when it carries the identity remembered for that file, and is asked about otherwise; a copy of a
// project whose file is elsewhere says so; a file whose project cannot be settled keeps its sharing
// entries on every save and says so.
// Real copies of the program take every road a file takes in RelocatedCopiesTest.

#include "ShareFixture.h"

#include "app/windows/CoordinatedFile.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowAlert.h"
#include "app/windows/WindowCloud.h"
#include "app/windows/WindowShell.h"
#include "app/windows/WindowTestSupport.h"
#include "cloud/UnsentBatches.h"
#include "core/document/file/DocumentFile.h"

namespace relocatedfilestest {

using namespace pelto;
using namespace pelto::sharetesting;

class RelocatedFiles : public ShareFixture {
protected:
    void SetUp() override {
        ShareFixture::SetUp();
        person = side(alice, "alice");
        cloud = std::make_unique<WindowCloud>(*person->sharing, *person->projects);
        cloud->connect = [this](Editor& e, const CloudProjectRef& ref, std::vector<SyncBatch>) {
            connected.emplace_back(&e, ref);
        };
        shell.cloud = cloud.get();
        WindowAlert::answerForChecks = [this](const WindowAlert& alert) {
            asked.push_back(alert.message);
            return WindowAlert::firstButton;
        };
    }
    void TearDown() override {
        WindowAlert::answerForChecks = nullptr;
        ShareFixture::TearDown();
    }

    std::unique_ptr<Side> person;
    std::unique_ptr<WindowCloud> cloud;
    windowtest::DroppingExecutor executor;
    WindowShell shell{clock, std::make_shared<windowtest::NullRenderer>(), &executor,
                      folder.path() / "backups"};
    std::vector<std::pair<Editor*, CloudProjectRef>> connected;
    std::vector<std::string> asked;
};

TEST_F(RelocatedFiles, AFileAtANewPlaceFindsItsProjectOrKeepsWhatItCarries) {
    // Which of its entries the file brings from where it was saved.
    enum Entries { projectEntry = 1, joinedEntry = 2, unsentEntry = 4 };
    // What this computer remembers of the project.
    enum class Remembered { fileGone, fileElsewhere, thisFile, nothing };
    // Whether the file carries the identity this computer remembers for the project's file.
    enum class Identity { same, other, none };
    struct Case {
        const char* label;
        bool owned;
        int entries;
        Remembered remembered;
        Identity identity;
        bool connects;
        std::vector<std::string> asked;
        /// The file takes the project over from an older state than the one its project's file was
        /// last saved in: it goes on under a fresh client number, never the one the newer state
        /// sent under.
        bool freshNumber = false;
    };
    const std::vector<Case> cases = {
        {"the owner's file moved while closed",
         true,
         projectEntry | unsentEntry,
         Remembered::fileGone,
         Identity::same,
         true,
         {}},
        {"a member's file moved while closed",
         false,
         joinedEntry,
         Remembered::fileGone,
         Identity::same,
         true,
         {}},
        // Asked, and answered that it is the shared file: a file the project's file was not last saved
        // as is asked about whether its place is empty or held.
        {"the owner's older copy while the file is gone",
         true,
         projectEntry | unsentEntry,
         Remembered::fileGone,
         Identity::other,
         true,
         {WindowCloud::claimTitle},
         true},
        {"the owner's older copy restored over the file",
         true,
         projectEntry | unsentEntry,
         Remembered::thisFile,
         Identity::other,
         true,
         {WindowCloud::claimTitle},
         true},
        {"a member's file without an identity while the file is gone",
         false,
         joinedEntry,
         Remembered::fileGone,
         Identity::none,
         true,
         {WindowCloud::claimTitle},
         true},
        {"a member's file with unsent changes, without its entry, while the file is gone",
         false,
         unsentEntry,
         Remembered::fileGone,
         Identity::none,
         true,
         {WindowCloud::claimTitle},
         true},
        {"a member's older copy restored over the file",
         false,
         joinedEntry,
         Remembered::thisFile,
         Identity::other,
         true,
         {WindowCloud::claimTitle},
         true},
        {"a member's file at its place",
         false,
         joinedEntry,
         Remembered::thisFile,
         Identity::same,
         true,
         {}},
        {"a member's copy while the project's file is elsewhere",
         false,
         joinedEntry | unsentEntry,
         Remembered::fileElsewhere,
         Identity::same,
         false,
         {WindowCloud::copyTitle}},
        {"a member's file whose project is not known here",
         false,
         joinedEntry | unsentEntry,
         Remembered::nothing,
         Identity::none,
         false,
         {WindowCloud::notFoundTitle}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        connected.clear();
        asked.clear();
        ++n;
        const CloudProjectRef ref =
            c.owned ? CloudProjectRef::newOwned("Plans")
                    : CloudProjectRef{"project-theirs-" + std::to_string(n), "_someone", false, "Plans"};
        const std::string remembered = "identity-" + std::to_string(n);
        const std::string carried = c.identity == Identity::same    ? remembered
                                    : c.identity == Identity::other ? "identity-of-an-older-save"
                                                                    : std::string();
        std::vector<std::uint8_t> bytes = DocumentFile::containerData(Document{});
        if (c.entries & projectEntry)
            bytes = CloudProjectFile::setting(ref, bytes, carried);
        if (c.entries & joinedEntry) {
            const std::string joined = CloudProjectFile::joinedEntry(ref, carried);
            const std::vector<std::uint8_t> entry(joined.begin(), joined.end());
            bytes = DocumentFile::settingEntry(CloudProjectFile::joinedEntryName, std::span(entry), bytes);
        }
        if (c.entries & unsentEntry) {
            const std::vector<std::uint8_t> entry = UnsentBatches::entry(ref, {});
            bytes = DocumentFile::settingEntry(UnsentBatches::entryName, std::span(entry), bytes);
        }
        const std::filesystem::path was = file("Was" + std::to_string(n) + ".pelt");
        const std::filesystem::path now = file("Now" + std::to_string(n) + ".pelt");
        CoordinatedFile::write(bytes, now, nullptr);
        if (c.remembered != Remembered::nothing)
            person->projects->remember(ref, c.remembered == Remembered::thisFile ? now : was, remembered);
        if (c.remembered == Remembered::fileElsewhere)
            CoordinatedFile::write(DocumentFile::containerData(Document{}), was, nullptr);

        EditorWindowController* tab = shell.open(now);
        ASSERT_NE(tab, nullptr);
        // A file whose project this computer remembers connects at once, without asking the store; one
        // that is asked about connects once the person answers.
        EXPECT_EQ(!connected.empty(), c.connects && c.asked.empty());
        settle();
        EXPECT_EQ(!connected.empty(), c.connects);
        EXPECT_EQ(asked, c.asked);
        if (c.connects && !connected.empty()) {
            EXPECT_TRUE(connected.back().second.sameZone(ref));
            EXPECT_EQ(person->projects->ref(now), std::optional<CloudProjectRef>(ref))
                << "the project follows";
            EXPECT_FALSE(person->projects->ref(was)) << "the place the file left names no project";
            const std::uint32_t runsUnder = connected.back().first->document().clientID();
            EXPECT_EQ(runsUnder != NodeID::defaultClient(), c.freshNumber)
                << "it runs under client number " << runsUnder;
        }

        // Saved, the file carries its sharing whether or not it is connected.
        ASSERT_TRUE(tab->saveDocument(false));
        const std::vector<std::uint8_t> saved = CoordinatedFile::read(now, nullptr);
        if (c.owned) {
            EXPECT_TRUE(CloudProjectFile::ref(saved)) << "the owner's file lost its project";
        } else {
            const std::optional<CloudProjectRef> joined = CloudProjectFile::joinedRef(saved);
            EXPECT_TRUE(joined && joined->sameZone(ref)) << "the member's file lost its project";
        }
        if (!c.connects) {
            EXPECT_EQ(DocumentFile::entry(UnsentBatches::entryName, saved).has_value(),
                      (c.entries & unsentEntry) != 0)
                << "an unconnected file lost the changes it keeps unsent";
        }
        shell.host().remove(tab);
    }
}

// A member's copy names its project from the moment it is written: moved before it was ever saved,
// while no tab showed it, it still finds its project.
TEST_F(RelocatedFiles, AJoinedCopyNamesItsProjectBeforeItsFirstSave) {
    CloudSharing owner(alice);
    const CloudProjectRef owned = CloudProjectRef::newOwned("Plans");
    cloud::Share share = owner.createProject(owned, DocumentFile::containerData(Document{}));
    share.publicPermission = cloud::SharePermission::readWrite;
    const std::string link = alice->saveShare(share).url;
    auto member = side(carol, "carol");
    member->controller->openLink(link);
    settle();
    ASSERT_EQ(member->opened.size(), 1u);
    const std::filesystem::path copy = member->opened.at(0);
    const std::optional<CloudProjectRef> named =
        CloudProjectFile::joinedRef(CoordinatedFile::read(copy, nullptr));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->zoneName, owned.zoneName);

    const std::filesystem::path moved = file("Moved Plans.pelt");
    std::filesystem::rename(copy, moved);
    WindowCloud memberCloud(*member->sharing, *member->projects);
    std::vector<CloudProjectRef> connectedTo;
    memberCloud.connect = [&](Editor&, const CloudProjectRef& ref, std::vector<SyncBatch>) {
        connectedTo.push_back(ref);
    };
    WindowShell memberShell{clock, std::make_shared<windowtest::NullRenderer>(), &executor,
                            folder.path() / "member-backups"};
    memberShell.cloud = &memberCloud;
    ASSERT_NE(memberShell.open(moved), nullptr);
    settle();
    ASSERT_EQ(connectedTo.size(), 1u);
    EXPECT_EQ(connectedTo.front().zoneName, owned.zoneName);
    EXPECT_FALSE(connectedTo.front().isOwner);
    EXPECT_TRUE(asked.empty());
}

} // namespace relocatedfilestest
