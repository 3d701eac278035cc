// Sharing data nested 100,000 and 1,000,000 deep at each place another account, the invitation
// service or a damaged settings file can put it: every reader refuses it as it refuses any data it
// does not understand, before a tree of it exists, and the program goes on.

#include "SharingFixture.h"

#include "cloud/CloudCrypto.h"
#include "cloud/CloudProject.h"
#include "cloud/EmailInvites.h"
#include "cloud/Guests.h"
#include "cloud/Invitations.h"
#include "cloud/InvitedAddresses.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"
#include "services/SettingsStore.h"

namespace deepnestingtest {

using namespace pelto;
using pelto::cloudtesting::TempFolder;

TEST(DeepNesting, SharingDataNestedWithoutEndIsRefusedByEveryReader) {
    const std::string secret(32, '\x11');
    const std::string guestKey = CloudCrypto::hkdfSha256(secret, "", Guests::keyLabel, 32);
    struct Case {
        const char* label;
        // Whether the reader refused data holding `deep`.
        std::function<bool(const std::string& deep)> refused;
    };
    const std::vector<Case> cases{
        {"a posted invitation record",
         [](const std::string& deep) {
             return !Invitations::decodePosted(R"({"link":"x","x":)" + deep + "}");
         }},
        {"a guest's sealed presence",
         [&](const std::string& deep) {
             return !Guests::openGuest(CloudCrypto::sealBox(guestKey, R"({"client":7,"state":)" + deep + "}"),
                                       secret);
         }},
        {"the project entry of a document file",
         [](const std::string& deep) {
             const std::vector<std::uint8_t> entry(deep.begin(), deep.end());
             const DocumentFile::ExtraEntry extra{CloudProjectFile::entryName, entry};
             return !CloudProjectFile::ref(DocumentFile::containerData(Document(), std::span(&extra, 1)));
         }},
        {"the projects in the settings",
         [](const std::string& deep) {
             TempFolder folder;
             SettingsStore settings((folder.path() / "settings.ini").string());
             settings.set("PeltoCloudProjects", SettingData{R"({"/a.pelt":)" + deep + "}"});
             return CloudProjectStore(settings, folder.path()).all().empty();
         }},
        {"invitations sent by e-mail in the settings",
         [](const std::string& deep) {
             TempFolder folder;
             SettingsStore settings((folder.path() / "settings.ini").string());
             settings.set("PeltoEmailInvites", SettingData{R"({"zone":)" + deep + "}"});
             return EmailInvites(settings).entries("zone", 0).empty();
         }},
        {"invited addresses in the settings",
         [](const std::string& deep) {
             TempFolder folder;
             SettingsStore settings((folder.path() / "settings.ini").string());
             settings.set("PeltoShareInvitedAddresses", SettingData{R"({"zone":)" + deep + "}"});
             return InvitedAddresses(settings).addresses("zone").empty();
         }},
    };
    for (const int depth : {100000, 1000000}) {
        const std::string deep = std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
        for (const Case& c : cases)
            EXPECT_TRUE(c.refused(deep)) << c.label << ", " << depth << " deep";
    }
}

} // namespace deepnestingtest
