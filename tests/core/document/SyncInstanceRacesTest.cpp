// Races between a change to the layers of an instance and a change that rebuilds them, or seems to: each
// peer merges the two in its own order and all must end with the same document.

#include "SyncPeers.h"

#include "core/document/Components.h"
#include "core/document/InstanceSwap.h"
#include "core/document/InstanceSync.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pelto {
namespace {

using testing::describe;
using testing::documentDifference;
using testing::Peer;
using testing::Step;
using testing::treeProblem;

NodeID mirrorOf(const Document& d, NodeID parent, NodeID source) {
    for (NodeID child : d.children(parent)) {
        if (d.find(child)->sourceID == source)
            return child;
    }
    ADD_FAILURE() << "no child of " << describe(parent) << " mirrors " << describe(source);
    return NodeID(0);
}

// Peers of one base, clients 7, 9 and 11.
struct Trio {
    std::vector<Peer> at;

    explicit Trio(const Document& base) {
        for (std::uint32_t client : {7u, 9u, 11u})
            at.emplace_back(base, client);
    }

    void send(const Step& step, std::initializer_list<std::size_t> to) {
        ASSERT_TRUE(step.batch);
        for (std::size_t q : to) {
            if (at[q].receive(*step.batch))
                ADD_FAILURE() << "the merge moved layers";
        }
    }

    [[nodiscard]] std::string difference() const {
        for (const Peer& p : at) {
            if (std::string problem = treeProblem(p.doc); !problem.empty())
                return "client " + std::to_string(p.doc.clientID()) + ": " + problem;
        }
        for (std::size_t q = 1; q < at.size(); ++q) {
            if (std::string d = documentDifference(at[0].doc, at[q].doc); !d.empty())
                return "clients " + std::to_string(at[0].doc.clientID()) + " and " +
                       std::to_string(at[q].doc.clientID()) + ": " + d;
        }
        return "";
    }
};

// Component C holds K, an instance of N swapped to M; M holds the ellipse "Other" and defines the
// boolean property "shown". I is an instance of C; K's copy in I shows M's layers.
struct SwappedSlot {
    Document doc = Document::empty();
    NodeID page, c, n, m, other, k, i;

    SwappedSlot() {
        doc.setClientID(1);
        page = doc.addPage("Page 1");
        n = doc.create(NodeKind::component, "N", page);
        doc.create(NodeKind::rectangle, "Inner", n);
        m = doc.create(NodeKind::component, "M", page);
        other = doc.create(NodeKind::ellipse, "Other", m);
        doc.mutate(m, [](Node& x) {
            x.propDefs = std::vector{ComponentPropertyDef("shown", "Shown", ComponentPropertyType::boolean,
                                                          PropValue::makeBool(true))};
        });
        c = doc.create(NodeKind::component, "C", page);
        k = *createInstance(doc, n, c);
        i = *createInstance(doc, c, page);
        swapInstance(doc, mirrorOf(doc, i, k), m);
        (void)doc.takeChanges();
    }

    NodeID copyOfK(const Document& d) const { return mirrorOf(d, i, k); }
    NodeID copyOfOther(const Document& d) const { return mirrorOf(d, copyOfK(d), other); }
};

TEST(SyncInstanceRaces, AChangedOverrideSetOfASwappedInstanceKeepsTheOverridesBelowIt) {
    // One peer hides the layer below K's copy; a peer that had not seen that changes the overrides of
    // the copy itself, with a later stamp. That sends the copy's component again, unchanged: nothing
    // below the copy is rebuilt anywhere, so the hidden layer stays hidden on every peer, whichever
    // write arrived first.
    struct Case {
        const char* name;
        std::function<void(Document&, NodeID copy)> edit;
    };
    const std::vector<Case> cases{
        {"an opacity of its own",
         [](Document& d, NodeID copy) { d.mutate(copy, [](Node& x) { x.opacity = 0.5; }); }},
        {"a property value",
         [](Document& d, NodeID copy) { setProp(d, copy, "shown", PropValue::makeBool(false)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SwappedSlot s;
        Trio p(s.doc);
        const Step hide = p.at[0].edit(
            [&](Document& d) { d.mutate(s.copyOfOther(d), [](Node& x) { x.visible = false; }); });
        const Step own = p.at[2].edit([&](Document& d) { c.edit(d, s.copyOfK(d)); });
        ASSERT_LT(hide.batch->stamp, own.batch->stamp);
        p.send(own, {0, 1});
        p.send(hide, {1, 2});
        EXPECT_EQ(p.difference(), "");
        for (const Peer& peer : p.at) {
            const Node& layer = *peer.doc.find(s.copyOfOther(peer.doc));
            EXPECT_FALSE(layer.visible) << "client " << peer.doc.clientID();
            EXPECT_TRUE(layer.overrides->contains("visible")) << "client " << peer.doc.clientID();
        }
    }
}

} // namespace
} // namespace pelto
