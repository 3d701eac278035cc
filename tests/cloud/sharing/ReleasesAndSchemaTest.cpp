// Application releases in the public store and the schema run's samples.

#include "SharingFixture.h"

#include "cloud/AppUpdates.h"
#include "cloud/CloudSchema.h"

#include <fstream>

namespace releasesandschematest {

using namespace pelto;
using namespace pelto::cloudtesting;

class Releases : public SharingFixture {
protected:
    void SetUp() override {
        SharingFixture::SetUp();
        // alice publishes; the others only read.
        std::dynamic_pointer_cast<cloud::SqliteBackend>(alice)->grantPublisher("alice");
    }

    std::filesystem::path zip(const std::string& content) {
        auto path = folder.path() / ("update-" + content + ".zip");
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
};

TEST_F(Releases, PublishingNeedsAHigherBuildAndTheUpdaterGetsArchiveAndSignature) {
    CloudSharing publisher(alice), reader(carol);
    EXPECT_EQ(AppUpdates::latest(reader), std::nullopt);
    EXPECT_THROW(AppUpdates::downloadLatest(reader, folder.path()), cloud::CloudError);

    AppUpdates::publish(publisher, zip("one"), "sig-one", {"1.0", 100, "First"});
    EXPECT_EQ(AppUpdates::latest(reader), (AppUpdates::Release{"1.0", 100, "First"}));
    for (std::int64_t build : {100, 99}) {
        try {
            AppUpdates::publish(publisher, zip("two"), "sig", {"0.9", build, ""});
            ADD_FAILURE() << build;
        } catch (const AppUpdates::PublishError& e) {
            EXPECT_STREQ(e.what(),
                         "Build 100 (1.0) is already published; a release needs a higher build number "
                         "(commit first, the build number is the number of commits).");
        }
    }
    AppUpdates::publish(publisher, zip("three"), "sig-three", {"1.1", 1234, ""});
    std::ofstream(folder.path() / "Pelto-1234.zip") << "stale";
    auto download = AppUpdates::downloadLatest(reader, folder.path());
    EXPECT_EQ(download.zip, folder.path() / "Pelto-1234.zip");
    std::ifstream in(download.zip);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "three");
    EXPECT_EQ(download.signature, "sig-three");
    EXPECT_EQ(download.release, (AppUpdates::Release{"1.1", 1234, ""}));

    // Only the publisher changes the release.
    EXPECT_THROW(AppUpdates::publish(reader, zip("four"), "sig", {"9", 9999, ""}), cloud::CloudError);
}

TEST_F(Releases, AReleaseWithoutArchiveSaysSoInTheUpdatersWords) {
    CloudSharing publisher(alice);
    cloud::Record bare;
    bare.recordType = "Release";
    bare.id = {"latest", {"_defaultZone", cloud::kCurrentUserDefaultName}};
    bare.fields = {{"version", std::string("2.0")}, {"build", std::int64_t(5)}};
    alice->modifyRecords(cloud::Scope::publicDatabase, {bare}, {}, cloud::SavePolicy::allKeys, true);
    EXPECT_EQ(AppUpdates::latest(publisher), (AppUpdates::Release{"2.0", 5, ""}))
        << "no notes read as empty notes";
    try {
        AppUpdates::downloadLatest(publisher, folder.path());
        ADD_FAILURE();
    } catch (const CloudSharingError& e) {
        EXPECT_EQ(e.errorCase(), CloudSharingError::Case::updateArchiveMissing);
        EXPECT_STREQ(e.what(), "The update archive is missing.");
    }
}

TEST_F(Releases, TheSchemaRunGivesTenSortedLinesAndLeavesNothingBehind) {
    CloudSharing sharing(alice);
    auto lines = CloudSchema::createSchema(sharing, false);
    EXPECT_EQ(lines, (std::vector<std::string>{"Batch batch-0-0", "Batch batch-1-0", "Guest (public)",
                                               "Invite (public)", "Presence presence-0", "Release (public)",
                                               "Snapshot snapshot",
                                               "Subscriber skipped (add --subscriber-schema to set it up)",
                                               "Users.profileName/profilePhoto/profileVersion (public)",
                                               "cloudkit.share cloudkit.zoneshare"}));
    EXPECT_THROW(alice->fetchZone(cloud::Scope::privateDatabase,
                                  {"pelto-schema-setup", cloud::kCurrentUserDefaultName}),
                 cloud::CloudError);
    auto again = CloudSchema::createSchema(sharing, true);
    EXPECT_NE(std::find(again.begin(), again.end(), "Subscriber (public)"), again.end());
    EXPECT_EQ(
        std::count_if(again.begin(), again.end(), [](const auto& l) { return l.find("skipped") != l.npos; }),
        0);

    CloudSharing none(nullptr);
    try {
        CloudSchema::createSchema(none, false);
        ADD_FAILURE();
    } catch (const CloudSharingError& e) {
        EXPECT_EQ(e.errorCase(), CloudSharingError::Case::notSetUp);
    }
}

/// A store whose removals of public records fail, as a public database that keeps what it was given.
class PublicDeletesFail : public ForwardingStore {
public:
    using ForwardingStore::ForwardingStore;
    cloud::ModifyResult modifyRecords(cloud::Scope s, const std::vector<cloud::Record>& saves,
                                      const std::vector<cloud::RecordID>& deletes, cloud::SavePolicy p,
                                      bool atomic) override {
        if (s == cloud::Scope::publicDatabase && !deletes.empty())
            throw cloud::CloudError(cloud::CloudErrorCode::permissionFailure, "failed on purpose");
        return ForwardingStore::modifyRecords(s, saves, deletes, p, atomic);
    }
};

TEST_F(Releases, ASampleThatCannotBeRemovedAgainStillSetsUpItsType) {
    CloudSharing sharing(std::make_shared<PublicDeletesFail>(alice));
    const auto lines = CloudSchema::createSchema(sharing, true);
    for (const char* line : {"Subscriber (public)", "Guest (public)", "Invite (public)"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

} // namespace releasesandschematest
