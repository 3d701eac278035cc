// Designs that contain themselves through components and property choices: what their instances
// show must be a function of the layers and values the document holds, never of how many
// synchronisations ran before, so that peers which synchronised a different number of times hold the
// same document.

#include "core/document/components/InstanceSwap.h"
#include "core/document/components/InstanceSync.h"

#include "ComponentFixtures.h"
#include "SyncPeers.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace pelto {
namespace syncexpansiontest {

using testing::ComponentDoc;
using testing::documentDifference;
using testing::treeProblem;

// Gives `owner` an instance-swap property "icon" defaulting to `chosen`, and binds the nested instance
// `nested` to it.
void chooseBy(ComponentDoc& f, NodeID owner, NodeID nested, NodeID chosen) {
    f.doc.mutate(owner, [&](Node& n) {
        n.propDefs = std::vector{ComponentPropertyDef("icon", "Icon", ComponentPropertyType::instanceSwap,
                                                      PropValue::makeNode(chosen))};
    });
    f.doc.mutate(nested, [&](Node& n) { n.propRefs.write()["mainComponent"] = "icon"; });
}

struct Design {
    const char* name;
    // Builds the design and returns the components a synchronisation starts from.
    std::function<std::set<NodeID>(ComponentDoc&)> build;
};

const std::vector<Design>& designs() {
    static const std::vector<Design> all{
        {"two components whose nested instances choose each other by a property",
         [](ComponentDoc& f) {
             const NodeID a = f.component("A");
             const NodeID b = f.component("B");
             const NodeID x = f.component("X");
             f.rect(a, "RA");
             f.rect(b, "RB");
             f.rect(x, "RX");
             chooseBy(f, a, f.instance(x, a), b);
             chooseBy(f, b, f.instance(x, b), a);
             f.instance(a);
             f.instance(b);
             return std::set{a, b, x};
         }},
        {"components holding instances of each other that properties choose",
         [](ComponentDoc& f) {
             const NodeID a = f.component("A");
             const NodeID b = f.component("B");
             f.rect(a, "RA");
             f.rect(b, "RB");
             chooseBy(f, a, f.rawInstance(b, a), b);
             chooseBy(f, b, f.rawInstance(a, b), a);
             f.instance(a);
             f.instance(b);
             return std::set{a, b};
         }},
        {"a property choosing the component around it, one level down",
         [](ComponentDoc& f) {
             const NodeID x = f.component("X");
             f.rect(x, "RX");
             const NodeID a = f.component("A");
             f.rect(a, "RA");
             const NodeID b = f.component("B");
             const NodeID inB = f.instance(a, b);
             chooseBy(f, b, f.instance(x, a), x);
             // A's nested instance chooses B through the property of B's instance of A.
             f.doc.mutate(a, [&](Node& n) {
                 n.propDefs = std::vector{ComponentPropertyDef(
                     "icon", "Icon", ComponentPropertyType::instanceSwap, PropValue::makeNode(b))};
             });
             f.doc.mutate(inB, [&](Node& n) { n.propValues.write()["icon"] = PropValue::makeNode(b); });
             f.instance(b);
             f.instance(a);
             return std::set{a, b, x};
         }},
        {"a nested instance swapped by hand to a component that holds the one around it",
         [](ComponentDoc& f) {
             const NodeID x = f.component("X");
             f.rect(x, "RX");
             const NodeID a = f.component("A");
             f.rect(a, "RA");
             const NodeID nested = f.instance(x, a);
             const NodeID b = f.component("B");
             f.instance(a, b);
             f.doc.mutate(nested, [&](Node& n) {
                 n.componentID = b;
                 n.sourceID = x;
                 n.overrides.write().insert(componentOverrideKey);
             });
             f.instance(a);
             f.instance(b);
             return std::set{a, b, x};
         }},
    };
    return all;
}

TEST(SyncExpansion, ASelfContainingDesignIsTheSameHoweverManySynchronisationsRan) {
    for (const Design& design : designs()) {
        ComponentDoc once;
        const std::set<NodeID> components = design.build(once);
        Document base = once.doc;
        syncInstances(once.doc, components);
        EXPECT_EQ(treeProblem(once.doc), "") << design.name;
        for (int runs : {2, 3, 5}) {
            Document again = base;
            for (int r = 0; r < runs; ++r)
                syncInstances(again, components);
            EXPECT_EQ(documentDifference(once.doc, again), "") << design.name << ", " << runs << " runs";
        }
        // A peer that synchronises each component on its own, in either order, ends the same.
        for (const bool forward : {true, false}) {
            Document apart = base;
            std::vector<NodeID> order(components.begin(), components.end());
            if (!forward)
                std::reverse(order.begin(), order.end());
            for (NodeID c : order)
                syncInstances(apart, {c});
            syncInstances(apart, components);
            EXPECT_EQ(documentDifference(once.doc, apart), "")
                << design.name << (forward ? ", one by one" : ", one by one backwards");
        }
    }
}

TEST(SyncExpansion, ASelfContainingDesignStopsWithinTheDocumentedDepth) {
    for (const Design& design : designs()) {
        ComponentDoc f;
        const std::set<NodeID> components = design.build(f);
        for (int r = 0; r < 4; ++r)
            syncInstances(f.doc, components);
        for (NodeID id : f.doc.allNodeIDs()) {
            const Node* n = f.doc.find(id);
            if (n->kind != NodeKind::instance || Components::isInsideInstance(f.doc, id))
                continue;
            std::int64_t nested = 0;
            for (NodeID d : f.doc.descendants(id))
                if (f.doc.find(d)->kind == NodeKind::instance) {
                    std::int64_t levels = 0;
                    for (std::optional<NodeID> e = Components::enclosingInstance(f.doc, d); e;
                         e = Components::enclosingInstance(f.doc, *e))
                        ++levels;
                    nested = std::max(nested, levels);
                }
            EXPECT_LE(nested, maxExpansionDepth) << design.name;
        }
    }
}

} // namespace syncexpansiontest
} // namespace pelto
