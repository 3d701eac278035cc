// Binding fields to variables from the selection or for given layers, choosing modes, and edits of
// the variables that every binding follows.

#include "CommandsFixture.h"

#include "commands/VariableCommands.h"
#include "core/document/styles/Bindings.h"
#include "core/document/styles/Variables.h"

namespace pelto::test {
namespace {

using namespace commands;

// A collection with modes Light and Dark and a number variable "size": 240 in Light, 320 in Dark.
struct Tokens {
    CommandsFixture f;
    std::string collection, light, dark, size;
    NodeID frame, other;
    Tokens() {
        collection = addCollection(f.doc, "Theme");
        light = pelto::collection(f.doc, collection)->defaultMode;
        dark = *addMode(f.doc, collection, "Dark");
        size = *addVariable(f.doc, "size", collection, VariableType::number, VariableValue::makeNumber(240));
        setVariableValue(f.doc, size, dark, VariableValue::makeNumber(320));
        frame = f.add(NodeKind::frame, f.page, {{0, 0}, {100, 100}});
        f.change(frame, [](Node& n) { n.sizingH = SizingMode::hug; });
        other = f.add(NodeKind::frame, f.page, {{200, 0}, {100, 100}});
        f.start();
    }
};

TEST(VariableCommandsTest, BindingTheWidthFixesTheSizingAndTakesTheValue) {
    Tokens t;
    Editor& e = t.f.editor();
    e.select(std::vector<NodeID>{t.frame});
    bindVariable(e, t.size, {"width"});
    EXPECT_EQ(t.f.steps(), 1u);
    EXPECT_EQ(t.f.lastStep(), "Apply token");
    EXPECT_EQ(t.f.n(t.frame).sizingH, SizingMode::fixed);
    EXPECT_EQ(t.f.n(t.frame).size.width, 240);
    EXPECT_EQ(t.f.n(t.frame).bindings->at("width"), t.size);

    bindVariable(e, std::nullopt, {"width"});
    EXPECT_EQ(t.f.lastStep(), "Detach token");
    EXPECT_FALSE(t.f.n(t.frame).bindings->contains("width"));
    EXPECT_EQ(t.f.n(t.frame).size.width, 240);
    EXPECT_EQ(t.f.n(t.frame).sizingH, SizingMode::fixed);
}

TEST(VariableCommandsTest, OtherKeysAndGivenLayersLeaveTheSizing) {
    Tokens t;
    Editor& e = t.f.editor();
    e.select(std::vector<NodeID>{t.frame});
    bindVariable(e, t.size, {"opacity"});
    EXPECT_EQ(t.f.n(t.frame).sizingH, SizingMode::hug);
    // An explicit list binds exactly those layers, whatever is selected, and leaves their sizing.
    bindVariable(e, t.size, {"width"}, std::vector<NodeID>{t.other});
    EXPECT_FALSE(t.f.n(t.frame).bindings->contains("width"));
    EXPECT_EQ(t.f.n(t.other).bindings->at("width"), t.size);
    EXPECT_EQ(t.f.n(t.other).size.width, 240);
    e.select(std::vector<NodeID>{t.frame});
    e.clearSelection();
    const std::size_t steps = t.f.steps();
    bindVariable(e, t.size, {"width"});
    EXPECT_EQ(t.f.steps(), steps);
}

TEST(VariableCommandsTest, AModeOnThePageReachesItsBoundLayers) {
    Tokens t;
    Editor& e = t.f.editor();
    bindVariable(e, t.size, {"height"}, std::vector<NodeID>{t.other});
    EXPECT_EQ(t.f.n(t.other).size.height, 240);
    setMode(e, t.dark, t.collection);
    EXPECT_EQ(t.f.lastStep(), "Change mode");
    EXPECT_EQ(t.f.n(t.f.page).explicitModes->at(t.collection), t.dark);
    EXPECT_EQ(t.f.n(t.other).size.height, 320);
    setMode(e, std::nullopt, t.collection);
    EXPECT_FALSE(t.f.n(t.f.page).explicitModes->contains(t.collection));
    EXPECT_EQ(t.f.n(t.other).size.height, 240);
    // With a selection the layers take the mode, not the page.
    e.select(std::vector<NodeID>{t.frame});
    setMode(e, t.dark, t.collection);
    EXPECT_EQ(t.f.n(t.frame).explicitModes->at(t.collection), t.dark);
    EXPECT_FALSE(t.f.n(t.f.page).explicitModes->contains(t.collection));
}

TEST(VariableCommandsTest, EditedVariablesReachEveryBinding) {
    Tokens t;
    Editor& e = t.f.editor();
    bindVariable(e, t.size, {"width"}, std::vector<NodeID>{t.other});
    editVariables(e, "Edit token",
                  [&](Document& d) { setVariableValue(d, t.size, t.light, VariableValue::makeNumber(111)); });
    EXPECT_EQ(t.f.lastStep(), "Edit token");
    EXPECT_EQ(t.f.n(t.other).size.width, 111);
}

} // namespace
} // namespace pelto::test
