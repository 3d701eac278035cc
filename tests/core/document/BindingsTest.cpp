#include "core/document/styles/Bindings.h"

#include "core/model/BindingKey.h"
#include "core/model/VariableRefs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pelto {
namespace bindingstest {

struct Fixture {
    Document doc;
    std::string c;
    std::string light;
    std::string dark;
    NodeID page;

    Fixture() {
        c = addCollection(doc, "Theme");
        light = collection(doc, c)->defaultMode;
        dark = *addMode(doc, c, "Dark");
        page = doc.pages().front();
    }
    std::string variable(VariableValue value, std::optional<TokenCategory> category = std::nullopt) {
        const std::string id = *addVariable(doc, "v", c, *value.type(), value);
        doc.variables.write().at(id).category = category;
        return id;
    }
    NodeID layer(NodeKind kind, const std::function<void(Node&)>& configure = {}) {
        return doc.create(kind, std::nullopt, page, std::nullopt, configure);
    }
    const Node& at(NodeID id) { return *doc.find(id); }
};

Node textLayer() {
    Node n(NodeID(1, 50), NodeKind::text);
    n.text = Cow<TextData>(TextData(u"Hello", TextStyle()));
    return n;
}

TEST(Bindings, NumbersAreClampedAndConvertedPerKey) {
    struct Case {
        const char* name;
        std::string key;
        VariableValue value;
        std::function<bool(const Node&)> holds;
    };
    using V = VariableValue;
    const std::vector<Case> cases{
        {"opacity 50 %", "opacity", V::makeNumber(50), [](const Node& n) { return n.opacity == 0.5; }},
        {"opacity 150 %", "opacity", V::makeNumber(150), [](const Node& n) { return n.opacity == 1; }},
        {"opacity -5 %", "opacity", V::makeNumber(-5), [](const Node& n) { return n.opacity == 0; }},
        {"negative width", "width", V::makeNumber(-10), [](const Node& n) { return n.width() == 0; }},
        {"negative gap stays", "gap", V::makeNumber(-8), [](const Node& n) { return n.layout.gap == -8; }},
        {"max height", "maxHeight", V::makeNumber(-3), [](const Node& n) { return n.maxHeight == -3; }},
        {"corner radius", "cornerRadius", V::makeNumber(6),
         [](const Node& n) { return n.corners == CornerRadii::all(6); }},
        {"padding", "paddingLeft", V::makeNumber(-2),
         [](const Node& n) { return n.layout.padding.left == -2; }},
        {"stroke weight", "strokeWeight", V::makeNumber(-1),
         [](const Node& n) { return n.stroke.weight == 0; }},
        {"font size on a rectangle", "fontSize", V::makeNumber(30), [](const Node& n) { return !n.text; }},
        {"number on visible", "visible", V::makeNumber(0), [](const Node& n) { return n.visible; }},
        {"boolean on visible", "visible", V::makeBool(false), [](const Node& n) { return !n.visible; }},
        {"string on width", "width", V::makeString("9"), [](const Node& n) { return n.width() == 100; }},
        {"colour in bindings", "opacity", V::makeColor(RGBA::black()),
         [](const Node& n) { return n.opacity == 1; }},
        {"effect index past the end", BindKey::effectRadius(3), V::makeNumber(9),
         [](const Node& n) { return (*n.effects)[1].radius == 4; }},
        {"effect radius", BindKey::effectRadius(1), V::makeNumber(-9),
         [](const Node& n) { return (*n.effects)[1].radius == 0; }},
        {"effect spread", BindKey::effectSpread(0), V::makeNumber(-9),
         [](const Node& n) { return (*n.effects)[0].spread == -9; }},
        {"effect y", BindKey::effectY(0), V::makeNumber(3),
         [](const Node& n) { return (*n.effects)[0].offset.y == 3; }},
        {"unknown key", "cornerRadiusX", V::makeNumber(3),
         [](const Node& n) { return n.corners == CornerRadii(); }},
        {"infinite width", "width", V::makeNumber(std::numeric_limits<double>::infinity()),
         [](const Node& n) { return n.width() == 100; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fixture f;
        const NodeID id = f.layer(NodeKind::rectangle, [](Node& n) {
            n.size = {100, 100};
            n.effects = std::vector<Effect>{Effect(), Effect()};
        });
        bindVariable(f.doc, id, k.key, f.variable(k.value));
        EXPECT_TRUE(k.holds(f.at(id)));
        EXPECT_TRUE(f.at(id).bindings->contains(k.key));
    }
}

TEST(Bindings, TextKeysWriteTheBaseStyle) {
    struct Case {
        const char* name;
        std::string key;
        VariableValue value;
        std::optional<TokenCategory> category;
        std::function<bool(const TextData&)> holds;
    };
    using V = VariableValue;
    const std::vector<Case> cases{
        {"font size below 1",
         "fontSize",
         V::makeNumber(0.5),
         {},
         [](const TextData& t) { return t.style.fontSize == 1; }},
        {"weight between two",
         "fontWeight",
         V::makeNumber(650),
         {},
         [](const TextData& t) { return t.style.fontStyle == "SemiBold"; }},
        {"weight past the heaviest",
         "fontWeight",
         V::makeNumber(1000),
         {},
         [](const TextData& t) { return t.style.fontStyle == "Black"; }},
        {"line height token", "lineHeight", V::makeNumber(120), TokenCategory::lineHeight,
         [](const TextData& t) { return t.style.lineHeight == LineHeight(LineHeightUnit::percent, 120); }},
        {"line height spacing token", "lineHeight", V::makeNumber(120), TokenCategory::spacing,
         [](const TextData& t) { return t.style.lineHeight == LineHeight(LineHeightUnit::pixels, 120); }},
        {"letter spacing token", "letterSpacing", V::makeNumber(-2), TokenCategory::letterSpacing,
         [](const TextData& t) {
             return t.style.letterSpacing == LetterSpacing(LetterSpacingUnit::percent, -2);
         }},
        {"letter spacing plain",
         "letterSpacing",
         V::makeNumber(-2),
         {},
         [](const TextData& t) {
             return t.style.letterSpacing == LetterSpacing(LetterSpacingUnit::pixels, -2);
         }},
        {"paragraph indent",
         "paragraphIndent",
         V::makeNumber(8),
         {},
         [](const TextData& t) { return t.paragraphIndent == 8; }},
        {"font family",
         "fontFamily",
         V::makeString("Mono"),
         {},
         [](const TextData& t) { return t.style.fontFamily == "Mono"; }},
        {"characters drop runs",
         "characters",
         V::makeString("Bye"),
         {},
         [](const TextData& t) { return t.characters == u"Bye" && t.runs.empty(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fixture f;
        Node styled = textLayer();
        TextStyle big;
        big.fontSize = 40;
        styled.text->write().runs = {TextRun(2, TextStyle()), TextRun(3, big)};
        const NodeID id = f.layer(NodeKind::text, [&](Node& n) { n.text = styled.text; });
        bindVariable(f.doc, id, k.key, f.variable(k.value, k.category));
        EXPECT_TRUE(k.holds(**f.at(id).text));
    }
}

TEST(Bindings, CharactersBindingDropsRunsOnEveryResolution) {
    Fixture f;
    const std::string v = f.variable(VariableValue::makeString("Bound"));
    const NodeID id = f.layer(NodeKind::text, [](Node& n) { n.text = textLayer().text; });
    bindVariable(f.doc, id, "characters", v);
    f.doc.mutate(id, [](Node& n) {
        n.text->write().runs = {TextRun(2, TextStyle()), TextRun(3, TextStyle())};
    });
    ASSERT_FALSE(f.at(id).text->get().runs.empty());
    applyAllBindings(f.doc);
    EXPECT_TRUE(f.at(id).text->get().runs.empty());
}

TEST(Bindings, TimingIsReadInMilliseconds) {
    struct Case {
        double ms;
        double delay;
        double duration;
    };
    for (const Case& k : std::vector<Case>{{-100, 0, 0.001}, {0, 0, 0.001}, {300, 0.3, 0.3}}) {
        SCOPED_TRACE(k.ms);
        Fixture f;
        const NodeID id = f.layer(NodeKind::frame, [](Node& n) {
            Reaction r;
            r.actions.resize(1);
            n.reactions = std::vector<Reaction>{r};
        });
        const std::string v = f.variable(VariableValue::makeNumber(k.ms));
        bindVariable(f.doc, id, BindKey::reactionDelay(0), v);
        bindVariable(f.doc, id, BindKey::transitionDuration(0, 0), v);
        const Reaction& r = (*f.at(id).reactions)[0];
        EXPECT_TRUE(f.at(id).bindings->empty()) << "timing references live in the reactions";
        EXPECT_EQ(r.delayVariable, v);
        EXPECT_DOUBLE_EQ(r.delay, k.delay);
        EXPECT_DOUBLE_EQ(r.actions[0].transition.duration, k.duration);
    }
}

TEST(Bindings, EffectAndShaderColoursKeepTheirAlphaOnLayersButNotInStyles) {
    Fixture f;
    const std::string red = f.variable(VariableValue::makeColor(RGBA{1, 0, 0, 1}));
    Effect shadow = Effect::dropShadow(RGBA{0, 0, 0, 0.25}, {0, 4}, 4, 0);
    shadow.colorVariable = red;
    Effect shader;
    shader.kind = EffectKind::shader;
    shader.shader = ShaderSettings();
    shader.shader->colors = {{"a", RGBA{0, 0, 1, 0.5}}};
    shader.shader->colorVariables = {{"a", red}, {"b", red}};
    const NodeID id = f.layer(NodeKind::rectangle, [&](Node& n) {
        n.effects = std::vector<Effect>{shadow, shader};
    });
    Style style("S:1", StyleKind::effect, "Shadow");
    style.effects = {shadow};
    f.doc.styles[style.id] = style;

    applyAllBindings(f.doc);
    const auto& effects = *f.at(id).effects;
    EXPECT_EQ(effects[0].color, (RGBA{1, 0, 0, 0.25}));
    EXPECT_EQ(effects[1].shader->colors.at("a"), (RGBA{1, 0, 0, 0.5}));
    EXPECT_EQ(effects[1].shader->colors.at("b"), (RGBA{1, 0, 0, 1}));
    EXPECT_EQ(f.doc.styles.at("S:1").effects[0].color, (RGBA{1, 0, 0, 1}));
}

TEST(Bindings, PaintColoursFollowTheModes) {
    Fixture f;
    const std::string v = f.variable(VariableValue::makeColor(RGBA::white()));
    f.doc.variables.write().at(v).valuesByMode[f.dark] = VariableValue::makeColor(RGBA::black());
    Paint fill;
    fill.colorVariable = v;
    Paint gradient;
    gradient.kind = PaintKind::linearGradient;
    gradient.stops = {GradientStop(0, RGBA{0, 1, 0, 1}, v), GradientStop(1, RGBA{0, 1, 0, 1})};
    const NodeID frame = f.layer(NodeKind::frame);
    const NodeID inside = f.doc.create(NodeKind::rectangle, std::nullopt, frame, std::nullopt, [&](Node& n) {
        n.fills = std::vector<Paint>{fill};
        n.strokes = std::vector<Paint>{gradient};
        TextStyle base;
        n.text = Cow<TextData>(TextData(u"", base));
        n.text->write().style.fills = std::vector<Paint>{fill};
    });
    applyAllBindings(f.doc);
    EXPECT_EQ((*f.at(inside).fills)[0].color, RGBA::white());

    f.doc.mutate(frame, [&](Node& n) {
        n.explicitModes = std::map<std::string, std::string>{{f.c, f.dark}};
    });
    applyBindingsUnder(f.doc, frame);
    const Node& n = f.at(inside);
    EXPECT_EQ((*n.fills)[0].color, RGBA::black());
    EXPECT_EQ((*n.strokes)[0].stops[0].color, RGBA::black());
    EXPECT_EQ((*n.strokes)[0].stops[1].color, (RGBA{0, 1, 0, 1}));
    EXPECT_EQ((*n.text->get().style.fills)[0].color, RGBA::black());
}

TEST(Bindings, UnbindingKeepsTheValueAndUnchangedLayersAreNotWritten) {
    Fixture f;
    const std::string v = f.variable(VariableValue::makeNumber(30));
    const NodeID id = f.layer(NodeKind::rectangle);
    bindVariable(f.doc, id, "width", v);
    EXPECT_EQ(f.at(id).width(), 30);

    (void)f.doc.takeChanges();
    const std::uint64_t stamp = f.doc.subtreeStamp(id);
    const NodeID ids[] = {id};
    applyBindings(f.doc, ids);
    EXPECT_EQ(f.doc.subtreeStamp(id), stamp);
    EXPECT_TRUE(f.doc.changes().isEmpty());

    bindVariable(f.doc, id, "width", std::nullopt);
    EXPECT_TRUE(f.at(id).bindings->empty());
    EXPECT_EQ(f.at(id).width(), 30);
    bindVariable(f.doc, NodeID(9, 9), "width", v); // no such layer: nothing happens
}

TEST(Bindings, ResolvedValuesAreNotInstanceOverridesButBindingsAre) {
    Fixture f;
    const std::string v = f.variable(VariableValue::makeNumber(30));
    const NodeID id = f.layer(NodeKind::rectangle, [](Node& n) { n.sourceID = NodeID(1, 999); });
    f.doc.mutate(id, [&](Node& n) { n.bindings = std::map<std::string, std::string>{{"opacity", v}}; });
    f.doc.mutate(id, [](Node& n) { n.overrides = std::set<std::string>{}; });
    applyAllBindings(f.doc);
    EXPECT_EQ(f.at(id).opacity, 0.3);
    EXPECT_TRUE(f.at(id).overrides->empty());
    EXPECT_TRUE(f.doc.recordsOverrides());
    bindVariable(f.doc, id, "width", v);
    EXPECT_FALSE(f.at(id).overrides->empty());
}

} // namespace bindingstest
} // namespace pelto
