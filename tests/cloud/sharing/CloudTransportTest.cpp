// Batches and presence through a project's zone between the owner's and a member's transports, on
// a clock the test moves and with background work answered when the test lets events through.

#include "SharingFixture.h"

#include "core/coding/Coder.h"
#include "core/coding/Json.h"
#include "core/coding/Record.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <fstream>

namespace cloudtransporttest {

using namespace pelto;
using namespace pelto::cloudtesting;
using cloud::CloudErrorCode;

SyncBatch batch(std::uint64_t counter, std::uint32_t client, std::string name = "Doc") {
    SyncBatch b;
    b.stamp = {counter, client};
    b.changes.push_back(SyncChange::documentName(std::move(name)));
    return b;
}

PresenceState state(const std::string& name) {
    PresenceState s;
    s.name = name;
    return s;
}

class Transport : public SharingFixture {
protected:
    void SetUp() override {
        SharingFixture::SetUp();
        ref = sharedProject();
    }

    /// Hooks a transport's callbacks to lists the test reads.
    struct Seen {
        std::vector<ReceivedBatch> batches;
        std::vector<CloudPresenceEntry> presence;
        std::vector<std::uint32_t> removed;
        std::vector<CloudErrorCode> errors;
        int presenceCalls = 0;
    };
    void watch(CloudTransport& t, Seen& seen) {
        t.onReceive = [&seen](std::vector<ReceivedBatch> b) {
            seen.batches.insert(seen.batches.end(), b.begin(), b.end());
        };
        t.onPresence = [&seen](std::vector<CloudPresenceEntry> p, std::vector<std::uint32_t> r) {
            ++seen.presenceCalls;
            seen.presence.insert(seen.presence.end(), p.begin(), p.end());
            seen.removed.insert(seen.removed.end(), r.begin(), r.end());
        };
        t.onError = [&seen](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const cloud::CloudError& c) {
                seen.errors.push_back(c.code());
            } catch (...) {
                seen.errors.push_back(CloudErrorCode::internalError);
            }
        };
    }

    std::optional<cloud::Record> stored(const std::string& name) {
        auto r = alice->fetchRecords(cloud::Scope::privateDatabase, {{name, CloudSharing::zoneID(ref)}},
                                     std::nullopt);
        return r.at(0).record;
    }

    CloudProjectRef ref;
};

TEST_F(Transport, BatchesTravelBothWaysWithTheirBoundSender) {
    auto owner = transport(alice, ref);
    auto member = transport(carol, joined(ref));
    Seen ownerSaw, memberSaw;
    watch(*owner, ownerSaw);
    watch(*member, memberSaw);
    owner->start();
    member->start();
    settle();

    owner->send(batch(1, 10));
    member->send(batch(1, 20));
    settle();
    EXPECT_TRUE(owner->pending().empty());
    EXPECT_TRUE(member->pending().empty());
    owner->refresh();
    member->refresh();
    settle();
    // Each sees both, its own included, each with the client number bound to its author.
    ASSERT_EQ(ownerSaw.batches.size(), 2u);
    ASSERT_EQ(memberSaw.batches.size(), 2u);
    for (const auto& b : memberSaw.batches)
        EXPECT_EQ(b.sender, b.batch.stamp.client);
    EXPECT_EQ(memberSaw.batches[0].batch, batch(1, 10));

    // A later poll brings only what is new.
    owner->send(batch(2, 10));
    settle();
    member->refresh();
    settle();
    ASSERT_EQ(memberSaw.batches.size(), 3u);
    EXPECT_EQ(memberSaw.batches[2].batch.stamp.counter, 2u);

    // The member cannot write under the owner's client number.
    member->send(batch(5, 10));
    settle();
    ASSERT_FALSE(memberSaw.errors.empty());
    EXPECT_EQ(memberSaw.errors.back(), CloudErrorCode::permissionFailure);
    EXPECT_EQ(member->pending().size(), 1u);
    EXPECT_TRUE(ownerSaw.errors.empty());
}

TEST_F(Transport, AWakeDuringAPollLooksOnceMoreAnIntervalLaterAndOneBetweenPollsLooksAtOnce) {
    auto owner = transport(alice, ref);
    auto member = transport(carol, joined(ref));
    Seen memberSaw;
    watch(*member, memberSaw);
    owner->start();
    member->start();
    settle();

    // The member's poll has read the feed but not answered yet when the owner's batch lands and the
    // store announces it: the poll under way missed it, so the member looks once more, an interval
    // after that poll began.
    member->refresh();
    owner->send(batch(1, 10));
    member->wake();
    settle();
    EXPECT_TRUE(memberSaw.batches.empty()) << "polled again back to back";
    advance(member->pollInterval);
    ASSERT_EQ(memberSaw.batches.size(), 1u) << "found without waiting for the timer";

    // Between polls, an interval after the last one a wake-up started, a wake-up polls at once.
    advance(member->pollInterval);
    owner->send(batch(2, 10));
    settle();
    member->wake();
    settle();
    EXPECT_EQ(memberSaw.batches.size(), 2u);
}

// Anyone may announce a change, as often as they like and whether or not they share a zone with the
// member: each of the member's programs answers with at most one poll an interval.
TEST_F(Transport, AnnouncementsCostAtMostOnePollAnInterval) {
    auto counted = std::make_shared<FaultyStore>(carol);
    auto member = transport(counted, joined(ref));
    member->start();
    settle();
    struct Case {
        const char* what;
        bool duringAPoll;
    };
    const std::vector<Case> cases{{"between polls", false}, {"during a poll", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        advance(member->pollInterval);
        const int before = counted->changeCalls;
        if (c.duringAPoll)
            member->refresh(); // its answer waits for the events the test lets through
        for (int i = 0; i < 50; ++i) {
            member->wake();
            settle();
        }
        EXPECT_EQ(counted->changeCalls - before, 1) << "polls in the interval the announcements came in";
        for (int interval = 1; interval <= 3; ++interval) {
            advance(member->pollInterval / 2);
            member->wake();
            settle();
            advance(member->pollInterval / 2);
            EXPECT_EQ(counted->changeCalls - before, 1 + interval) << "after " << interval << " intervals";
        }
    }
}

// A change token that expires as soon as it is used after a full read (another account keeps changing
// the zone's counters) makes the member read the zone from its start less and less often, not at
// every poll.
TEST_F(Transport, ATokenThatExpiresRightAfterAFullReadBacksOff) {
    // Every token, or every second use of one: an account that changes the zone's counters every
    // other interval lets one poll answer between its expiries, which must not undo the back-off.
    for (const int every : {1, 2}) {
        SCOPED_TRACE("a token expires at every " + std::to_string(every) + ". use");
        auto counted = std::make_shared<FaultyStore>(carol);
        counted->expireEveryNthUse = every;
        auto member = transport(counted, joined(ref));
        member->start();
        settle();
        for (int poll = 0; poll < 60; ++poll) {
            advance(member->pollInterval);
            member->refresh();
            settle();
        }
        EXPECT_LE(counted->fullReads, 9) << "of " << counted->changeCalls << " pages asked for in 60 polls";
        EXPECT_GE(counted->fullReads, 3) << "the member stopped reading the zone";

        // Once tokens hold again, polls read only what is new.
        counted->expireEveryNthUse = 0;
        const int backedOff = counted->fullReads;
        for (int poll = 0; poll < 100 && counted->fullReads == backedOff; ++poll) {
            advance(member->pollInterval);
            member->refresh();
            settle();
        }
        ASSERT_GT(counted->fullReads, backedOff) << "the member never read the zone again";
        const int fullReads = counted->fullReads;
        for (int poll = 0; poll < 5; ++poll) {
            advance(member->pollInterval);
            member->refresh();
            settle();
        }
        EXPECT_EQ(counted->fullReads, fullReads);
        member->stop();
        settle();
    }
}

// Records of a type the program does not read, however large and however often rewritten, are not
// sent to it: its polls fetch the batches, presence and share changes it uses and nothing more.
TEST_F(Transport, RecordsOfATypeTheProgramDoesNotReadAreNotFetched) {
    auto owner = transport(alice, ref);
    auto counted = std::make_shared<FaultyStore>(carol);
    auto member = transport(counted, joined(ref));
    Seen memberSaw;
    watch(*member, memberSaw);
    owner->start();
    member->start();
    settle();
    std::vector<cloud::Record> notes;
    for (int i = 0; i < 30; ++i) {
        cloud::Record r;
        r.recordType = "Note";
        r.id = {"note-" + std::to_string(i), CloudSharing::zoneID(ref)};
        r.fields["body"] = cloud::Bytes{std::string(512 * 1024, '\0')};
        notes.push_back(std::move(r));
    }
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round == 1 ? "written" : "rewritten");
        const std::size_t before = counted->fieldBytes;
        ASSERT_TRUE(
            alice->modifyRecords(cloud::Scope::privateDatabase, notes, {}, cloud::SavePolicy::allKeys, true)
                .saved.at(0)
                .ok());
        owner->send(batch(static_cast<std::uint64_t>(round), 10));
        settle();
        advance(member->pollInterval);
        member->refresh();
        settle();
        ASSERT_EQ(memberSaw.batches.size(), static_cast<std::size_t>(round));
        EXPECT_LT(counted->fieldBytes - before, 64u * 1024) << "the member was sent the notes";
    }
}

TEST_F(Transport, AViewerWritesNothing) {
    auto viewer = transport(bob, joined(ref));
    Seen seen;
    watch(*viewer, seen);
    viewer->start();
    viewer->send(batch(1, 30));
    settle();
    ASSERT_EQ(seen.errors.size(), 1u);
    EXPECT_EQ(seen.errors[0], CloudErrorCode::permissionFailure);
    EXPECT_FALSE(stored("batch-1-30"));
}

TEST_F(Transport, LargeBatchesTravelAsFilesFromTheFirstByteOverTheLimit) {
    auto owner = transport(alice, ref);
    owner->start();
    settle();
    const std::size_t base = writeJson(encodeJson(batch(1, 10, ""))).size();
    struct Case {
        std::uint64_t counter;
        std::size_t jsonSize;
        bool inlined;
    };
    const Case cases[] = {{1, CloudTransport::inlineLimit, true},
                          {2, CloudTransport::inlineLimit + 1, false}};
    for (const auto& c : cases) {
        SyncBatch b = batch(c.counter, 10, std::string(c.jsonSize - base, 'x'));
        ASSERT_EQ(writeJson(encodeJson(b)).size(), c.jsonSize);
        owner->send(b);
        settle();
        auto record = stored("batch-" + std::to_string(c.counter) + "-10");
        ASSERT_TRUE(record);
        EXPECT_EQ(record->get<cloud::Bytes>("data") != nullptr, c.inlined) << c.jsonSize;
        EXPECT_EQ(record->get<cloud::Asset>("file") != nullptr, !c.inlined) << c.jsonSize;
    }
    // Both come back whole.
    auto member = transport(carol, joined(ref));
    Seen seen;
    watch(*member, seen);
    member->start();
    settle();
    ASSERT_EQ(seen.batches.size(), 2u);
    for (const auto& b : seen.batches)
        EXPECT_EQ(
            std::get<std::string>(b.batch.changes.at(0).value).size(),
            (b.batch.stamp.counter == 1 ? CloudTransport::inlineLimit : CloudTransport::inlineLimit + 1) -
                base);
}

TEST_F(Transport, PresenceIsSavedAtMostOnceASecondAndOnlyTheNewest) {
    auto faulty = std::make_shared<FaultyStore>(alice);
    auto owner = transport(faulty, ref);
    owner->start();
    settle();
    const int before = faulty->modifyCalls;
    owner->sendPresence(state("one"), 10);
    settle();
    advance(0.2);
    owner->sendPresence(state("two"), 10);
    advance(0.2);
    owner->sendPresence(state("three"), 10);
    settle();
    EXPECT_EQ(faulty->modifyCalls - before, 1);
    EXPECT_EQ(cloud::Bytes{encodePresence(state("one"))}, *stored("presence-10")->get<cloud::Bytes>("data"));
    advance(0.59);
    EXPECT_EQ(faulty->modifyCalls - before, 1);
    advance(0.02);
    EXPECT_EQ(faulty->modifyCalls - before, 2);
    EXPECT_EQ(cloud::Bytes{encodePresence(state("three"))},
              *stored("presence-10")->get<cloud::Bytes>("data"));
}

TEST_F(Transport, PresenceRetriesNetworkFailuresFiveTimesInARow) {
    auto faulty = std::make_shared<FaultyStore>(alice);
    auto owner = transport(faulty, ref);
    owner->start();
    settle();
    faulty->modifyFailures.assign(6, CloudErrorCode::networkFailure);
    owner->sendPresence(state("one"), 10);
    settle();
    for (int i = 0; i < 10; ++i)
        advance(1.0);
    EXPECT_TRUE(faulty->modifyFailures.empty()) << "six attempts were made";
    EXPECT_FALSE(stored("presence-10")) << "the sixth failure dropped the state";

    // A success resets the count, after which a network failure is retried again; another kind of
    // failure drops the state at once.
    faulty->modifyFailures = {std::nullopt, CloudErrorCode::networkFailure, std::nullopt,
                              CloudErrorCode::permissionFailure};
    owner->sendPresence(state("two"), 10);
    for (int i = 0; i < 2; ++i)
        advance(1.0);
    owner->sendPresence(state("three"), 10);
    for (int i = 0; i < 3; ++i)
        advance(1.0);
    EXPECT_EQ(cloud::Bytes{encodePresence(state("three"))},
              *stored("presence-10")->get<cloud::Bytes>("data"));
    owner->sendPresence(state("four"), 10);
    for (int i = 0; i < 3; ++i)
        advance(1.0);
    EXPECT_TRUE(faulty->modifyFailures.empty());
    EXPECT_EQ(cloud::Bytes{encodePresence(state("three"))},
              *stored("presence-10")->get<cloud::Bytes>("data"));
}

TEST_F(Transport, ANewerStateDuringAFailedSaveIsSavedInstead) {
    auto faulty = std::make_shared<FaultyStore>(alice);
    auto owner = transport(faulty, ref);
    owner->setExecutor([](std::function<void()> job) { job(); });
    owner->start();
    settle();
    faulty->modifyFailures = {CloudErrorCode::networkFailure};
    owner->sendPresence(state("old"), 10); // fails; its answer waits in the event queue
    owner->sendPresence(state("new"), 10);
    settle();
    advance(1.0);
    EXPECT_EQ(cloud::Bytes{encodePresence(state("new"))}, *stored("presence-10")->get<cloud::Bytes>("data"));
}

TEST_F(Transport, PresenceComesAndGoes) {
    auto owner = transport(alice, ref);
    auto member = transport(carol, joined(ref));
    Seen seen;
    watch(*member, seen);
    owner->start();
    member->start();
    settle();
    owner->sendPresence(state("Alice"), 10);
    settle();
    member->refresh();
    settle();
    ASSERT_EQ(seen.presence.size(), 1u);
    EXPECT_EQ(seen.presence[0].client, 10u);
    EXPECT_EQ(seen.presence[0].state.name, "Alice");
    EXPECT_EQ(seen.presence[0].author, alice->currentUserRecordName());

    // The room record and a record whose client number was never bound are passed over.
    cloud::Record room;
    room.recordType = "Presence";
    room.id = {"room", CloudSharing::zoneID(ref)};
    room.fields["data"] = cloud::Bytes{std::string(32, 'k')};
    room.fields["client"] = std::int64_t(0);
    cloud::Record unnamed = room;
    unnamed.id.recordName = "presence-77";
    unnamed.fields = {{"data", cloud::Bytes{encodePresence(state("Mallory"))}}};
    alice->modifyRecords(cloud::Scope::privateDatabase, {room, unnamed}, {}, cloud::SavePolicy::allKeys,
                         false);
    member->refresh();
    settle();
    EXPECT_EQ(seen.presence.size(), 1u);

    // Deletions: only presence-<n> names a client that left; "room" does not. A poll with nothing but
    // deletions still reports them.
    const int calls = seen.presenceCalls;
    owner->removePresence(10);
    settle();
    alice->modifyRecords(cloud::Scope::privateDatabase, {}, {room.id}, cloud::SavePolicy::allKeys, false);
    member->refresh();
    settle();
    EXPECT_EQ(seen.presenceCalls, calls + 1);
    EXPECT_EQ(seen.removed, (std::vector<std::uint32_t>{10}));

    owner->sendPresence(state("again"), 11);
    settle();
    owner->removePresenceBeforeQuit(11, 5.0);
    EXPECT_FALSE(stored("presence-11"));
}

TEST_F(Transport, AFailedPageDeliversNothingAndKeepsTheToken) {
    auto owner = transport(alice, ref);
    owner->start();
    settle();
    for (std::uint64_t i = 1; i <= 3; ++i)
        owner->send(batch(i, 10));
    settle();

    auto faulty = std::make_shared<FaultyStore>(carol);
    faulty->pageSize = 2;
    auto member = transport(faulty, joined(ref));
    Seen seen;
    watch(*member, seen);
    faulty->changeFailures = {std::nullopt, CloudErrorCode::networkFailure};
    member->start();
    settle();
    EXPECT_TRUE(seen.batches.empty());
    ASSERT_EQ(seen.errors.size(), 1u);
    member->refresh();
    settle();
    EXPECT_EQ(seen.batches.size(), 3u) << "the next poll starts where the old token stood";

    // An expired token is dropped silently, and the poll after reads the whole zone again.
    faulty->changeFailures = {CloudErrorCode::changeTokenExpired};
    member->refresh();
    settle();
    EXPECT_EQ(seen.batches.size(), 3u);
    EXPECT_EQ(seen.errors.size(), 1u);
    member->refresh();
    settle();
    EXPECT_EQ(seen.batches.size(), 6u);
}

TEST_F(Transport, PendingBatchesFollowStartWritableAndTheZone) {
    auto owner = transport(alice, ref);
    owner->send(batch(1, 10));
    settle();
    EXPECT_EQ(owner->pending().size(), 1u) << "kept until start";
    owner->setWaitsForZone(true);
    owner->start();
    settle();
    EXPECT_EQ(owner->pending().size(), 1u) << "kept while the zone is being made";
    owner->zoneIsReady();
    settle();
    EXPECT_TRUE(owner->pending().empty());
    EXPECT_TRUE(stored("batch-1-10"));

    owner->stop();
    owner->send(batch(2, 10));
    owner->setWritable(false);
    EXPECT_TRUE(owner->pending().empty());
    owner->send(batch(3, 10));
    EXPECT_TRUE(owner->pending().empty()) << "dropped while not writable";

    // A batch that already exists counts as saved.
    owner->setWritable(true);
    owner->start();
    owner->send(batch(1, 10));
    settle();
    EXPECT_TRUE(owner->pending().empty());
}

// A flush that finds the store busy is tried again at the next tick; only when that one finds it
// busy too do the changes count as waiting for the store, and they stop once it has taken them all.
TEST_F(Transport, ChangesWaitForTheStoreOnceItWasBusyTwiceInARowUntilItTakesThem) {
    using Answers = std::vector<std::optional<CloudErrorCode>>;
    struct Case {
        const char* what;
        Answers answers;        ///< of the flushes in turn; then the store takes the batch
        std::vector<bool> told; ///< what the transport says, in turn
    };
    const auto busy = CloudErrorCode::zoneBusy;
    for (const Case& c : {Case{"busy once", {busy}, {}}, Case{"busy twice", {busy, busy}, {true, false}},
                          Case{"busy three times", {busy, busy, busy}, {true, false}},
                          Case{"busy, lost, busy", {busy, CloudErrorCode::networkFailure, busy}, {}}}) {
        SCOPED_TRACE(c.what);
        auto faulty = std::make_shared<FaultyStore>(alice);
        auto owner = transport(faulty, ref);
        // The ticks that try the flush again come at once.
        owner->pollInterval = 0.001;
        std::vector<bool> told;
        owner->onWaitingChanged = [&](bool waiting) { told.push_back(waiting); };
        owner->start();
        settle();
        faulty->modifyFailures = c.answers;
        owner->send(batch(static_cast<std::uint64_t>(c.answers.size()) + 40, 10));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!owner->pending().empty() && std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        EXPECT_TRUE(faulty->modifyFailures.empty());
        EXPECT_TRUE(owner->pending().empty()) << "the store never took the batch";
        EXPECT_EQ(told, c.told);
        EXPECT_FALSE(owner->waitsForStore());
    }
}

// Batches handed over before the start (those a file kept unsent) go with the start itself, not at
// the first tick of the poll timer, which a program that ends soon may never see.
TEST_F(Transport, BatchesQueuedBeforeTheStartGoWithIt) {
    auto owner = transport(alice, ref);
    owner->send(batch(1, 10));
    owner->send(batch(2, 10));
    settle();
    ASSERT_EQ(owner->pending().size(), 2u);
    owner->start();
    settle();
    EXPECT_TRUE(owner->pending().empty());
    EXPECT_TRUE(stored("batch-1-10"));
    EXPECT_TRUE(stored("batch-2-10"));
}

TEST_F(Transport, RecordsThatDoNotDecodeArePassedOver) {
    const cloud::ZoneID zone = CloudSharing::zoneID(ref);
    auto record = [&](const std::string& name, cloud::FieldValue data, std::optional<std::int64_t> client) {
        cloud::Record r;
        r.recordType = "Batch";
        r.id = {name, zone};
        r.fields["data"] = std::move(data);
        if (client)
            r.fields["client"] = *client;
        return r;
    };
    const std::string good = writeJson(encodeJson(batch(1, 10)));
    // Nested without end, in the record itself and in a large batch's file.
    const auto deep = [&](std::size_t depth) {
        return good.substr(0, good.size() - 1) + R"(,"x":)" + std::string(depth, '[') +
               std::string(depth, ']') + "}";
    };
    TempFolder folder;
    const std::filesystem::path deepFile = folder.path() / "deep-batch.json";
    std::ofstream(deepFile, std::ios::binary) << deep(1000000);
    cloud::Record largeDeep = record("batch-7-10", cloud::Bytes{}, 10);
    largeDeep.fields.erase("data");
    largeDeep.fields["file"] = cloud::Asset{deepFile};
    alice->modifyRecords(cloud::Scope::privateDatabase,
                         {record("batch-1-10", cloud::Bytes{good}, 10),
                          record("batch-2-10", cloud::Bytes{"{"}, 10),
                          record("batch-3-10", std::string("not bytes"), 10),
                          record("batch-4-10", cloud::Bytes{good}, std::nullopt),
                          record("batch-5-10", cloud::Bytes{good}, (std::int64_t(1) << 32) + 10),
                          record("batch-6-10", cloud::Bytes{deep(100000)}, 10), largeDeep},
                         {}, cloud::SavePolicy::allKeys, false);
    auto member = transport(carol, joined(ref));
    Seen seen;
    watch(*member, seen);
    member->start();
    settle();
    ASSERT_EQ(seen.batches.size(), 1u);
    EXPECT_EQ(seen.batches[0].sender, 10u);
}

TEST(PresenceReader, APresenceLargerThanAnyPresenceIsPassedOverUnread) {
    cloud::Record r;
    r.recordType = cloud::kPresenceRecordType;
    r.id = {"presence-5", {"project", "alice"}};
    r.fields["client"] = std::int64_t(5);
    struct Case {
        const char* what;
        std::size_t nameBytes;
        bool read;
    };
    const std::vector<Case> cases{{"a presence of a few bytes", 10, true},
                                  {"one just past the limit", cloud::kMaxPresenceBytes, false},
                                  {"one of a megabyte", 1 << 20, false}};
    for (const auto& c : cases) {
        r.fields["data"] =
            cloud::Bytes{"{\"name\":\"" + std::string(c.nameBytes, 'p') + "\",\"selection\":[]}"};
        EXPECT_EQ(CloudTransport::decodePresence(r).has_value(), c.read) << c.what;
    }
}

} // namespace cloudtransporttest
