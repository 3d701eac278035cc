// A writer's history forks when an older state of its file takes the project over (a backup used as
// the shared file, or one restored over it) after the newer state sent more under the client number,
// to a peer that holds it over the live link and to no store. Whichever road the older state takes,
// it gives the number up before it stamps or names anything: the peer takes its batches, not ones
// named like those it holds, and its layers, not ones with the ids of those it holds; a newcomer
// that reads the store has all the store has.

#include "SyncPeers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pelto::syncforktest {

using testing::add;
using testing::documentDifference;
using testing::firstPage;
using testing::Peer;
using testing::reopened;
using testing::treeProblem;

constexpr std::uint32_t writer = 10; ///< the number of the program that made the file
constexpr std::uint32_t peer = 20;

bool holds(const Document& doc, const std::string& name) {
    for (const NodeID id : doc.allNodeIDs())
        if (doc.find(id)->name == name)
            return true;
    return false;
}

/// The file's bytes read by a program running under `client`, as it opens a file.
Document opened(const std::string& file, std::uint32_t client) {
    Document doc = DocumentFile::decode(file, {});
    doc.setClientID(client);
    (void)doc.takeChanges();
    return doc;
}

TEST(SyncFork, AnOlderStateThatTakesTheProjectOverNamesNothingLikeWhatTheNewerOneSent) {
    struct Road {
        const char* what;
        /// From the backup's bytes to the document that goes on, under the writer's program.
        std::function<Document(const std::string&)> takeOver;
    };
    const std::vector<Road> roads{
        {"the backup taken over",
         [](const std::string& backup) {
             Document doc = opened(backup, writer);
             doc.retireClientID();
             return doc;
         }},
        {"the backup taken over, saved, and opened again by the writer's program",
         [](const std::string& backup) {
             Document doc = opened(backup, writer);
             doc.retireClientID();
             return opened(DocumentFile::encode(doc), writer);
         }},
        {"the backup taken over twice, saved between",
         [](const std::string& backup) {
             Document doc = opened(backup, writer);
             doc.retireClientID();
             Document again = opened(DocumentFile::encode(doc), writer);
             again.retireClientID();
             return opened(DocumentFile::encode(again), writer);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        Document base;
        (void)base.takeChanges();
        Peer original(base, writer), running(base, peer);
        std::vector<SyncBatch> store;
        const auto rectangle = [](const char* name) {
            return [=](Document& d) { add(d, NodeKind::rectangle, firstPage(d), name); };
        };

        const testing::Step saved = original.step(rectangle("Before the backup"));
        ASSERT_TRUE(saved.batch);
        store.push_back(*saved.batch);
        EXPECT_FALSE(running.receive(*saved.batch));
        const std::string backup = DocumentFile::encode(original.doc);
        // The store is out of reach: the newer state's edit reaches the running peer alone.
        const testing::Step newer = original.step(rectangle("Newer"));
        ASSERT_TRUE(newer.batch);
        EXPECT_FALSE(running.receive(*newer.batch));

        const Document takenOver = road.takeOver(backup);
        Peer taker(takenOver, takenOver.clientID());
        EXPECT_NE(taker.doc.clientID(), writer);
        const testing::Step taken = taker.step(rectangle("Taken over"));
        ASSERT_TRUE(taken.batch);
        EXPECT_NE(taken.batch->stamp, newer.batch->stamp);
        store.push_back(*taken.batch);
        EXPECT_FALSE(running.receive(*taken.batch));
        const testing::Step fromPeer = running.step(rectangle("Peer's"));
        ASSERT_TRUE(fromPeer.batch);
        store.push_back(*fromPeer.batch);
        EXPECT_FALSE(taker.receive(*fromPeer.batch));

        Peer newcomer(base, 30);
        for (const SyncBatch& b : store)
            EXPECT_FALSE(newcomer.receive(b));
        for (const char* name : {"Before the backup", "Newer", "Taken over", "Peer's"})
            EXPECT_TRUE(holds(running.doc, name)) << "the running peer lacks " << name;
        EXPECT_FALSE(holds(taker.doc, "Newer"));
        for (const Peer* p : {&taker, &newcomer}) {
            EXPECT_EQ(treeProblem(p->doc), "");
            for (const char* name : {"Before the backup", "Taken over", "Peer's"})
                EXPECT_TRUE(holds(p->doc, name)) << p->doc.clientID() << " lacks " << name;
        }
        EXPECT_EQ(documentDifference(taker.doc, newcomer.doc), "");
        EXPECT_EQ(documentDifference(taker.doc, reopened(newcomer.doc)), "");
    }
}

} // namespace pelto::syncforktest
