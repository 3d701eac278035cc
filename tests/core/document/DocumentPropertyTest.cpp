// Random sequences of writes keep the tree consistent: children lists derive from parent and key,
// are sorted by (key, id), list only stored layers, and no layer becomes its own ancestor. And a
// step's change log, restored, puts every box back.

#include "core/document/tree/Document.h"

#include "DocumentChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace pelto {
namespace documentpropertytest {

using testing::treeProblem;

class RandomWriter {
public:
    explicit RandomWriter(unsigned seed) : rng_(seed) {}

    // One random write; returns what it did, for the failure message.
    std::string step(Document& doc) {
        const std::vector<NodeID> ids = doc.allNodeIDs();
        const NodeID some = pick(ids);
        const NodeID container = pickContainer(doc, ids);
        switch (below(12)) {
        case 0:
        case 1: {
            static constexpr NodeKind kinds[] = {NodeKind::frame, NodeKind::group, NodeKind::rectangle,
                                                 NodeKind::text};
            doc.create(kinds[below(4)], std::nullopt, container, maybeIndex());
            return "create under " + testing::describe(container);
        }
        case 2:
            doc.move(some, container, maybeIndex(),
                     below(2) ? Document::Placement::keepAbsolute : Document::Placement::keepRelative);
            return "move " + testing::describe(some) + " to " + testing::describe(container);
        case 3:
            doc.reorder(some, static_cast<std::int64_t>(below(8)) - 2);
            return "reorder " + testing::describe(some);
        case 4:
            if (doc.nodeCount() > 10 && doc.contains(some) && doc.find(some)->kind != NodeKind::page)
                doc.remove(some);
            return "remove " + testing::describe(some);
        case 5:
            doc.mutate(some, [&](Node& n) { n.parent = pick(ids); });
            return "mutate parent of " + testing::describe(some);
        case 6: {
            static const char* keys[] = {"a0", "a1", "a0V", "", "!", "b00", "Zz", "a10"};
            const std::string key = keys[below(8)];
            doc.mutate(some, [&](Node& n) { n.position = key; });
            return "mutate key of " + testing::describe(some) + " to \"" + key + "\"";
        }
        case 7:
            doc.mutate(some, [&](Node& n) {
                std::vector<NodeID> kids = *n.children;
                std::shuffle(kids.begin(), kids.end(), rng_);
                n.children = std::move(kids);
            });
            return "mutate children order of " + testing::describe(some);
        case 8:
            doc.mutate(some, [&](Node& n) {
                n.setX(static_cast<double>(below(100)));
                n.name = "Renamed";
            });
            return "mutate fields of " + testing::describe(some);
        case 9: {
            if (!doc.contains(some))
                return "integrate nothing";
            Node incoming = *doc.find(some);
            incoming.parent = below(3) ? std::optional<NodeID>(pick(ids)) : std::nullopt;
            incoming.position = OrderKey::between(std::nullopt, std::nullopt) + (below(2) ? "V" : "");
            incoming.children = std::vector<NodeID>{pick(ids)};
            if (incoming.kind == NodeKind::page)
                incoming.parent.reset();
            doc.integrate(incoming);
            return "integrate " + testing::describe(some);
        }
        case 10:
            if (doc.nodeCount() < 150)
                doc.cloneSubtree(some, nullptr, container, maybeIndex());
            return "clone " + testing::describe(some);
        default: {
            const std::vector<NodeID> around{some};
            doc.refitGroups(around);
            return "refit around " + testing::describe(some);
        }
        }
    }

private:
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

    NodeID pick(const std::vector<NodeID>& ids) {
        // Now and then an id that is not stored.
        return below(20) == 0 ? NodeID(4242, 7) : ids[below(ids.size())];
    }

    NodeID pickContainer(const Document& doc, const std::vector<NodeID>& ids) {
        std::vector<NodeID> containers;
        for (NodeID id : ids)
            if (isContainer(doc.find(id)->kind))
                containers.push_back(id);
        return containers.empty() ? pick(ids) : containers[below(containers.size())];
    }

    std::optional<std::int64_t> maybeIndex() {
        if (below(3) == 0)
            return std::nullopt;
        return static_cast<std::int64_t>(below(8)) - 2;
    }

    std::mt19937 rng_;
};

TEST(DocumentProperty, RandomWritesKeepTheTreeConsistent) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        Document doc;
        doc.addPage("Second");
        RandomWriter writer(seed);
        std::vector<std::string> history;
        for (int i = 0; i < 300; ++i) {
            history.push_back(writer.step(doc));
            const std::string problem = treeProblem(doc);
            if (!problem.empty()) {
                std::string recent;
                for (std::size_t h = history.size() > 5 ? history.size() - 5 : 0; h < history.size(); ++h)
                    recent += "\n  " + history[h];
                FAIL() << "seed " << seed << ", step " << i << ": " << problem << "\nlast writes:" << recent;
            }
        }
    }
}

TEST(DocumentProperty, RestoringAStepsLogPutsEveryBoxBack) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        Document doc;
        RandomWriter writer(seed);
        for (int i = 0; i < 40; ++i)
            writer.step(doc);
        (void)doc.takeChanges();
        const Document before = doc;

        for (int i = 0; i < 25; ++i)
            writer.step(doc);
        doc.restore(doc.takeChanges().before);

        std::vector<NodeID> ids = doc.allNodeIDs();
        const std::vector<NodeID> beforeIDs = before.allNodeIDs();
        EXPECT_EQ(ids, beforeIDs) << "seed " << seed;
        for (NodeID id : beforeIDs)
            EXPECT_EQ(doc.box(id), before.box(id)) << "seed " << seed << ", " << testing::describe(id);
    }
}

} // namespace documentpropertytest
} // namespace pelto
