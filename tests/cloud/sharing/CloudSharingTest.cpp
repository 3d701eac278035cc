// Projects as a whole: making one, its share and the user's standing, its snapshot, share links and
// accepting them, and whether a shared file's zone still exists.

#include "SharingFixture.h"

#include "cloud/Background.h"
#include "cloud/SharePeople.h"
#include "services/SettingsStore.h"

#include <QThread>
#include <QThreadPool>

#include <thread>

namespace cloudsharingtest {

using namespace pelto;
using namespace pelto::cloudtesting;

using Case = CloudSharingError::Case;

class Sharing : public SharingFixture {};

TEST_F(Sharing, WithoutAStoreNothingIsAttempted) {
    CloudSharing none(nullptr);
    EXPECT_FALSE(none.isAvailable());
    CloudProjectRef ref = CloudProjectRef::newOwned("T");
    auto expectNotSetUp = [](auto&& call) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const CloudSharingError& e) {
            EXPECT_EQ(e.errorCase(), Case::notSetUp);
        }
    };
    expectNotSetUp([&] { none.createProject(ref, {}); });
    expectNotSetUp([&] { none.share(ref); });
    expectNotSetUp([&] { none.snapshot(ref); });
    expectNotSetUp([&] { none.metadata("https://x/share/y"); });
    expectNotSetUp([&] { none.accept({}); });
    EXPECT_FALSE(none.me(ref));
    EXPECT_EQ(none.availability(ref), CloudProjectFile::Availability::unknown);
}

TEST_F(Sharing, AProjectIsMadeSharedAndJoined) {
    CloudProjectRef ref = sharedProject();
    CloudSharing mine(alice), theirs(carol);

    auto share = mine.share(ref);
    ASSERT_TRUE(share);
    EXPECT_EQ(share->title, "Plans");
    EXPECT_EQ(share->shareType, "pelto.document");
    EXPECT_EQ(mine.snapshot(ref), (std::vector<std::uint8_t>{1, 2, 3}));

    auto standing = mine.me(ref);
    ASSERT_TRUE(standing);
    EXPECT_TRUE(standing->canWrite);
    EXPECT_TRUE(standing->hasViewers);
    EXPECT_EQ(standing->name, "Alice Anders");
    EXPECT_EQ(standing->writers, (std::set<std::string>{"__defaultOwner__", "carol"}));

    auto [joinedRef, bytes] = theirs.accept(theirs.metadata(shareURL));
    EXPECT_EQ(joinedRef, joined(ref));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_TRUE(theirs.me(joinedRef)->canWrite);
    CloudSharing viewer(bob);
    EXPECT_FALSE(viewer.me(joined(ref))->canWrite);

    // The owner opening their own link gets their own project back.
    auto [ownRef, ownBytes] = mine.accept(mine.metadata(shareURL));
    EXPECT_TRUE(ownRef.isOwner);
    EXPECT_EQ(ownRef.ownerName, "__defaultOwner__");

    EXPECT_EQ(mine.availability(ref), CloudProjectFile::Availability::available);
    alice->deleteZone(CloudSharing::zoneID(ref));
    EXPECT_EQ(mine.availability(ref), CloudProjectFile::Availability::missing);
    EXPECT_EQ(theirs.availability(joinedRef), CloudProjectFile::Availability::missing);
}

TEST_F(Sharing, LinksThatNameNoShareAreSaidToBeNone) {
    CloudSharing mine(alice);
    for (const char* url :
         {"https://share.pelto.invalid/share/0000", "https://example.org/share/abc", "nonsense"}) {
        try {
            mine.metadata(url);
            ADD_FAILURE() << url;
        } catch (const CloudSharingError& e) {
            EXPECT_EQ(e.errorCase(), Case::notAShareLink) << url;
        }
    }
}

TEST_F(Sharing, ASnapshotRecordWithoutItsDocumentIsMissingNotBroken) {
    CloudSharing mine(alice);
    CloudProjectRef ref = CloudProjectRef::newOwned("Empty");
    alice->saveZone(CloudSharing::zoneID(ref));
    cloud::Record r;
    r.recordType = "Snapshot";
    r.id = {"snapshot", CloudSharing::zoneID(ref)};
    r.fields["title"] = std::string("Empty");
    alice->modifyRecords(cloud::Scope::privateDatabase, {r}, {}, cloud::SavePolicy::allKeys, true);
    try {
        mine.snapshot(ref);
        ADD_FAILURE();
    } catch (const CloudSharingError& e) {
        EXPECT_EQ(e.errorCase(), Case::missingSnapshot);
        EXPECT_STREQ(e.what(), "The shared project has no document yet.");
    }
    // A zone that does not exist is the store's own error.
    EXPECT_THROW(mine.snapshot(CloudProjectRef::newOwned("None")), cloud::CloudError);
}

/// A store whose copy of the document on this computer's disk is gone by the time it is read.
class CacheLostStore : public ForwardingStore {
public:
    using ForwardingStore::ForwardingStore;
    std::vector<cloud::RecordResult> fetchRecords(cloud::Scope s, const std::vector<cloud::RecordID>& ids,
                                                  const std::optional<std::vector<std::string>>& k) override {
        auto results = ForwardingStore::fetchRecords(s, ids, k);
        for (auto& r : results)
            if (r.record)
                for (auto& [key, value] : r.record->fields)
                    if (auto* asset = std::get_if<cloud::Asset>(&value)) {
                        std::filesystem::remove(asset->file);
                        lost = asset->file;
                    }
        return results;
    }
    std::filesystem::path lost;
};

TEST_F(Sharing, ADocumentThatCannotBeReadFromDiskSaysSoAndNotThatTheProjectIsEmpty) {
    const CloudProjectRef owned = sharedProject();
    auto store = std::make_shared<CacheLostStore>(carol);
    CloudSharing theirs(store);
    try {
        theirs.accept(theirs.metadata(shareURL));
        ADD_FAILURE();
    } catch (const CloudSharingError& e) {
        EXPECT_EQ(e.errorCase(), Case::unreadableSnapshot);
        EXPECT_EQ(std::string(e.what()),
                  "The shared project's document could not be read from this computer's disk: " +
                      store->lost.string() + " (No such file or directory).");
        EXPECT_EQ(SharePeople::problem(std::current_exception()), e.what()) << "what the person is shown";
    }
    // Read again, the store hands over a fresh copy.
    CloudSharing plain(carol);
    EXPECT_EQ(plain.snapshot(joined(owned)), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(Sharing, AFailedProjectLeavesNoZoneBehind) {
    auto tiny = open("alice", 2); // every snapshot is too large for this store
    CloudSharing mine(tiny);
    CloudProjectRef ref = CloudProjectRef::newOwned("Big");
    EXPECT_THROW(mine.createProject(ref, {1, 2, 3}), cloud::CloudError);
    EXPECT_EQ(mine.availability(ref), CloudProjectFile::Availability::missing);
}

TEST_F(Sharing, WorkAnswersOnTheMainThread) {
    CloudSharing mine(alice);
    CloudProjectRef ref = CloudProjectRef::newOwned("Async");
    std::optional<CloudProjectFile::Availability> answer;
    std::exception_ptr failure;
    mine.run([&] { return mine.availability(ref); },
             [&](CloudProjectFile::Availability a, std::exception_ptr e) {
                 EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                 answer = a;
                 failure = e;
             });
    for (int i = 0; i < 1000 && !answer; ++i) {
        QThreadPool::globalInstance()->waitForDone(10);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(answer, CloudProjectFile::Availability::missing);
    EXPECT_FALSE(failure);
}

/// Notes the thread it ends on.
struct EndNote {
    explicit EndNote(std::thread::id& endedOn) : endedOn(endedOn) {}
    ~EndNote() { endedOn = std::this_thread::get_id(); }
    std::thread::id& endedOn;
};

TEST(SharingBackground, OnlyTheMainThreadLooksAtTheOwner) {
    std::function<void()> job;
    auto owner = std::make_unique<QObject>();
    std::thread::id endedOn;
    bool answered = false;
    runInBackground(
        owner.get(), [&](std::function<void()> j) { job = std::move(j); },
        [&]() -> std::function<void()> {
            auto note = std::make_shared<EndNote>(endedOn);
            return [note, &answered] { answered = true; };
        });
    owner.reset();
    std::thread(std::move(job)).join();
    // Had the worker looked at the owner, it would have found it gone and dropped the answer there.
    EXPECT_EQ(endedOn, std::thread::id{});
    settle();
    EXPECT_FALSE(answered);
    EXPECT_EQ(endedOn, std::this_thread::get_id());
}

TEST(SharingBackend, TheStoreIsChosenBySettingOrEnvironment) {
    TempFolder folder;
    SettingsStore settings((folder.path() / "settings.ini").string());
    ::unsetenv("PELTO_CLOUD");
    auto first = CloudSharing::openBackend(settings, folder.path());
    ASSERT_TRUE(first);
    const std::string account = first->currentUserRecordName();
    EXPECT_EQ(account.size(), 33u);
    EXPECT_EQ(settings.string("PeltoCloudAccount"), account);
    // The profile keeps its account.
    EXPECT_EQ(CloudSharing::openBackend(settings, folder.path())->currentUserRecordName(), account);

    settings.set("PeltoCloud", "off");
    EXPECT_FALSE(CloudSharing::openBackend(settings, folder.path()));
    ::setenv("PELTO_CLOUD", "sqlite", 1);
    EXPECT_TRUE(CloudSharing::openBackend(settings, folder.path()));
    const std::string unreachable =
        "postgresql:host=" + (folder.path() / "nowhere").string() + " connect_timeout=1";
    ::setenv("PELTO_CLOUD", unreachable.c_str(), 1);
    EXPECT_FALSE(CloudSharing::openBackend(settings, folder.path()))
        << "an unreachable server means no sharing";
    ::unsetenv("PELTO_CLOUD");
}

// The program's own sharing keeps a chosen store that cannot be opened yet: its calls fail as an
// unreachable service does, so shared files stay connected and keep their edits until it answers.
TEST(SharingBackend, TheProgramsStoreIsOpenedOnceItAnswers) {
    TempFolder folder;
    SettingsStore settings((folder.path() / "settings.ini").string());
    ::unsetenv("PELTO_CLOUD");
    settings.set("PeltoCloud", "off");
    EXPECT_FALSE(CloudSharing::openBackendWhenReachable(settings, folder.path()));
    settings.set("PeltoCloud", "sqlite");
    const auto local = CloudSharing::openBackendWhenReachable(settings, folder.path());
    ASSERT_TRUE(local);
    EXPECT_EQ(local->currentUserRecordName(), settings.string("PeltoCloudAccount"));

    settings.set("PeltoCloud",
                 "postgresql:host=" + (folder.path() / "nowhere").string() + " connect_timeout=1");
    settings.set("PeltoShareHost", "share.example.org");
    const auto later = CloudSharing::openBackendWhenReachable(settings, folder.path());
    ASSERT_TRUE(later) << "a server that does not answer yet is still the chosen store";
    EXPECT_EQ(later->shareHost(), "share.example.org");
    try {
        (void)later->currentUserRecordName();
        ADD_FAILURE() << "a store that was never opened answered";
    } catch (const cloud::CloudError& e) {
        EXPECT_EQ(e.code(), cloud::CloudErrorCode::serviceUnavailable);
    }
}

TEST(SharingTexts, ErrorsSpeakOfTheSharingAccount) {
    const std::pair<Case, const char*> texts[] = {
        {Case::missingSnapshot, "The shared project has no document yet."},
        {Case::notAShareLink, "This isn't a link to a shared Pelto file."},
        {Case::updateArchiveMissing, "The update archive is missing."},
    };
    for (const auto& [c, text] : texts)
        EXPECT_STREQ(CloudSharingError(c).what(), text);
    EXPECT_NE(
        std::string(CloudSharingError::description(Case::notSetUp)).find("Preferences › Sharing Account…"),
        std::string::npos);
}

} // namespace cloudsharingtest
