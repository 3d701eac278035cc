// The client numbers the real program writes a shared file under, on the embedded store and on
// PostgreSQL. The store binds each number to the account for good, at most 1,024 in a zone:
// - starts whose file holds batches the store never confirmed (each run made a layer and saved it
//   while the store was away) go on under the one number the file was saved under, rather than a
//   fresh one each;
// - at the account's limit, the batches under a new number stay in the file, unsent, and the person
//   is told once, not once a batch.
//
// Needs Xvfb, xdotool and xprop (and a PostgreSQL server to start for its cases); skipped with the reason
// otherwise.

#include "SharedFileCopies.h"

#include "cloud/CloudProject.h"
#include "cloud/CloudSharing.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"
#include "services/SettingsStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pelto::clientnumberscopiestest {

namespace fs = std::filesystem;
using namespace storecopies;
using namespace sharedfilecopies;

/// Alice's shared "Plans" on a store of each kind, and her copy of the program on it.
class ClientNumbers : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        if (const std::string why = whyUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(display.start());
        store = storeOf(GetParam(), root);
        ASSERT_TRUE(store) << "no PostgreSQL server started";
        const std::uint16_t port = twoFreePorts();
        ASSERT_NE(port, 0) << "no free port below the outgoing range";
        owner = std::make_unique<Copy>(root / "alice", store->embeddedPath(), port, display.name);
        store->choose(*owner, "alice");
        sharing = store->as("alice");
        ref = CloudProjectRef::newOwned("Plans");
        const std::vector<std::uint8_t> bytes = DocumentFile::containerData(Document{});
        cloud::Share share = sharing->createProject(ref, bytes);
        (void)sharing->backend().saveShare(share);
        write(plans, bytes);
        SettingsStore settings(owner->settingsFile().string());
        CloudProjectStore(settings, owner->dataHome()).remember(ref, plans);
        settings.sync();
    }

    /// The zone's batches as the store holds them now: their client numbers, and whether one names
    /// `name`. A connection the store dropped is made again.
    std::set<std::int64_t> clientsOfBatches() {
        std::set<std::int64_t> clients;
        try {
            const cloud::ZoneChanges changes = sharing->backend().fetchZoneChanges(
                cloud::Scope::privateDatabase, CloudSharing::zoneID(ref), std::nullopt, 1000);
            for (const cloud::Record& r : changes.changed)
                if (const auto* client = r.get<std::int64_t>("client"); r.recordType == "Batch" && client)
                    clients.insert(*client);
        } catch (const std::exception&) {
            sharing = store->as("alice");
        }
        return clients;
    }
    bool storeHolds(const std::string& name) {
        try {
            return zoneHolds(sharing->backend(), ref, name);
        } catch (const std::exception&) {
            sharing = store->as("alice");
        }
        return false;
    }

    QTemporaryDir folder;
    fs::path root = folder.path().toStdString();
    VirtualDisplay display;
    std::unique_ptr<Store> store;
    std::unique_ptr<Copy> owner;
    std::unique_ptr<CloudSharing> sharing;
    CloudProjectRef ref;
    fs::path plans = root / "alice" / "work" / "Plans.pelt";
};

TEST_P(ClientNumbers, StartsWhoseFileHoldsUnconfirmedBatchesGoOnUnderOneNumber) {
    constexpr int runs = 3;
    std::vector<std::string> made;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        ASSERT_TRUE(store->stopAnswering());
        ASSERT_TRUE(openOn(*owner, plans));
        made.push_back("Made while the store was away 🎨 cafe\u0301 " + std::to_string(run + 1));
        ASSERT_TRUE(makeAndSave(*owner, made.back(), plans));
        EXPECT_TRUE(keepsUnsent(plans, made.back())) << "the save kept the edit for no store";
        ASSERT_TRUE(quit(*owner)) << owner->output();
        ASSERT_TRUE(store->answerAgain());
    }
    // The last start sends what the file kept, and a layer of its own.
    ASSERT_TRUE(openOn(*owner, plans));
    made.push_back("Made once the store answered");
    ASSERT_TRUE(owner->answersWith("create_nodes", rectangle(made.back()), "\"isError\":false"));
    for (const std::string& name : made)
        EXPECT_TRUE(spinUntil([&] { return storeHolds(name); })) << name << " never reached the store";
    const std::set<std::int64_t> clients = clientsOfBatches();
    EXPECT_EQ(clients.size(), 1u) << "the starts bound " << clients.size() << " client numbers";
    EXPECT_EQ(owner->stop(), 0) << owner->output();
}

TEST_P(ClientNumbers, AtTheAccountsLimitTheBatchesWaitInTheFileAndItIsSaidOnce) {
    // The account holds all the numbers it may in the zone, none of them the copy's.
    std::vector<cloud::Record> notes;
    for (std::int64_t n = 0; n < 1024; ++n) {
        cloud::Record note;
        note.recordType = "Note";
        note.id = {"note-" + std::to_string(n), CloudSharing::zoneID(ref)};
        note.fields["client"] = std::int64_t{1'000'000} + n;
        notes.push_back(std::move(note));
    }
    const cloud::ModifyResult held = sharing->backend().modifyRecords(cloud::Scope::privateDatabase, notes,
                                                                      {}, cloud::SavePolicy::allKeys, true);
    ASSERT_TRUE(held.saved.back().ok()) << held.saved.back().errorMessage;

    ASSERT_TRUE(openOn(*owner, plans));
    ASSERT_TRUE(owner->answersWith("create_nodes", rectangle("Refused 1"), "\"isError\":false"));
    ASSERT_TRUE(answerDialog(*owner, "Return")) << "the person was never told";
    const std::vector<std::string> later = {"Refused 2", "Refused 3 🎨 cafe\u0301"};
    for (const std::string& name : later)
        ASSERT_TRUE(makeAndSave(*owner, name, plans));
    for (const std::string& name : {std::string("Refused 1"), later[0], later[1]}) {
        EXPECT_TRUE(keepsUnsent(plans, name)) << name << " is not kept in the file";
        EXPECT_FALSE(storeHolds(name)) << name << " was stored past the account's limit";
    }
    EXPECT_FALSE(dialogWindow(*owner).has_value()) << "the person was told again";
    ASSERT_TRUE(quit(*owner));
    const std::string printed = owner->output();
    EXPECT_EQ(printed.find("kept aside"), std::string::npos) << "a batch was taken as refused for good";
    const std::string told = "binds no more client numbers";
    const std::size_t first = printed.find(told);
    EXPECT_NE(first, std::string::npos) << printed;
    EXPECT_EQ(printed.find(told, first + 1), std::string::npos) << "the refusal came more than once";
}

INSTANTIATE_TEST_SUITE_P(Stores, ClientNumbers, ::testing::Values(StoreKind::embedded, StoreKind::postgres),
                         [](const ::testing::TestParamInfo<StoreKind>& info) {
                             return info.param == StoreKind::embedded ? "Embedded" : "Postgres";
                         });

} // namespace pelto::clientnumberscopiestest
