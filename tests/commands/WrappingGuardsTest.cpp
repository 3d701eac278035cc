// The commands that build on wrapping (boolean operations, add auto layout) keep its guards: a nest
// too deep throws and leaves the document and the history as they were, and an instance is never
// carried into its own component.

#include "CommandsFixture.h"

#include "commands/AutoLayoutInference.h"
#include "commands/VectorOps.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/tree/TreeError.h"

#include <functional>

namespace pelto::test::wrappingguardstest {

using namespace commands;

struct GuardCase {
    const char* label;
    std::function<void(Editor&)> command;
};

const GuardCase guardCases[] = {
    {"union", [](Editor& e) { booleanOperation(e, BooleanOp::union_); }},
    {"add auto layout", [](Editor& e) { addAutoLayout(e); }},
    {"suggest auto layout", [](Editor& e) { suggestAutoLayout(e); }},
};

TEST(WrappingGuardsTest, TooDeepANestThrowsAndLeavesNoStep) {
    for (const GuardCase& c : guardCases) {
        CommandsFixture f;
        NodeID parent = f.page;
        for (std::int64_t depth = 1; depth < Document::maxDepth; ++depth)
            parent = f.add(NodeKind::frame, parent, {{0, 0}, {10, 10}});
        const NodeID leaf = f.add(NodeKind::rectangle, parent, {{0, 0}, {10, 10}});
        Editor& e = f.start();
        const Document before = e.document();
        e.select(std::vector<NodeID>{leaf});
        EXPECT_THROW(c.command(e), TreeError) << c.label;
        EXPECT_EQ(f.steps(), 0u) << c.label;
        EXPECT_FALSE(e.isEditing()) << c.label;
        EXPECT_EQ(f.d().allNodeIDs().size(), before.allNodeIDs().size()) << c.label;
        EXPECT_EQ(*f.d().find(parent), *before.find(parent)) << c.label;
        EXPECT_EQ(*f.d().find(leaf), *before.find(leaf)) << c.label;
    }
}

TEST(WrappingGuardsTest, AnInstanceNeverEntersItsOwnComponent) {
    for (const GuardCase& c : guardCases) {
        CommandsFixture f;
        const NodeID component = f.add(NodeKind::component, f.page, {{0, 0}, {200, 200}});
        const NodeID inside = f.add(NodeKind::rectangle, component, {{10, 10}, {20, 20}});
        const NodeID instance = *createInstance(f.doc, component, f.page);
        f.change(instance, [](Node& n) { n.transform = AffineTransform::translation(400, 0); });
        f.doc.reorder(instance, 0);
        Editor& e = f.start();
        const Document before = e.document();
        // The wrapper would go where the front-most layer is: inside the component, behind which the
        // instance lies.
        e.select(std::vector<NodeID>{instance, inside});
        c.command(e);
        EXPECT_EQ(f.steps(), 0u) << c.label;
        EXPECT_EQ(f.n(instance).parent, f.page) << c.label;
        EXPECT_EQ(f.d().allNodeIDs().size(), before.allNodeIDs().size()) << c.label;
    }
}

} // namespace pelto::test::wrappingguardstest
