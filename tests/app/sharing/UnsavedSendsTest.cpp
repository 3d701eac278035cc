// A copy that ends without saving after its batches reached the store (killed, crashed, or closed
// without saving) opens again from a file that lacks them, with the clock the file kept. Its next
// batch must not take the name of one already in the store, and the lost edit comes back from the
// zone.

#include "ShareFixture.h"

#include "cloud/CloudSharing.h"

namespace unsavedsendstest {

using namespace pelto;
using namespace pelto::sharetesting;

class UnsavedSends : public ShareFixture {
protected:
    void SetUp() override {
        ShareFixture::SetUp();
        ref = sharedProject();
        owner = side(alice, "alice");
        member = side(carol, "carol");
        owner->projects->remember(ref, file("Plans.pelt"));
        member->projects->remember(joined(ref), file("Joined.pelt"));
    }

    /// The names of the batch records in the project's zone, in the order the feed gives them.
    std::vector<std::string> batchNames() {
        std::vector<std::string> names;
        auto changes = alice->fetchZoneChanges(cloud::Scope::privateDatabase, CloudSharing::zoneID(ref),
                                               std::nullopt, 1000);
        for (const cloud::Record& r : changes.changed)
            if (r.recordType == "Batch")
                names.push_back(r.id.recordName);
        return names;
    }

    /// The owner's program started again on the same settings and data, opening `file`.
    std::unique_ptr<Editor> reopen(const Document& file) {
        owner->controller = makeController(*owner);
        auto e = std::make_unique<Editor>(file, clock);
        e->setFilePath(this->file("Plans.pelt").string());
        owner->controller->connect(*e, ref, false);
        settle();
        return e;
    }

    /// The owner's editor of client 7, connected through a store that then stops taking batches.
    std::unique_ptr<Editor> connectedWhileBatchesCannotBeStored() {
        blockable = std::make_shared<BlockableStore>(alice);
        owner = side(blockable, "alice");
        owner->projects->remember(ref, file("Plans.pelt"));
        auto e = editor(7, "Plans.pelt");
        owner->controller->connect(*e, ref, false);
        settle();
        blockable->blocked = true;
        return e;
    }

    CloudProjectRef ref;
    std::unique_ptr<Side> owner, member;
    std::shared_ptr<BlockableStore> blockable;
};

TEST_F(UnsavedSends, ACopyEndedBeforeSavingNeverReusesABatchNameAndGetsItsEditBack) {
    auto e = editor(7, "Plans.pelt");
    owner->controller->connect(*e, ref, false);
    settle();
    const Document onDisk = e->document();

    e->edit([](Document& d) { d.name = "Sent but never saved"; });
    e->commit("Rename", false);
    settle();
    ASSERT_EQ(batchNames().size(), 1u);
    // The program ends without saving: nothing of the edit is in the file.
    owner->controller.reset();
    e.reset();

    auto again = reopen(onDisk);
    EXPECT_NE(again->document().clientID(), 7u) << "the old number would send under the old names";
    EXPECT_EQ(again->document().name, "Sent but never saved") << "the edit in the store comes back";

    again->edit([](Document& d) { d.name = "After the restart"; });
    again->commit("Rename", false);
    settle();
    const std::vector<std::string> names = batchNames();
    ASSERT_EQ(names.size(), 2u) << "the second batch took the name of the first";
    EXPECT_NE(names[0], names[1]);

    // A peer reading the zone from its start ends where the restarted copy is.
    auto peer = editor(9, "Joined.pelt");
    member->controller->connect(*peer, joined(ref), false);
    settle();
    EXPECT_EQ(peer->document().name, "After the restart");
}

TEST_F(UnsavedSends, ASavedCopyKeepsItsClientNumber) {
    auto e = editor(7, "Plans.pelt");
    owner->controller->connect(*e, ref, false);
    settle();
    e->edit([](Document& d) { d.name = "Saved"; });
    e->commit("Rename", false);
    settle();
    e->markSaved(file("Plans.pelt").string());
    const Document onDisk = e->document();
    owner->controller.reset();
    e.reset();

    auto again = reopen(onDisk);
    EXPECT_EQ(again->document().clientID(), 7u);
    again->edit([](Document& d) { d.name = "Saved again"; });
    again->commit("Rename", false);
    settle();
    EXPECT_EQ(batchNames().size(), 2u);
}

TEST_F(UnsavedSends, ABatchIsNeverWrittenOverInTheStore) {
    // Even without the mark (it could not be written), an older batch of the same name stays.
    auto e = editor(7, "Plans.pelt");
    owner->controller->connect(*e, ref, false);
    settle();
    const Document onDisk = e->document();
    e->edit([](Document& d) { d.name = "First"; });
    e->commit("Rename", false);
    settle();
    owner->controller.reset();
    e.reset();
    owner->projects->clearUnsavedSends(ref);

    auto again = reopen(onDisk);
    // The earlier batch the file lacks is, for all the program can tell, another writer's under the
    // number: it is taken, and the program goes on under a number of its own.
    EXPECT_EQ(again->document().name, "First");
    EXPECT_NE(again->document().clientID(), 7u);
    again->edit([](Document& d) { d.name = "Second"; });
    again->commit("Rename", false);
    settle();
    auto changes =
        alice->fetchZoneChanges(cloud::Scope::privateDatabase, CloudSharing::zoneID(ref), std::nullopt, 1000);
    bool secondStored = false;
    for (const cloud::Record& r : changes.changed) {
        if (r.recordType != "Batch")
            continue;
        const auto* data = r.get<cloud::Bytes>("data");
        ASSERT_NE(data, nullptr);
        if (r.id.recordName == "batch-1-7")
            EXPECT_NE(data->data.find("First"), std::string::npos) << "the stored batch was written over";
        else
            secondStored = secondStored || data->data.find("Second") != std::string::npos;
    }
    // The later batch of that name goes again under a name of its own rather than being lost.
    EXPECT_TRUE(secondStored);
}

// A save while the store has not confirmed the batches puts them in the file alone: a copy of the file
// made then (a backup) that later takes the project over must not name its next batch like the one
// the program sent after the save, which a peer holds over the live link.
TEST_F(UnsavedSends, ASaveBeforeTheStoreConfirmedKeepsTheMark) {
    auto e = connectedWhileBatchesCannotBeStored();
    e->edit([](Document& d) { d.name = "Saved unconfirmed"; });
    e->commit("Rename", false);
    settle();
    e->markSaved(file("Plans.pelt").string());
    const Document backup = e->document();
    e->edit([](Document& d) { d.name = "Sent after the save"; });
    e->commit("Rename", false);
    settle();
    ASSERT_EQ(owner->controller->transport(*e)->pending().size(), 2u);
    const SyncStamp later = owner->controller->transport(*e)->pending().back().stamp;
    // Saved as the program quits, its file is put away; the backup is opened in its place.
    e->markSaved(file("Plans.pelt").string());
    owner->controller.reset();
    e.reset();
    blockable->blocked = false;

    auto again = reopen(backup);
    EXPECT_NE(again->document().clientID(), 7u) << "the backup's next batch takes the later batch's name";
    again->edit([](Document& d) { d.name = "Made in the backup"; });
    again->commit("Rename", false);
    settle();
    for (const std::string& name : batchNames())
        EXPECT_NE(name, "batch-" + std::to_string(later.counter) + "-7");
}

// A file keeps a batch the store has not confirmed; the next run finds another batch under its name
// (another writer of the number) and sends it again under a number of its own, and ends without the
// file being saved. The run after it sends the kept batch as it was moved: the store holds its edit
// once, and the document names the layer it made as the store does.
TEST_F(UnsavedSends, ABatchMovedOnceIsNotMovedAgainByARunAfterOneThatEndedWithoutSaving) {
    auto e = connectedWhileBatchesCannotBeStored();
    e->edit([](Document& d) { d.create(NodeKind::rectangle, "Made offline", d.pages().front()); });
    e->commit("Rectangle", false);
    settle();
    // Saved with the batch kept unsent, as the file keeps it.
    const std::vector<SyncBatch> unsent = owner->controller->transport(*e)->pending();
    ASSERT_EQ(unsent.size(), 1u);
    e->markSaved(file("Plans.pelt").string());
    const Document onDisk = e->document();
    owner->controller.reset();
    e.reset();
    blockable->blocked = false;
    // Another writer of the number stored its batch under that name meanwhile.
    auto other = transport(alice, ref);
    SyncBatch taken;
    taken.stamp = unsent.front().stamp;
    taken.changes.push_back(SyncChange::documentName("Named elsewhere"));
    other->start();
    other->send(taken);
    settle();

    const auto run = [&] {
        owner->controller = makeController(*owner);
        auto again = std::make_unique<Editor>(onDisk, clock);
        again->setFilePath(file("Plans.pelt").string());
        owner->controller->connect(*again, ref, false, unsent);
        settle();
        EXPECT_TRUE(owner->controller->transport(*again)->pending().empty());
        return again;
    };
    // Ended without saving: the file is as it was.
    run().reset();
    owner->controller.reset();
    auto last = run();

    const auto made = [](const Document& doc) {
        std::vector<NodeID> out;
        for (const NodeID id : doc.allNodeIDs())
            if (doc.find(id)->name == "Made offline")
                out.push_back(id);
        return out;
    };
    auto peer = editor(9, "Joined.pelt");
    member->controller->connect(*peer, joined(ref), false);
    settle();
    const std::vector<NodeID> atPeer = made(peer->document());
    EXPECT_EQ(atPeer.size(), 1u) << "the edit reached the store twice";
    EXPECT_EQ(made(last->document()), atPeer) << "the document names the layer otherwise than the store";
}

} // namespace unsavedsendstest
