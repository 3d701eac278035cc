#include "core/document/styles/Styles.h"

#include "core/document/styles/Bindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelto {
namespace stylestest {

Paint solid(RGBA c) {
    Paint p;
    p.color = c;
    return p;
}

TextStyle sized(double size) {
    TextStyle s;
    s.fontSize = size;
    return s;
}

struct Fixture {
    Document doc;
    NodeID page = doc.pages().front();
    NodeID layer(NodeKind kind, const std::function<void(Node&)>& configure = {}) {
        return doc.create(kind, std::nullopt, page, std::nullopt, configure);
    }
    NodeID text(std::vector<TextRun> runs = {}) {
        return layer(NodeKind::text, [&](Node& n) {
            n.text = Cow<TextData>(TextData(u"Hello", TextStyle()));
            n.text->write().runs = std::move(runs);
        });
    }
    std::string style(StyleKind kind, std::string name, std::function<void(Style&)> fill = {}) {
        Style s(makeUID("S"), kind, std::move(name));
        if (fill)
            fill(s);
        return addStyle(doc, s);
    }
    const Node& at(NodeID id) { return *doc.find(id); }
};

TEST(StyleSlots, RawNamesAndKinds) {
    const std::vector<std::pair<StyleSlot, StyleKind>> kinds{{StyleSlot::fill, StyleKind::paint},
                                                             {StyleSlot::stroke, StyleKind::paint},
                                                             {StyleSlot::text, StyleKind::text},
                                                             {StyleSlot::effect, StyleKind::effect},
                                                             {StyleSlot::grid, StyleKind::grid}};
    for (const auto& [slot, kind] : kinds) {
        EXPECT_EQ(styleKind(slot), kind) << toString(slot);
        EXPECT_EQ(fromString<StyleSlot>(toString(slot)), slot);
    }
    EXPECT_EQ(fromString<StyleSlot>("fills"), std::nullopt);
}

TEST(Styles, OrderWithinKindAndDisplayOrder) {
    Fixture f;
    for (const char* name : {"a", "b", "c"})
        f.style(StyleKind::paint, name);
    const std::string fourth = f.style(StyleKind::paint, "d");
    const std::string text = f.style(StyleKind::text, "t");
    EXPECT_EQ(f.doc.styles.at(fourth).order, 3);
    EXPECT_EQ(f.doc.styles.at(text).order, 0);

    Fixture g;
    Style red(makeUID("S"), StyleKind::effect, "Red");
    Style blue(makeUID("S"), StyleKind::effect, "Blue");
    g.doc.styles[red.id] = red; // equal orders, stored directly
    g.doc.styles[blue.id] = blue;
    const auto listed = styles(g.doc, StyleKind::effect);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "Blue");
    EXPECT_TRUE(styles(g.doc, StyleKind::grid).empty());
}

TEST(Styles, CreateFromALayerLinksIt) {
    Fixture f;
    const NodeID rect =
        f.layer(NodeKind::rectangle, [](Node& n) { n.fills = std::vector<Paint>{solid(RGBA::black())}; });
    const std::string id = *createStyle(f.doc, rect, StyleSlot::fill, "Ink");
    EXPECT_EQ(f.doc.styles.at(id).paints, std::vector<Paint>{solid(RGBA::black())});
    EXPECT_EQ(f.at(rect).fillStyle, id);

    const std::size_t count = f.doc.styles.size();
    EXPECT_EQ(createStyle(f.doc, rect, StyleSlot::text, "T"), std::nullopt);
    EXPECT_EQ(createStyle(f.doc, NodeID(9, 9), StyleSlot::fill, "T"), std::nullopt);
    EXPECT_EQ(f.doc.styles.size(), count);

    const NodeID text = f.layer(NodeKind::text, [](Node& n) {
        TextStyle base = sized(20);
        base.fills = std::vector<Paint>{solid(RGBA::black())};
        n.text = Cow<TextData>(TextData(u"Hi", base));
    });
    const std::string heading = *createStyle(f.doc, text, StyleSlot::text, "Heading");
    EXPECT_EQ(f.doc.styles.at(heading).text.fontSize, 20);
    EXPECT_EQ(f.doc.styles.at(heading).text.fills, std::nullopt);
    EXPECT_EQ(f.at(text).text->get().style.styleID, heading);
}

TEST(Styles, ApplyingToTheWrongSlotOrALayerWithoutTextChangesNothing) {
    Fixture f;
    const std::string paint =
        f.style(StyleKind::paint, "P", [](Style& s) { s.paints = {solid(RGBA::black())}; });
    const std::string text = f.style(StyleKind::text, "T");
    const NodeID frame = f.layer(NodeKind::frame);
    const Node before = f.at(frame);
    applyStyle(f.doc, paint, frame, StyleSlot::text);
    applyStyle(f.doc, paint, frame, StyleSlot::effect);
    applyStyle(f.doc, text, frame, StyleSlot::text);
    applyStyle(f.doc, "S:none", frame, StyleSlot::fill);
    EXPECT_EQ(f.at(frame), before);
}

TEST(Styles, UnlinkingKeepsValues) {
    Fixture f;
    const std::string paint =
        f.style(StyleKind::paint, "P", [](Style& s) { s.paints = {solid(RGBA::black())}; });
    const NodeID rect = f.layer(NodeKind::rectangle);
    applyStyle(f.doc, paint, rect, StyleSlot::fill);
    applyStyle(f.doc, std::nullopt, rect, StyleSlot::fill);
    EXPECT_EQ(f.at(rect).fillStyle, std::nullopt);
    EXPECT_EQ(*f.at(rect).fills, std::vector<Paint>{solid(RGBA::black())});
}

TEST(Styles, TextStylesMergeRunsThatBecomeEqual) {
    struct Case {
        const char* name;
        bool colouredSecondRun;
        std::size_t runsAfter;
    };
    for (const Case& k :
         std::vector<Case>{{"differ only in size", false, 0}, {"differ in colour too", true, 2}}) {
        SCOPED_TRACE(k.name);
        Fixture f;
        TextStyle second = sized(30);
        if (k.colouredSecondRun)
            second.fills = std::vector<Paint>{solid(RGBA{1, 0, 0, 1})};
        const NodeID text = f.text({TextRun(2, sized(10)), TextRun(3, second)});
        const std::string body = f.style(StyleKind::text, "Body", [](Style& s) { s.text = sized(16); });
        applyStyle(f.doc, body, text, StyleSlot::text);
        const TextData& t = *f.at(text).text;
        EXPECT_EQ(t.runs.size(), k.runsAfter);
        EXPECT_EQ(t.style.fontSize, 16);
        EXPECT_EQ(t.style.styleID, body);
        for (const TextRun& r : t.runs)
            EXPECT_EQ(r.style.fontSize, 16);
        EXPECT_EQ(f.at(text).textStyle, body);
    }
}

TEST(Styles, UpdatingPropagatesToLinkedLayersWithoutOverrides) {
    Fixture f;
    const std::string paint =
        f.style(StyleKind::paint, "P", [](Style& s) { s.paints = {solid(RGBA::black())}; });
    const NodeID plain = f.layer(NodeKind::rectangle);
    const NodeID mirrored = f.layer(NodeKind::rectangle, [](Node& n) { n.sourceID = NodeID(1, 999); });
    const NodeID strokeOnly = f.layer(NodeKind::rectangle);
    applyStyle(f.doc, paint, plain, StyleSlot::fill);
    applyStyle(f.doc, paint, mirrored, StyleSlot::fill);
    applyStyle(f.doc, paint, strokeOnly, StyleSlot::stroke);
    EXPECT_FALSE(f.at(mirrored).overrides->empty()) << "linking by the user is an override";
    f.doc.mutate(mirrored, [](Node& n) { n.overrides = std::set<std::string>{}; });
    ASSERT_TRUE(f.at(mirrored).overrides->empty());

    (void)f.doc.takeChanges();
    updateStyle(f.doc, paint, [](Style&) {});
    EXPECT_TRUE(f.doc.changes().isEmpty()) << "a change that changes nothing propagates nothing";

    updateStyle(f.doc, paint, [](Style& s) { s.paints = {solid(RGBA::white())}; });
    const std::vector<Paint> white{solid(RGBA::white())};
    EXPECT_EQ(*f.at(plain).fills, white);
    EXPECT_EQ(*f.at(mirrored).fills, white);
    EXPECT_EQ(*f.at(strokeOnly).strokes, white);
    EXPECT_NE(*f.at(strokeOnly).fills, white);
    EXPECT_TRUE(f.at(mirrored).overrides->empty());
    EXPECT_TRUE(f.doc.recordsOverrides());
}

TEST(Styles, PropagationReachesRunsThatFollowTheStyle) {
    Fixture f;
    const std::string body = f.style(StyleKind::text, "Body", [](Style& s) { s.text = sized(16); });
    TextStyle following = sized(10);
    following.styleID = body;
    const NodeID text = f.text({TextRun(2, sized(10)), TextRun(3, following)});
    updateStyle(f.doc, body, [](Style& s) { s.text.fontSize = 24; });
    const TextData& t = *f.at(text).text;
    ASSERT_EQ(t.runs.size(), 2u);
    EXPECT_EQ(t.runs[0].style.fontSize, 10);
    EXPECT_EQ(t.runs[1].style.fontSize, 24);
    EXPECT_EQ(t.style.fontSize, TextStyle().fontSize);
}

TEST(Styles, PropagationResolvesColourVariablesInTheLayersModes) {
    Fixture f;
    const std::string c = addCollection(f.doc, "Theme");
    const std::string dark = *addMode(f.doc, c, "Dark");
    const std::string v =
        *addVariable(f.doc, "ink", c, VariableType::color, VariableValue::makeColor(RGBA::white()));
    f.doc.variables.write().at(v).valuesByMode[dark] = VariableValue::makeColor(RGBA::black());
    const std::string paint = f.style(StyleKind::paint, "P", [](Style& s) {
        s.paints = {solid(RGBA{0, 1, 0, 1})};
    });
    const NodeID rect = f.layer(NodeKind::rectangle, [&](Node& n) {
        n.explicitModes = std::map<std::string, std::string>{{c, dark}};
    });
    applyStyle(f.doc, paint, rect, StyleSlot::fill);
    updateStyle(f.doc, paint, [&](Style& s) { s.paints[0].colorVariable = v; });
    EXPECT_EQ((*f.at(rect).fills)[0].color, RGBA::black());
}

TEST(Styles, RemovingUnlinksAndKeepsValues) {
    Fixture f;
    const std::string paint =
        f.style(StyleKind::paint, "P", [](Style& s) { s.paints = {solid(RGBA::black())}; });
    std::vector<NodeID> users;
    for (int i = 0; i < 3; ++i) {
        users.push_back(f.layer(NodeKind::rectangle));
        applyStyle(f.doc, paint, users.back(), StyleSlot::fill);
    }
    removeStyle(f.doc, paint);
    EXPECT_FALSE(f.doc.styles.contains(paint));
    for (NodeID id : users) {
        EXPECT_EQ(f.at(id).fillStyle, std::nullopt);
        EXPECT_EQ(*f.at(id).fills, std::vector<Paint>{solid(RGBA::black())});
    }
}

} // namespace stylestest
} // namespace pelto
