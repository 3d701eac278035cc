// A batch the store refuses for good (past one of its limits) among the batches a transport sends: it is
// kept aside and told once, it stays pending so that a save keeps it, and the batches before and after
// it reach the store and a member as if it were not there, however they were grouped into flushes. On
// both stores.

#include "cloud/CloudSharing.h"
#include "cloud/CloudTransport.h"
#include "cloud/store/StoreWorld.h"
#include "core/coding/Coder.h"
#include "core/coding/Json.h"
#include "core/coding/Record.h"

#include <QCoreApplication>

#include <set>

namespace pelto::refusedbatchtest {

using namespace pelto::cloud::testing;

SyncBatch named(std::uint64_t counter, std::uint32_t client, const std::string& name) {
    SyncBatch b;
    b.stamp = {counter, client};
    b.changes.push_back(SyncChange::documentName(name));
    return b;
}

std::optional<std::string> nameIn(const SyncBatch& batch) {
    for (const SyncChange& change : batch.changes)
        if (const auto* name = std::get_if<std::string>(&change.value))
            return *name;
    return std::nullopt;
}

class RefusedBatch : public StoreContract {
protected:
    static void settle() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::sendPostedEvents();
    }

    /// A transport whose background work runs at once, on a connection of `account` to a store that
    /// takes records of at most 64 KiB.
    std::unique_ptr<CloudTransport> transport(const std::string& account, const CloudProjectRef& ref) {
        cloud::StoreOptions options;
        options.maxRecordBytes = 65'536;
        auto t = std::make_unique<CloudTransport>(
            std::shared_ptr<cloud::Backend>(world->open(account, options)), ref);
        t->setExecutor([](std::function<void()> job) { job(); });
        t->setScheduler([](double, std::function<void()>) {});
        return t;
    }
};

TEST_P(RefusedBatch, OneRefusedForGoodIsKeptAsideAndNeverHoldsTheOthers) {
    const std::string tooLarge(100'000, 'x');
    struct Case {
        const char* what;
        /// Each group is sent before the answers are let through, so that it goes in one flush.
        std::vector<std::vector<std::string>> groups;
    };
    const std::vector<Case> cases{
        {"the refused batch alone in its flush, others after it",
         {{"Before"}, {tooLarge}, {"After"}, {"Later"}}},
        {"the refused batch first in a flush with others", {{"Before"}, {tooLarge, "After", "Later"}}},
        {"the refused batch between others in one flush", {{"Before", tooLarge, "After"}, {"Later"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const cloud::ZoneID zone = sharedZone();
        const CloudProjectRef ref{zone.zoneName, cloud::kCurrentUserDefaultName, true, "Plans"};
        auto owner = transport("alice", ref);
        std::vector<std::pair<SyncStamp, cloud::CloudErrorCode>> keptAside;
        owner->onKeptAside = [&](const SyncBatch& batch, std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const cloud::CloudError& e) {
                keptAside.emplace_back(batch.stamp, e.code());
            }
        };
        owner->start();
        settle();
        std::uint64_t counter = 1;
        SyncStamp refused;
        for (const std::vector<std::string>& group : c.groups) {
            for (const std::string& name : group) {
                if (name == tooLarge)
                    refused = {counter, 10};
                owner->send(named(counter++, 10, name));
            }
            settle();
        }

        EXPECT_EQ(keptAside, (std::vector<std::pair<SyncStamp, cloud::CloudErrorCode>>{
                                 {refused, cloud::CloudErrorCode::limitExceeded}}))
            << "the refused batch was not told as kept aside, once";
        ASSERT_EQ(owner->pending().size(), 1u) << "a batch is still held back, or the refused one is lost";
        EXPECT_EQ(owner->pending()[0].stamp, refused);
        EXPECT_EQ(owner->keptAside(), std::set<SyncStamp>{refused});

        // Later batches go at once too, and the refused one is not sent or told again.
        owner->send(named(counter++, 10, "Last"));
        settle();
        EXPECT_EQ(keptAside.size(), 1u);
        EXPECT_EQ(owner->pending().size(), 1u);

        auto member = transport("carol", {zone.zoneName, alice->currentUserRecordName(), false, "Plans"});
        std::multiset<std::string> got;
        member->onReceive = [&](std::vector<ReceivedBatch> batches) {
            for (const ReceivedBatch& r : batches)
                got.insert(nameIn(r.batch).value_or(""));
        };
        member->start();
        settle();
        EXPECT_EQ(got, (std::multiset<std::string>{"Before", "After", "Later", "Last"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, RefusedBatch, ::testing::Values(StoreKind::sqlite, StoreKind::postgres),
                         kindName);

} // namespace pelto::refusedbatchtest
