// Two transports of one account on one zone, as two processes of one profile have, send a batch under
// the same name. The store keeps the first; the second counts as sent only when it is that same batch
// (sent again after a lost answer), however the stored one was written. A different batch goes again
// under another client number, with every batch after it not yet stored, and a member gets all. A
// batch the store refuses for good (past one of its limits) is kept aside and told once; it stays
// pending, so that a save keeps it, and the batches before and after it reach the store and a member
// as if it were not there, however they were grouped into flushes. On both stores.

#include "cloud/CloudSharing.h"
#include "cloud/CloudTransport.h"
#include "cloud/store/StoreWorld.h"
#include "core/coding/Coder.h"
#include "core/coding/Json.h"
#include "core/coding/Record.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace pelto::batchnameclashtest {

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

class BatchNameClash : public StoreContract {
protected:
    /// Lets queued answers (and the work they start) run until nothing is left.
    static void settle() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::sendPostedEvents();
    }

    /// A transport whose background work runs at once, on its own connection to the store as
    /// `account` (with the store's `options`).
    std::unique_ptr<CloudTransport> transport(const std::string& account, const CloudProjectRef& ref,
                                              cloud::StoreOptions options = {}) {
        auto t = std::make_unique<CloudTransport>(
            std::shared_ptr<cloud::Backend>(world->open(account, std::move(options))), ref);
        t->setExecutor([](std::function<void()> job) { job(); });
        t->setScheduler([](double, std::function<void()>) {});
        return t;
    }

    /// The document names the batches of the zone carry, each with the name of its record.
    std::map<std::string, std::string> storedNames(const CloudProjectRef& ref) {
        std::map<std::string, std::string> out;
        const auto changes = alice->fetchZoneChanges(cloud::Scope::privateDatabase, CloudSharing::zoneID(ref),
                                                     std::nullopt, 1000);
        for (const cloud::Record& r : changes.changed)
            if (const auto* data = r.get<cloud::Bytes>("data"); data && r.recordType == "Batch")
                if (auto name = nameIn(decodeJson<SyncBatch>(parseJson(data->data))))
                    out[r.id.recordName] = *name;
        return out;
    }
};

TEST_P(BatchNameClash, ARefusedNameCountsAsSentOnlyForTheSameBatch) {
    struct Case {
        const char* what;
        std::string secondName;
        std::optional<std::uint32_t> answer; ///< what the second copy's owner answers for a fresh client
    };
    const std::vector<Case> cases{
        {"the same batch sent again", "First", 77},
        {"another batch under the same name", "Second", 77},
        {"another batch, nobody answering", "Second", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const cloud::ZoneID zone = sharedZone();
        const CloudProjectRef ref{zone.zoneName, cloud::kCurrentUserDefaultName, true, "Plans"};
        auto first = transport("alice", ref);
        auto second = transport("alice", ref);
        std::vector<SyncStamp> asked;
        if (c.answer)
            second->onNameTaken = [&](const std::vector<SyncBatch>& unconfirmed) {
                std::vector<SyncBatch> moved = unconfirmed;
                for (SyncBatch& b : moved) {
                    asked.push_back(b.stamp);
                    b.stamp.client = *c.answer;
                }
                return std::optional(moved);
            };
        std::vector<SyncBatch> secondGot;
        second->onReceive = [&](std::vector<ReceivedBatch> got) {
            for (ReceivedBatch& r : got)
                secondGot.push_back(std::move(r.batch));
        };
        first->start();
        second->start();
        settle();

        first->send(named(2, 10, "First"));
        settle();
        second->refresh();
        settle();
        ASSERT_EQ(secondGot.size(), 1u);
        secondGot.clear();

        second->send(named(2, 10, c.secondName));
        settle();
        EXPECT_TRUE(first->pending().empty());
        EXPECT_TRUE(second->pending().empty()) << "the batch is still waiting to be sent";

        const std::map<std::string, std::string> stored = storedNames(ref);
        EXPECT_EQ(stored.at("batch-2-10"), "First") << "the batch stored first was written over";
        if (c.secondName == "First") {
            EXPECT_TRUE(asked.empty());
            EXPECT_EQ(stored.size(), 1u);
        } else {
            ASSERT_EQ(stored.size(), 2u) << "the second batch never reached the store";
            const auto again = std::find_if(stored.begin(), stored.end(),
                                            [](const auto& entry) { return entry.second == "Second"; });
            ASSERT_NE(again, stored.end());
            EXPECT_NE(again->first, "batch-2-10");
            EXPECT_TRUE(again->first.starts_with("batch-2-")) << again->first << " keeps its counter";
            if (c.answer) {
                EXPECT_EQ(asked, (std::vector<SyncStamp>{SyncStamp{2, 10}}));
                EXPECT_EQ(again->first, "batch-2-77");
            }
            // The batch stored first was passed over as this copy's own; it comes again.
            second->refresh();
            settle();
            EXPECT_TRUE(std::any_of(secondGot.begin(), secondGot.end(),
                                    [](const SyncBatch& b) { return nameIn(b) == "First"; }));
        }

        // A member gets every batch of the zone, each under the client number bound to its sender.
        auto member = transport("carol", {zone.zoneName, alice->currentUserRecordName(), false, "Plans"});
        std::vector<ReceivedBatch> memberGot;
        member->onReceive = [&](std::vector<ReceivedBatch> got) {
            memberGot.insert(memberGot.end(), got.begin(), got.end());
        };
        member->start();
        settle();
        std::set<std::string> names;
        for (const ReceivedBatch& r : memberGot) {
            EXPECT_EQ(r.sender, r.batch.stamp.client);
            names.insert(nameIn(r.batch).value_or(""));
        }
        EXPECT_EQ(names, (std::set<std::string>{"First", c.secondName}));
    }
}

TEST_P(BatchNameClash, TheSameBatchWrittenOtherwiseCountsAsSentAndLaterBatchesMoveWithARefusedOne) {
    struct Case {
        const char* what;
        /// Rewrites the JSON of the batch stored first, which holds the document name "First".
        std::function<std::string(const std::string& json)> storedAs;
        std::vector<std::string> secondSends; ///< the names of batches 2@10, 3@10, ... the second sends
        std::map<std::string, std::string> stored;
    };
    const auto spaced = [](const std::string& json) { return writeJson(parseJson(json)) + "\n"; };
    const auto newer = [](const std::string& json) {
        // A later version of the program, writing keys in another order and a field this one does not
        // know.
        nlohmann::json j = nlohmann::json::parse(json);
        j["madeBy"] = "a later version";
        return j.dump(2);
    };
    const std::vector<Case> cases{
        {"the same batch with other spacing", spaced, {"First"}, {{"batch-2-10", "First"}}},
        {"the same batch written by a later version", newer, {"First"}, {{"batch-2-10", "First"}}},
        {"another batch, and one after it",
         [](const std::string& json) { return json; },
         {"Second", "Third"},
         {{"batch-2-10", "First"}, {"batch-2-77", "Second"}, {"batch-3-77", "Third"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const cloud::ZoneID zone = sharedZone();
        const CloudProjectRef ref{zone.zoneName, cloud::kCurrentUserDefaultName, true, "Plans"};
        {
            cloud::Record r;
            r.recordType = "Batch";
            r.id = {"batch-2-10", zone};
            r.fields["data"] = cloud::Bytes{c.storedAs(writeJson(encodeJson(named(2, 10, "First"))))};
            r.fields["counter"] = std::int64_t{2};
            r.fields["client"] = std::int64_t{10};
            const auto saved = alice->modifyRecords(cloud::Scope::privateDatabase, {r}, {},
                                                    cloud::SavePolicy::ifServerRecordUnchanged, false);
            ASSERT_EQ(saved.saved.size(), 1u);
            ASSERT_TRUE(saved.saved[0].ok());
        }
        auto second = transport("alice", ref);
        second->onNameTaken = [&](const std::vector<SyncBatch>& unconfirmed) {
            std::vector<SyncBatch> moved = unconfirmed;
            for (SyncBatch& b : moved)
                b.stamp.client = 77;
            return std::optional(moved);
        };
        second->start();
        settle();
        // Sent before the answer to the first comes: both wait in one flush or the next.
        for (std::size_t i = 0; i < c.secondSends.size(); ++i)
            second->send(named(2 + i, 10, c.secondSends[i]));
        settle();
        EXPECT_TRUE(second->pending().empty()) << "a batch is still waiting to be sent";
        EXPECT_EQ(storedNames(ref), c.stored);
    }
}

// A client number is bound to the installation that writes under it first: another installation of the
// same account (a profile copied to another computer) makes the same layer ids under it however its
// batch names differ from the first's, so its batches are refused like a name already taken and go on
// under a number of its own. A binding made by a program that names no installation is named by the
// first that does.
TEST_P(BatchNameClash, ANumberBoundToAnotherInstallationOfTheAccountIsRefusedWhateverTheBatchName) {
    struct Case {
        const char* what;
        std::string first, second; ///< the installations of the two copies
        bool secondMoves;
    };
    const std::vector<Case> cases{
        {"another installation, batch names that never meet", "computer A", "computer B", true},
        {"the same installation", "computer A", "computer A", false},
        {"a binding that names no installation, then an installation", "", "computer B", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const cloud::ZoneID zone = sharedZone();
        const CloudProjectRef ref{zone.zoneName, cloud::kCurrentUserDefaultName, true, "Plans"};
        const auto writer = [&](const std::string& installation, std::uint32_t fresh,
                                std::vector<SyncStamp>& asked) {
            auto t = transport("alice", ref);
            t->setInstallation(installation);
            t->onNameTaken = [&asked, fresh](const std::vector<SyncBatch>& unconfirmed) {
                std::vector<SyncBatch> moved = unconfirmed;
                for (SyncBatch& b : moved) {
                    asked.push_back(b.stamp);
                    b.stamp.client = fresh;
                }
                return std::optional(moved);
            };
            t->start();
            return t;
        };
        std::vector<SyncStamp> firstAsked, secondAsked, thirdAsked;
        auto first = writer(c.first, 66, firstAsked);
        auto second = writer(c.second, 77, secondAsked);
        auto third = writer("computer C", 88, thirdAsked);
        settle();
        first->send(named(3, 10, "First"));
        settle();
        second->send(named(1, 10, "Second"));
        settle();
        third->send(named(5, 10, "Third"));
        settle();
        for (const auto* t : {first.get(), second.get(), third.get()})
            EXPECT_TRUE(t->pending().empty()) << "a batch is still waiting to be sent";
        EXPECT_TRUE(firstAsked.empty());
        const std::vector<SyncStamp> secondMoved =
            c.secondMoves ? std::vector<SyncStamp>{SyncStamp{1, 10}} : std::vector<SyncStamp>{};
        EXPECT_EQ(secondAsked, secondMoved);
        EXPECT_EQ(thirdAsked, (std::vector<SyncStamp>{SyncStamp{5, 10}}))
            << "a third installation wrote under a number bound to another";
        std::map<std::string, std::string> expected{{"batch-3-10", "First"}, {"batch-5-88", "Third"}};
        expected[c.secondMoves ? "batch-1-77" : "batch-1-10"] = "Second";
        EXPECT_EQ(storedNames(ref), expected);
    }
}

TEST_P(BatchNameClash, ABatchRefusedForGoodIsKeptAsideAndNeverHoldsTheOthers) {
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
        // The store takes records of at most 64 KiB.
        cloud::StoreOptions limited;
        limited.maxRecordBytes = 65'536;
        auto owner = transport("alice", ref, limited);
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

        auto member =
            transport("carol", {zone.zoneName, alice->currentUserRecordName(), false, "Plans"}, limited);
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

INSTANTIATE_TEST_SUITE_P(Stores, BatchNameClash, ::testing::Values(StoreKind::sqlite, StoreKind::postgres),
                         kindName);

} // namespace pelto::batchnameclashtest
