// A batch that arrives a second time (a retry after a lost acknowledgement) must leave the document
// and its stamps exactly as the first merge left them, whatever that merge had to decide.

#include "SyncPeers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pelto {
namespace syncretrytest {

using testing::documentDifference;
using testing::Peer;
using testing::reopened;
using testing::Step;

// Component P holding component K, and frame G beside P on the page.
struct NestBase {
    Document doc = Document::empty();
    NodeID page, p, k, g;

    NestBase() {
        doc.setClientID(1);
        page = doc.addPage("Page 1");
        p = doc.create(NodeKind::component, "P", page); // created first: its delete is listed first
        k = doc.create(NodeKind::component, "K", p);
        g = doc.create(NodeKind::frame, "G", page);
        (void)doc.takeChanges();
    }
};

// Three peers that start from that document.
struct Nest : NestBase, testing::Peers {
    Nest() : Peers(doc) {}
};

// Merges the batch, then merges it again: the second merge must write no layer and no stamp.
void mergeTwice(Peer& peer, const Step& step) {
    ASSERT_TRUE(step.batch);
    EXPECT_FALSE(peer.receive(*step.batch)) << "the merge moved layers";
    const Document once = peer.doc;
    EXPECT_FALSE(peer.receive(*step.batch)) << "the retry moved layers";
    for (NodeID id : once.allNodeIDs())
        EXPECT_EQ(once.box(id), peer.doc.box(id)) << "the retry wrote layer " << testing::describe(id);
    EXPECT_EQ(once.allNodeIDs(), peer.doc.allNodeIDs());
    EXPECT_EQ(once.sync(), peer.doc.sync()) << "the retry changed stamps or tombstones";
    EXPECT_EQ(documentDifference(reopened(once), reopened(peer.doc)), "");
}

TEST(SyncRetry, ABatchMergedTwiceChangesNothingTheSecondTime) {
    struct Case {
        const char* name;
        std::function<void(Document&, const Nest&)> edit;
    };
    // The other peer's concurrent edit, which peer 1's delete of P meets on peers 0 and 2.
    const std::vector<Case> cases{
        // K ends below G, a layer the delete does not name, inside P, which it buries first.
        {"a kept component moved below a layer the delete does not name",
         [](Document& d, const Nest& t) {
             d.move(t.g, t.p, std::nullopt);
             d.move(t.k, t.g, std::nullopt);
         }},
        {"a frame moved into the deleted component",
         [](Document& d, const Nest& t) { d.move(t.g, t.p, std::nullopt); }},
        {"the kept component moved out", [](Document& d, const Nest& t) { d.move(t.k, t.g, std::nullopt); }},
    };
    for (const Case& c : cases) {
        for (const bool deleteFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (deleteFirst ? ", delete first" : ", edit first"));
            Nest t;
            const Step edited = t.at[0].edit([&](Document& d) { c.edit(d, t); });
            const Step deleted = t.at[1].edit([&](Document& d) { d.remove(t.p); });
            mergeTwice(t.at[0], deleted);
            mergeTwice(t.at[1], edited);
            mergeTwice(t.at[2], deleteFirst ? deleted : edited);
            mergeTwice(t.at[2], deleteFirst ? edited : deleted);
            for (Peer& peer : t.at) {
                const Document saved = peer.doc;
                peer.doc = reopened(saved);
                EXPECT_EQ(documentDifference(saved, peer.doc), "") << "client " << peer.doc.clientID();
            }
        }
    }
}

} // namespace syncretrytest
} // namespace pelto
