// The application's sharing names the people in a shared file through its profile sync: a presence or
// guest record the store reports under its placeholder for the signed-in account is this user on
// another computer, and the people directory is asked for each person a record names.

#include "ShellTestSupport.h"

#include "app/sharing/CloudShareController.h"
#include "app/sharing/PresenceSync.h"
#include "app/shell/SharingHost.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/WindowShell.h"
#include "cloud/CloudProject.h"
#include "cloud/CloudSharing.h"
#include "cloud/Guests.h"
#include "cloud/ProfileSync.h"
#include "cloud/store/Backend.h"
#include "cloud/store/SqliteBackend.h"
#include "core/document/file/DocumentFile.h"
#include "editor/Editor.h"
#include "services/ProfileDirectory.h"
#include "services/UserProfile.h"

#include <QDateTime>

#include <fstream>

namespace pelto::sharingidentitytest {

using shelltest::ShellBase;

struct SharingIdentity : ShellBase {
    const std::string account = "_" + std::string(32, 'a');
    // The record name the profile sync looks up for the signed-in account. The sharing host resolves
    // the account itself too, for when no profile sync is bound; that answer is `account`, so only the
    // binding can name this account's records with this one.
    const std::string syncedAccount = "_" + std::string(32, 'f');
    std::filesystem::path dataHome = root / "data";
    WindowShell shell{clock, std::make_shared<windowtest::NullRenderer>(), &executor, backups};
    UserProfile profile{settings, std::nullopt};
    ProfileDirectory people{std::nullopt};
    std::unique_ptr<SharingHost> sharing;
    std::unique_ptr<ProfileSync> profileSync;
    std::vector<std::string> asked;

    SharingIdentity() {
        settings.set("PeltoCloudAccount", account);
        sharing = std::make_unique<SharingHost>(settings, profile, people, shell, dataHome);
        EXPECT_TRUE(shelltest::storeOpened(*sharing));
        ProfileSync::Cloud cloud = ProfileSync::storeCloud(sharing->sharing());
        cloud.userID = [this]() -> std::optional<std::string> { return syncedAccount; };
        profileSync = std::make_unique<ProfileSync>(profile, people, settings, std::move(cloud));
        // The directory's answers are not looked at here: only whom it is asked for.
        people.setLoader(
            [this](const std::string& user, std::function<void(ProfileDirectory::Answer)> reply) {
                asked.push_back(user);
                reply(std::nullopt);
            });
    }
    ~SharingIdentity() override {
        sharing.reset();
        profileSync.reset();
    }

    /// A file of this account's shared with Bob, who may only view it, open in a tab and connected.
    Editor& openSharedFile() {
        cloud::StoreOptions options;
        options.assetCache = root / "bob-assets";
        auto bob =
            std::make_shared<cloud::SqliteBackend>(dataHome / "pelto" / "cloud" / "cloud.db", "bob", options);
        bob->setDisplayName({"Bob", "Berg"});
        bob->assignAddress("bob", "bob@example.org", std::nullopt);
        const CloudProjectRef ref = CloudProjectRef::newOwned("Plans");
        cloud::Share share = sharing->sharing().createProject(ref, {1, 2, 3});
        cloud::Participant viewer;
        viewer.identity.lookupInfo.emailAddress = "bob@example.org";
        viewer.permission = cloud::SharePermission::readOnly;
        share.participants.push_back(viewer);
        share = sharing->sharing().backend().saveShare(share);
        bob->acceptShare(bob->shareMetadata(share.url));

        Document document;
        document.name = "Plans";
        const std::filesystem::path file = root / "Plans.pelt";
        const std::vector<std::uint8_t> bytes = DocumentFile::containerData(document);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        sharing->projects().remember(ref, file);
        EditorWindowController* tab = shell.open(file);
        EXPECT_NE(tab, nullptr);
        sharing->connectOpenTabs();
        room = ref;
        return tab->editor();
    }
    [[nodiscard]] static double now() {
        return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    }

    CloudProjectRef room;
};

TEST_F(SharingIdentity, RecordsOfTheSignedInAccountAreThisUserThroughTheProfileSync) {
    Editor& editor = openSharedFile();
    profileSync->accountChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] { return profileSync->ownUser() == syncedAccount; }));
    sharing->useProfileSync(*profileSync);
    PresenceSync* presence = sharing->controller().presence(editor);
    ASSERT_NE(presence, nullptr);

    // The same account on a laptop, through its presence record.
    PresenceState laptop;
    laptop.name = "On the laptop";
    laptop.profile = 7;
    presence->received({{5, laptop, now(), std::string(cloud::kCurrentUserDefaultName)}}, {});
    ASSERT_TRUE(presence->others().contains(5));
    EXPECT_EQ(presence->others().at(5).state.user, syncedAccount);

    // The same account as a guest on a third computer: its record opens once the room's secret is
    // known, which the owner makes as it finds a viewer in the share.
    std::optional<std::string> secret;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        secret = Guests::roomSecret(sharing->sharing(), room, false);
        return secret.has_value();
    }));
    PresenceState guest;
    guest.name = "As a guest";
    guest.profile = 8;
    const std::optional<std::string> sealed = Guests::sealGuest(6, guest, *secret);
    ASSERT_TRUE(sealed);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        presence->receivedGuests({{"third", *sealed, now(), std::string(cloud::kCurrentUserDefaultName)}});
        return presence->guests().contains(6);
    }));
    EXPECT_EQ(presence->others().at(6).state.user, syncedAccount);

    // A guest record written by another account names that account, and the directory looks it up.
    asked.clear();
    presence->receivedGuests({{"third", *sealed, now(), std::string(cloud::kCurrentUserDefaultName)},
                              {"bob", *Guests::sealGuest(9, guest, *secret), now(), std::string("bob")}});
    ASSERT_TRUE(presence->others().contains(9));
    EXPECT_EQ(presence->others().at(9).state.user, "bob");
    EXPECT_NE(std::find(asked.begin(), asked.end(), "bob"), asked.end());
}

} // namespace pelto::sharingidentitytest
