#include "ui/inspector/DesignSnapshot.h"

#include "core/document/styles/Styles.h"
#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"

#include <gtest/gtest.h>

#include <numbers>

namespace pelto {
namespace {

struct Fixture {
    Document doc;
    NodeID page = doc.pages().front();

    NodeID add(NodeKind kind, const std::function<void(Node&)>& configure = {},
               std::optional<NodeID> parent = {}) {
        return doc.create(kind, std::nullopt, parent.value_or(page), std::nullopt, configure);
    }
    DesignSnapshot snap(const std::vector<NodeID>& ids,
                        const std::optional<DesignSnapshot::TextEditing>& editing = std::nullopt) const {
        return DesignSnapshot::make(doc, ids, page, editing);
    }
};

TEST(DesignSnapshot, NumbersFoldExactlyAfterTheirDisplayRounding) {
    struct Case {
        const char* label;
        double a;
        double b;
        bool mixed;
    };
    const Case xs[] = {{"10 and 10.0000001", 10, 10.0000001, true}, {"equal", 10, 10, false}};
    for (const Case& c : xs) {
        Fixture f;
        const NodeID a = f.add(NodeKind::rectangle, [&](Node& n) { n.setX(c.a); });
        const NodeID b = f.add(NodeKind::rectangle, [&](Node& n) { n.setX(c.b); });
        EXPECT_EQ(f.snap({a, b}).position.x.isMixed(), c.mixed) << c.label;
    }
    struct Rotation {
        double degreesShown; // the rotation as the canvas stores it, in shown degrees
        double expected;
    };
    const Rotation rotations[] = {{0.001, 0}, {-0.002, 0}, {-90, -90}, {12.3456, 12.35}, {-0.004, 0}};
    for (const Rotation& r : rotations) {
        Fixture f;
        const NodeID id = f.add(NodeKind::rectangle,
                                [&](Node& n) { n.setRotation(r.degreesShown * -std::numbers::pi / 180); });
        EXPECT_EQ(f.snap({id}).position.rotation, Mixed<double>::of(r.expected)) << r.degreesShown;
    }
    {
        Fixture f;
        const NodeID id = f.add(NodeKind::rectangle, [](Node& n) { n.setRotation(std::numbers::pi / 2); });
        EXPECT_EQ(f.snap({id}).position.rotation, Mixed<double>::of(-90));
    }
    {
        Fixture f;
        const NodeID a =
            f.add(NodeKind::rectangle, [](Node& n) { n.setRotation(0.001 * -std::numbers::pi / 180); });
        const NodeID b =
            f.add(NodeKind::rectangle, [](Node& n) { n.setRotation(-0.002 * -std::numbers::pi / 180); });
        EXPECT_EQ(f.snap({a, b}).position.rotation, Mixed<double>::of(0));
    }
    const std::pair<double, double> opacities[] = {{0.3333, 33.3}, {0.12345, 12.3}};
    for (const auto& [opacity, shown] : opacities) {
        Fixture f;
        const NodeID id = f.add(NodeKind::rectangle, [&](Node& n) { n.opacity = opacity; });
        EXPECT_EQ(f.snap({id}).appearance.opacity, Mixed<double>::of(shown)) << opacity;
    }
}

TEST(DesignSnapshot, ParentContextDecidesReadOnlyAlignAndFill) {
    for (const LayoutPositioning positioning : {LayoutPositioning::auto_, LayoutPositioning::absolute}) {
        Fixture f;
        const NodeID frame = f.add(NodeKind::frame, [](Node& n) { n.layout.mode = LayoutMode::horizontal; });
        const NodeID child = f.add(
            NodeKind::rectangle, [&](Node& n) { n.layoutChild.positioning = positioning; }, frame);
        const DesignSnapshot s = f.snap({child});
        const bool isAuto = positioning == LayoutPositioning::auto_;
        EXPECT_EQ(s.position.readOnly, isAuto);
        EXPECT_TRUE(s.position.canAlign);
        EXPECT_EQ(s.layout.canFill, isAuto);
        EXPECT_EQ(s.position.context, Mixed<ParentContext>::of(ParentContext::autoLayout));
    }
    Fixture f;
    const NodeID a = f.add(NodeKind::rectangle);
    const NodeID b = f.add(NodeKind::rectangle);
    const NodeID c = f.add(NodeKind::rectangle);
    EXPECT_FALSE(f.snap({a}).position.canAlign);
    EXPECT_FALSE(f.snap({a}).position.canDistribute);
    EXPECT_TRUE(f.snap({a, b, c}).position.canAlign);
    EXPECT_TRUE(f.snap({a, b, c}).position.canDistribute);
    EXPECT_FALSE(f.snap({a}).showsSelectionColors);
    EXPECT_TRUE(f.snap({a, b}).showsSelectionColors);
}

TEST(DesignSnapshot, KindSetsGateCornersHugAndSections) {
    Fixture f;
    const NodeID ellipse = f.add(NodeKind::ellipse);
    const NodeID rect = f.add(NodeKind::rectangle, [](Node& n) { n.corners = CornerRadii::all(6); });
    const DesignSnapshot corners = f.snap({ellipse, rect});
    EXPECT_FALSE(corners.appearance.supportsCorners);
    EXPECT_EQ(corners.appearance.corners, Mixed<CornerRadii>::of(CornerRadii::all(6)));

    const NodeID text =
        f.add(NodeKind::text, [](Node& n) { n.text = Cow<TextData>(TextData(u"Hi", TextStyle{})); });
    const NodeID autoFrame = f.add(NodeKind::frame, [](Node& n) { n.layout.mode = LayoutMode::vertical; });
    EXPECT_TRUE(f.snap({text, autoFrame}).layout.canHug);
    EXPECT_FALSE(f.snap({text, autoFrame, rect}).layout.canHug);

    const NodeID group = f.add(NodeKind::group);
    const DesignSnapshot g = f.snap({group});
    EXPECT_FALSE(g.fill.applicable);
    EXPECT_FALSE(g.stroke.paints.applicable);
    EXPECT_FALSE(g.stroke.supportsAlign);
    EXPECT_TRUE(g.effects.applicable);
    EXPECT_FALSE(g.effects.shaderable);

    const NodeID line = f.add(NodeKind::line);
    const DesignSnapshot l = f.snap({line});
    EXPECT_FALSE(l.fill.applicable);
    EXPECT_TRUE(l.stroke.paints.applicable);
    EXPECT_FALSE(l.stroke.supportsAlign);
    EXPECT_TRUE(l.stroke.openPath);
    EXPECT_FALSE(l.stroke.supportsSides);
    EXPECT_FALSE(l.effects.shaderable);

    const DesignSnapshot lr = f.snap({line, rect});
    EXPECT_TRUE(lr.fill.applicable);
    EXPECT_TRUE(lr.stroke.supportsAlign);
    EXPECT_TRUE(lr.stroke.openPath);

    const NodeID gridFrame =
        f.add(NodeKind::frame, [](Node& n) { n.layoutGrids.write().push_back(LayoutGrid{}); });
    const DesignSnapshot ft = f.snap({gridFrame, text});
    EXPECT_FALSE(ft.grids.applicable);
    EXPECT_EQ(ft.grids.grids, Mixed<std::vector<LayoutGrid>>::of({LayoutGrid{}}));
    EXPECT_FALSE(ft.text.applicable);
}

TEST(DesignSnapshot, CountsAreWholeWhileTheFoldIsCapped) {
    Fixture f;
    std::vector<NodeID> ids;
    for (int i = 0; i < 6000; ++i) {
        ids.push_back(f.add(NodeKind::rectangle, [i](Node& n) { n.setX(i < 5000 ? 1 : 2); }));
    }
    const DesignSnapshot s = f.snap(ids);
    EXPECT_EQ(s.header.count, 6000);
    EXPECT_EQ(s.header.ids.size(), 6000u);
    // Layers past the first 5,000 are not folded: x stays the value of the folded ones.
    EXPECT_EQ(s.position.x, Mixed<double>::of(1));
    EXPECT_EQ(s.exportRecord.ids.size(), 64u);
}

TEST(DesignSnapshot, ExportIdsAndNamesComeFromTheSameLayers) {
    Fixture f;
    std::vector<NodeID> ids{NodeID(0xDEAD)}; // gone from the document
    for (int i = 0; i < 70; ++i) {
        ids.push_back(f.add(NodeKind::rectangle, [i](Node& n) { n.name = "R" + std::to_string(i); }));
    }
    const DesignSnapshot s = f.snap(ids);
    ASSERT_EQ(s.exportRecord.ids.size(), 64u);
    ASSERT_EQ(s.exportRecord.names.size(), 64u);
    for (std::size_t i = 0; i < 64; ++i) {
        EXPECT_EQ(f.doc.find(s.exportRecord.ids[i])->name, s.exportRecord.names[i]) << i;
    }
}

TEST(DesignSnapshot, SharedBindingsAndNamesOfGoneThings) {
    Fixture f;
    const std::string collection = addCollection(f.doc, "Tokens");
    const std::string spacing = *addVariable(f.doc, "spacing/md", collection, VariableType::number);
    const std::string other = *addVariable(f.doc, "spacing/lg", collection, VariableType::number);
    const NodeID a = f.add(NodeKind::frame, [&](Node& n) {
        n.bindings.write() = {{"gap", spacing}, {"width", spacing}, {"height", "V:gone"}};
    });
    const NodeID b = f.add(NodeKind::frame, [&](Node& n) {
        n.bindings.write() = {{"gap", spacing}, {"width", other}, {"height", "V:gone"}};
    });
    const DesignSnapshot s = f.snap({a, b});
    EXPECT_EQ(s.layout.bound, (DesignSnapshot::Bound{{"gap", "spacing/md"}, {"height", "Token"}}));
    EXPECT_EQ(s.appearance.bound, s.layout.bound);

    const NodeID red = f.add(NodeKind::rectangle, [](Node& n) {
        Paint p = Paint::solid({1, 0, 0, 1}, 1);
        p.colorVariable = std::string("V:deleted");
        n.fills.write() = {p};
        n.fillStyle = std::string("S:deleted");
    });
    const NodeID red2 = f.add(NodeKind::rectangle, [](Node& n) { n.fillStyle = std::string("S:deleted"); });
    const NodeID blue = f.add(NodeKind::rectangle, [](Node& n) { n.fillStyle = std::string("S:other"); });
    EXPECT_EQ(f.snap({red}).fill.variableNames, (std::map<std::string, std::string>{{"V:deleted", "Token"}}));
    EXPECT_EQ(f.snap({red, red2}).fill.styleName, "Style");
    const DesignSnapshot differ = f.snap({red, blue});
    EXPECT_TRUE(differ.fill.style.isMixed());
    EXPECT_EQ(differ.fill.styleName, "");
}

TEST(DesignSnapshot, InstanceWhoseComponentIsGone) {
    Fixture f;
    const NodeID instance = f.add(NodeKind::instance, [](Node& n) { n.componentID = NodeID(0xBEEF); });
    const DesignSnapshot s = f.snap({instance});
    EXPECT_TRUE(s.header.isInstance);
    EXPECT_EQ(s.header.componentID, NodeID(0xBEEF));
    EXPECT_EQ(s.header.componentName, "");
    EXPECT_TRUE(s.header.props.empty());
}

TEST(DesignSnapshot, TextFoldAndTheTextBeingEdited) {
    Fixture f;
    const auto makeText = [&](bool boldRun) {
        return f.add(NodeKind::text, [boldRun](Node& n) {
            TextData data(u"Hello", TextStyle{});
            if (boldRun) {
                TextStyle bold;
                bold.fontStyle = "Bold";
                data.runs.push_back(TextRun{2, bold});
            }
            n.text = Cow<TextData>(data);
        });
    };
    const NodeID plain = makeText(false);
    const NodeID bold = makeText(true);
    EXPECT_TRUE(f.snap({plain, bold}).text.fontStyle.isMixed());
    EXPECT_TRUE(f.snap({plain}).text.applicable);

    TextStyle caret;
    caret.fontSize = 40;
    // A caret in a text without runs keeps the folded values.
    const DesignSnapshot atCaret = f.snap({plain}, DesignSnapshot::TextEditing{plain, false, caret});
    EXPECT_EQ(atCaret.text.size, Mixed<double>::of(12));
    EXPECT_FALSE(atCaret.text.editingRange);
    // A range shows the style there.
    const DesignSnapshot inRange = f.snap({plain}, DesignSnapshot::TextEditing{plain, true, caret});
    EXPECT_EQ(inRange.text.size, Mixed<double>::of(40));
    EXPECT_TRUE(inRange.text.editingRange);
}

TEST(DesignSnapshot, ModesAndThePageRecord) {
    Fixture f;
    const std::string single = addCollection(f.doc, "Single");
    const std::string theme = addCollection(f.doc, "Theme");
    const std::string dark = *addMode(f.doc, theme, "Dark");
    f.doc.mutate(f.page, [&](Node& n) { n.explicitModes.write()[theme] = dark; });
    DesignSnapshot empty = f.snap({});
    ASSERT_EQ(empty.modes.collections.size(), 1u) << "a collection with one mode is never listed";
    EXPECT_EQ(empty.modes.collections[0].id, theme);
    EXPECT_EQ(empty.modes.collections[0].explicitMode, Mixed<std::optional<std::string>>::of(dark));
    (void)single;

    std::vector<NodeID> ids;
    for (int i = 0; i < 300; ++i) {
        ids.push_back(f.add(NodeKind::rectangle, [&](Node& n) {
            if (i < 256) {
                n.explicitModes.write()[theme] = dark;
            }
        }));
    }
    EXPECT_EQ(f.snap(ids).modes.collections[0].explicitMode, Mixed<std::optional<std::string>>::of(dark));

    Style t1("S:t1", StyleKind::text, "Body");
    t1.text.fontSize = 12;
    Style t2("S:t2", StyleKind::text, "Title");
    t2.text.fontSize = 13.5;
    t2.text.lineHeight = LineHeight{LineHeightUnit::percent, 150};
    Style red("S:red", StyleKind::paint, "Red");
    red.paints = {Paint::solid({1, 0, 0, 1}, 1)};
    Style shadows("S:fx", StyleKind::effect, "Shadows");
    shadows.effects = {Effect{}, Effect{}};
    addStyle(f.doc, t1);
    addStyle(f.doc, t2);
    addStyle(f.doc, red);
    addStyle(f.doc, shadows);
    const DesignSnapshot::Page page = f.snap({}).page;
    std::map<std::string, std::string> details;
    for (const auto& item : page.styles) {
        details[item.name] = item.detail;
    }
    EXPECT_EQ(details["Body"], "12/Auto");
    EXPECT_EQ(details["Title"], "13.5/150");
    EXPECT_EQ(details["Red"], "FF0000");
    EXPECT_EQ(details["Shadows"], "2 effects");
    EXPECT_EQ(page.collectionCount, 2);
    EXPECT_TRUE(page.followsAppearance);
}

TEST(DesignSnapshot, EqualityIsRecordByRecord) {
    Fixture f;
    const NodeID a = f.add(NodeKind::rectangle);
    const DesignSnapshot before = f.snap({a});
    f.doc.mutate(a, [](Node& n) { n.opacity = 0.5; });
    const DesignSnapshot after = f.snap({a});
    EXPECT_FALSE(before == after);
    EXPECT_FALSE(before.appearance == after.appearance);
    EXPECT_TRUE(before.position == after.position);
    EXPECT_TRUE(before.fill == after.fill);
}

} // namespace
} // namespace pelto
