// The edit layer of the fill, stroke, effect and export sections on a real editor: the per-layer rules
// with their edge cases, the undo name and the one step of each gesture, the layers every change
// skips, view-only refusals, and effect bindings that follow their effects (checked by changing the
// token afterwards).

#include "ui/inspector/EffectEdits.h"
#include "ui/inspector/ExportEdits.h"
#include "ui/inspector/PaintStackEdits.h"
#include "ui/inspector/StrokeEdits.h"

#include "core/document/styles/Bindings.h"
#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "core/model/BindingKey.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/Sliders.h"

#include <gtest/gtest.h>

#include <cmath>

namespace painteditstest {

using namespace pelto;
using Phase = NumberEdit::Phase;

struct Doc {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Editor editor{Document(), clock};

    NodeID add(NodeKind kind, const std::function<void(Node&)>& configure = {}) {
        NodeID id;
        editor.perform("Add", [&](Document& d) {
            id = d.create(kind, std::nullopt, editor.currentPage(), std::nullopt, configure);
        });
        return id;
    }
    const Node& node(NodeID id) const {
        const Node* n = editor.document().find(id);
        EXPECT_NE(n, nullptr);
        return n ? *n : fallback;
    }
    /// A group holding one rectangle (an empty group does not last).
    NodeID group() {
        NodeID id;
        editor.perform("Group", [&](Document& d) {
            id = d.create(NodeKind::group, std::nullopt, editor.currentPage());
            d.create(NodeKind::rectangle, std::nullopt, id);
        });
        return id;
    }
    Node fallback = Node::make(NodeKind::rectangle, NodeID{});
    std::size_t steps() const { return editor.undoStack().size(); }
    std::string lastStep() const { return editor.undoName().value_or(""); }
    /// A number token with `value` in the default mode of a fresh collection.
    std::string numberToken(const std::string& name, double value) {
        std::string id;
        editor.perform("Token", [&](Document& d) {
            const std::string c = addCollection(d, "Sizes " + name);
            id = *addVariable(d, name, c, VariableType::number, VariableValue::makeNumber(value));
        });
        return id;
    }
    std::string colorToken(const std::string& name, RGBA color) {
        std::string id;
        editor.perform("Token", [&](Document& d) {
            const std::string c = addCollection(d, "Colors");
            id = *addVariable(d, name, c, VariableType::color, VariableValue::makeColor(color));
        });
        return id;
    }
    void setNumber(const std::string& id, double value) {
        editor.perform("Change token", [&](Document& d) {
            const Variable& v = d.variables.get().at(id);
            const std::string mode = collection(d, v.collection)->defaultMode;
            setVariableValue(d, id, mode, VariableValue::makeNumber(value));
            applyAllBindings(d);
        });
    }
};

NumberEdit to(Phase phase, double v) {
    return NumberEdit::to(phase, v);
}

TEST(PaintStackEdits, AddFollowsSlotKindAndMixedLists) {
    Doc d;
    const NodeID rect = d.add(NodeKind::rectangle, [](Node& n) {
        n.fills.write() = {Paint::solid(RGBA::white(), 1)};
        n.fillStyle = std::string("S:style");
        n.stroke.weight = 0;
    });
    const NodeID text = d.add(NodeKind::text, [](Node& n) { n.fills.write().clear(); });
    const NodeID line = d.add(NodeKind::line, [](Node& n) {
        n.stroke.weight = 3;
        n.strokes.write().clear();
    });
    const NodeID group = d.group();
    d.editor.select(std::vector<NodeID>{rect, text, line, group});

    d.editor.update("Add fill", std::nullopt, [](Node& n) { PaintStack::add(n, PaintSlot::fill, false); });
    EXPECT_EQ(d.lastStep(), "Add fill");
    ASSERT_EQ(d.node(rect).fills->size(), 2u);
    EXPECT_EQ(d.node(rect).fills->back().color, RGBA::black());
    EXPECT_DOUBLE_EQ(d.node(rect).fills->back().opacity, 0.2);
    EXPECT_DOUBLE_EQ(PaintStack::shownOpacity(d.node(rect).fills->back()), 20);
    EXPECT_FALSE(d.node(rect).fillStyle) << "any edit detaches the shared style";
    ASSERT_EQ(d.node(text).fills->size(), 1u);
    EXPECT_EQ(d.node(text).fills->front().color, RGBA::black()) << "a first fill on text is black";
    EXPECT_TRUE(d.node(line).fills->empty()) << "lines take no fills";
    EXPECT_TRUE(d.node(group).fills->empty());

    d.editor.update("Add fill", std::nullopt, [](Node& n) { PaintStack::add(n, PaintSlot::fill, true); });
    for (const NodeID id : {rect, text}) {
        ASSERT_EQ(d.node(id).fills->size(), 1u) << "mixed lists are replaced";
    }
    EXPECT_EQ(d.node(rect).fills->front().color, *RGBA::fromHex("D9D9D9"));

    d.editor.update("Add stroke", std::nullopt,
                    [](Node& n) { PaintStack::add(n, PaintSlot::stroke, false); });
    EXPECT_DOUBLE_EQ(d.node(rect).stroke.weight, 1) << "a zero weight is raised to 1";
    EXPECT_DOUBLE_EQ(d.node(line).stroke.weight, 3) << "a set weight stays";
    EXPECT_EQ(d.node(line).strokes->size(), 1u) << "lines take strokes";
    EXPECT_TRUE(d.node(group).strokes->empty());
}

TEST(PaintStackEdits, HexEntries) {
    struct Case {
        const char* typed;
        bool parses;
        RGBA color;
        double opacity;
    };
    // The paint starts green at colour alpha 0.5 and opacity 0.8.
    const Case cases[] = {
        {"FF000080", true, {1, 0, 0, 1}, 128.0 / 255},
        {" #ff000080 ", true, {1, 0, 0, 1}, 128.0 / 255},
        {"F00", true, {1, 0, 0, 0.5}, 0.8},
        {"0000FF", true, {0, 0, 1, 0.5}, 0.8},
        {"nope", false, {0, 1, 0, 0.5}, 0.8},
        {"12345", false, {0, 1, 0, 0.5}, 0.8},
    };
    for (const Case& c : cases) {
        Paint paint = Paint::solid({0, 1, 0, 0.5}, 0.8);
        paint.colorVariable = std::string("V:x");
        const auto entry = PaintStack::parseHex(c.typed);
        EXPECT_EQ(entry.has_value(), c.parses) << c.typed;
        if (entry) {
            PaintStack::applyHex(paint, *entry);
            EXPECT_FALSE(paint.colorVariable) << c.typed << ": typing a value detaches the token";
        }
        EXPECT_EQ(paint.color, c.color) << c.typed;
        EXPECT_DOUBLE_EQ(paint.opacity, c.opacity) << c.typed;
    }
    Paint red = Paint::solid({1, 0, 0, 1}, 128.0 / 255);
    EXPECT_DOUBLE_EQ(PaintStack::shownOpacity(red), 50.2);
}

TEST(PaintStackEdits, OpacityFoldsColourAlphaIntoOneStep) {
    Doc d;
    const NodeID rect = d.add(NodeKind::rectangle, [](Node& n) {
        n.fills.write() = {Paint::solid({1, 0, 0, 0.5}, 0.5)};
    });
    d.editor.select(std::vector<NodeID>{rect});
    EXPECT_DOUBLE_EQ(PaintStack::shownOpacity(d.node(rect).fills->front()), 25);
    const std::size_t before = d.steps();
    for (const double v : {30.0, 35.0}) {
        PaintStack::edit(d.editor, "Opacity", Phase::live, PaintSlot::fill, 0,
                         [&](Paint& p) { PaintStack::applyOpacity(p, to(Phase::live, v)); });
    }
    PaintStack::edit(d.editor, "Opacity", Phase::commit, PaintSlot::fill, 0,
                     [&](Paint& p) { PaintStack::applyOpacity(p, to(Phase::commit, 40)); });
    EXPECT_EQ(d.steps(), before + 1) << "one gesture, one step";
    EXPECT_EQ(d.lastStep(), "Opacity");
    EXPECT_DOUBLE_EQ(d.node(rect).fills->front().opacity, 0.4);
    EXPECT_DOUBLE_EQ(d.node(rect).fills->front().color.a, 1);
    PaintStack::edit(d.editor, "Opacity", Phase::commit, PaintSlot::fill, 0,
                     [&](Paint& p) { PaintStack::applyOpacity(p, to(Phase::commit, 140)); });
    EXPECT_DOUBLE_EQ(d.node(rect).fills->front().opacity, 1) << "clamped";
}

TEST(PaintStackEdits, RemoveReorderAndTheAccessSkipLayersTheSlotIgnores) {
    Doc d;
    auto three = [](Node& n) {
        n.fills.write() = {Paint::solid({1, 0, 0, 1}, 1), Paint::solid({0, 1, 0, 1}, 1),
                           Paint::solid({0, 0, 1, 1}, 1)};
        for (int i = 0; i < 3; ++i) {
            n.bindings.write()[BindKey::fill(i)] = "V:" + std::to_string(i);
        }
    };
    const NodeID line = d.add(NodeKind::line);
    const NodeID a = d.add(NodeKind::rectangle, three);
    const NodeID b = d.add(NodeKind::rectangle, [](Node& n) {
        n.fills.write() = {Paint::solid({1, 1, 1, 1}, 1)};
    });
    d.editor.select(std::vector<NodeID>{line, a});

    // The paint editor reads the first layer the stack lists, not the line selected before it.
    const PaintAccess access = PaintStack::access(d.editor, PaintSlot::fill, 2);
    ASSERT_TRUE(access.get());
    EXPECT_EQ(access.get()->color, (RGBA{0, 0, 1, 1}));

    // Drags of 10, 50 and 60 points from the top row, at the 40-point pitch.
    struct Drag {
        double dy;
        int to;
    };
    for (const Drag drag : {Drag{10, 0}, Drag{50, 1}, Drag{60, 2}}) {
        EXPECT_EQ(ReorderHandle::target(0, 3, PaintStack::rowPitch, drag.dy), drag.to) << drag.dy;
    }
    d.editor.select(std::vector<NodeID>{a, b});
    d.editor.update("Reorder", std::nullopt, [](Node& n) { PaintStack::move(n, PaintSlot::fill, 3, 0, 1); });
    EXPECT_EQ((*d.node(a).fills)[1].color, (RGBA{0, 0, 1, 1})) << "the top paint moved down one row";
    EXPECT_EQ(d.node(b).fills->size(), 1u) << "a list of another length is left alone";

    d.editor.update("Remove fill", std::nullopt, [](Node& n) { PaintStack::remove(n, PaintSlot::fill, 1); });
    EXPECT_EQ(d.lastStep(), "Remove fill");
    EXPECT_EQ(d.node(a).fills->size(), 2u);
    EXPECT_TRUE(d.node(a).bindings->contains(BindKey::fill(0)));
    EXPECT_FALSE(d.node(a).bindings->contains(BindKey::fill(1)));
    EXPECT_TRUE(d.node(a).bindings->contains(BindKey::fill(2)));
    EXPECT_EQ(d.node(b).fills->size(), 1u) << "no paint at that index: untouched";
}

TEST(PaintStackEdits, TokensResolveAndListInCollectionOrder) {
    Doc d;
    const std::string blue = d.colorToken("brand/blue", {0, 0, 1, 1});
    const NodeID rect = d.add(NodeKind::rectangle, [](Node& n) {
        n.fills.write() = {Paint::solid({1, 0, 0, 1}, 1)};
    });
    d.editor.select(std::vector<NodeID>{rect});
    const auto items = PaintStack::colorTokenItems(d.editor.document(), blue);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, QStringLiteral("blue"));
    EXPECT_EQ(items[0].group, QStringLiteral("brand"));
    EXPECT_TRUE(items[0].isSelected);
    const auto resolved = PaintStack::resolvedColor(d.editor.document(), blue);
    PaintStack::edit(d.editor, "Fill", Phase::commit, PaintSlot::fill, 0,
                     [&](Paint& p) { PaintStack::applyToken(p, blue, resolved); });
    EXPECT_EQ(d.node(rect).fills->front().color, (RGBA{0, 0, 1, 1}));
    EXPECT_EQ(*d.node(rect).fills->front().colorVariable, blue);
}

TEST(PaintStackEdits, ViewOnlyDocumentsRefuse) {
    Doc d;
    const NodeID rect = d.add(NodeKind::rectangle);
    d.editor.select(std::vector<NodeID>{rect});
    const std::size_t fills = d.node(rect).fills->size();
    d.editor.setCanEdit(false);
    d.editor.update("Add fill", std::nullopt, [](Node& n) { PaintStack::add(n, PaintSlot::fill, false); });
    StrokeEdits::editWeight(d.editor, to(Phase::commit, 9));
    EffectEdits::edit(d.editor, "Blur", Phase::commit, 0, [](Effect& e) { e.radius = 9; });
    EXPECT_EQ(d.node(rect).fills->size(), fills);
    EXPECT_GT(d.editor.refusals(), 0);
}

TEST(StrokeEdits, WeightSidesAndTheOverlayTables) {
    Doc d;
    const std::string token = d.numberToken("w", 2);
    const NodeID rect = d.add(NodeKind::rectangle, [&](Node& n) {
        n.stroke.weight = 2;
        n.stroke.sides = EdgeInsets4{0, 0, 4, 0};
        n.bindings.write()[std::string(BindKey::strokeWeight)] = token;
    });
    const NodeID group = d.group();
    d.editor.select(std::vector<NodeID>{rect, group});
    const StrokeProps groupStroke = d.node(group).stroke;
    StrokeEdits::editWeight(d.editor, to(Phase::live, 5));
    StrokeEdits::editWeight(d.editor, to(Phase::commit, -3));
    EXPECT_EQ(d.lastStep(), "Stroke weight");
    EXPECT_DOUBLE_EQ(d.node(rect).stroke.weight, 0);
    EXPECT_FALSE(d.node(rect).stroke.sides);
    EXPECT_FALSE(d.node(rect).bindings->contains(std::string(BindKey::strokeWeight)));
    EXPECT_EQ(d.node(group).stroke, groupStroke) << "groups keep their strokes";

    using S = StrokeEdits::Sides;
    struct SidesCase {
        const char* label;
        std::optional<EdgeInsets4> sides;
        std::optional<S> expected;
    };
    const SidesCase current[] = {{"bottom", EdgeInsets4{0, 0, 4, 0}, S::bottom},
                                 {"zeros", EdgeInsets4{0, 0, 0, 0}, S::custom},
                                 {"two", EdgeInsets4{2, 0, 2, 0}, S::custom},
                                 {"none", std::nullopt, S::all}};
    for (const SidesCase& c : current) {
        EXPECT_EQ(StrokeEdits::currentSides(Mixed<std::optional<EdgeInsets4>>::of(c.sides)), c.expected)
            << c.label;
    }
    EXPECT_EQ(StrokeEdits::currentSides(Mixed<std::optional<EdgeInsets4>>::mixedValue()), std::nullopt);
    EXPECT_EQ(StrokeEdits::sidesTitle(std::nullopt), QStringLiteral("Mixed"));

    struct Choose {
        const char* label;
        double weight;
        std::optional<EdgeInsets4> sides;
        S choice;
        double weightAfter;
        std::optional<EdgeInsets4> sidesAfter;
    };
    const Choose choices[] = {
        {"all from per-side", 1, EdgeInsets4{0, 0, 4, 0}, S::all, 4, std::nullopt},
        {"all from thin", 0.5, std::nullopt, S::all, 1, std::nullopt},
        {"top", 2, std::nullopt, S::top, 2, EdgeInsets4{2, 0, 0, 0}},
        {"custom", 2, std::nullopt, S::custom, 2, EdgeInsets4{2, 2, 2, 2}},
    };
    for (const Choose& c : choices) {
        StrokeProps s;
        s.weight = c.weight;
        s.sides = c.sides;
        StrokeEdits::chooseSides(s, c.choice);
        EXPECT_DOUBLE_EQ(s.weight, c.weightAfter) << c.label;
        EXPECT_EQ(s.sides ? std::optional<EdgeInsets4>(*s.sides) : std::nullopt, c.sidesAfter) << c.label;
    }
    StrokeProps side;
    side.weight = 3;
    StrokeEdits::editSide(side, &EdgeInsets4::left, to(Phase::commit, 7));
    EXPECT_EQ(*side.sides, (EdgeInsets4{3, 3, 3, 7})) << "the weight is copied to every side first";

    struct Dash {
        const char* label;
        double weight;
        std::vector<double> dashes;
        std::vector<double> dashed;
    };
    for (const Dash& c : {Dash{"weight 1", 1, {}, {4, 4}}, Dash{"thin", 0.25, {}, {2, 2}},
                          Dash{"zero", 0, {}, {2, 2}}, Dash{"kept", 1, {6, 2, 1, 2}, {6, 2, 1, 2}}}) {
        StrokeProps s;
        s.weight = c.weight;
        s.dashes = c.dashes;
        StrokeEdits::chooseDashed(s, true);
        EXPECT_EQ(s.dashes, c.dashed) << c.label;
        StrokeEdits::chooseDashed(s, false);
        EXPECT_TRUE(s.dashes.empty()) << c.label;
    }
    StrokeProps dash;
    dash.dashes = {6, 2, 1, 2};
    StrokeEdits::editDash(dash, to(Phase::commit, 9));
    EXPECT_EQ(dash.dashes, (std::vector<double>{9, 2}));
    dash.dashes = {5};
    StrokeEdits::editGap(dash, to(Phase::commit, 3));
    EXPECT_EQ(dash.dashes, (std::vector<double>{5, 3}));

    EXPECT_NEAR(StrokeEdits::miterAngle(4), 28.955, 0.005);
    EXPECT_DOUBLE_EQ(StrokeEdits::miterAngle(0.5), 180);
    StrokeProps miter;
    StrokeEdits::editMiterAngle(miter, to(Phase::commit, 30));
    EXPECT_NEAR(miter.miterLimit, 3.8637, 0.0001);

    EXPECT_EQ(StrokeEdits::capTitle(Mixed<StrokeCap>::of(StrokeCap::lineArrow)),
              QStringLiteral("Line arrow"));
    EXPECT_EQ(StrokeEdits::alignTitle(Mixed<StrokeAlign>::mixedValue()), QStringLiteral("Mixed"));
}

TEST(EffectEdits, BindingsFollowTheirEffectsThroughRemoveMoveAndReplace) {
    Doc d;
    const std::string t0 = d.numberToken("r0", 10);
    const std::string t1 = d.numberToken("r1", 11);
    const std::string t2 = d.numberToken("r2", 12);
    const NodeID rect = d.add(NodeKind::rectangle, [&](Node& n) {
        n.effects.write() = {Effect(), Effect(), Effect()};
        n.bindings.write()[BindKey::effectRadius(0)] = t0;
        n.bindings.write()[BindKey::effectRadius(1)] = t1;
        n.bindings.write()[BindKey::effectRadius(2)] = t2;
        n.bindings.write()["opacity"] = t0;
    });
    d.editor.select(std::vector<NodeID>{rect});
    auto radii = [&] {
        std::vector<double> out;
        for (const Effect& e : d.node(rect).effects.get()) {
            out.push_back(e.radius);
        }
        return out;
    };

    d.editor.update("Remove effect", std::nullopt, [](Node& n) { EffectEdits::remove(n, 0); });
    EXPECT_EQ(d.node(rect).bindings->at(BindKey::effectRadius(0)), t1);
    EXPECT_EQ(d.node(rect).bindings->at(BindKey::effectRadius(1)), t2);
    EXPECT_FALSE(d.node(rect).bindings->contains(BindKey::effectRadius(2)));
    EXPECT_EQ(d.node(rect).bindings->at("opacity"), t0) << "other keys are left alone";
    d.setNumber(t0, 50);
    d.setNumber(t1, 21);
    EXPECT_EQ(radii(), (std::vector<double>{21, 12})) << "the removed effect's token drives nothing";

    d.editor.update("Reorder effects", std::nullopt, [](Node& n) { EffectEdits::move(n, 2, 0, 1); });
    d.setNumber(t1, 31);
    d.setNumber(t2, 32);
    EXPECT_EQ(radii(), (std::vector<double>{32, 31})) << "a move permutes the keys with the effects";

    d.editor.update("Add effect", std::nullopt, [](Node& n) { EffectEdits::add(n, true); });
    d.setNumber(t1, 41);
    EXPECT_EQ(radii(), (std::vector<double>{4})) << "a replaced list takes no old token";
    EXPECT_FALSE(d.node(rect).bindings->contains(BindKey::effectRadius(0)));
}

TEST(EffectEdits, KindChoicesGlassAndTheSettingsFields) {
    Doc d;
    const std::string x = d.numberToken("x", 3);
    const NodeID rect = d.add(NodeKind::rectangle, [&](Node& n) {
        n.fills.write() = {Paint::solid({1, 0, 0, 1}, 1), Paint::solid({1, 0, 0, 0.5}, 1)};
        n.fills.write()[1].visible = true;
        n.effects.write() = {Effect()};
        n.effectStyle = std::string("S:fx");
        n.bindings.write()[BindKey::effectX(0)] = x;
    });
    const NodeID slice = d.add(NodeKind::slice);
    d.editor.select(std::vector<NodeID>{slice, rect});
    ASSERT_TRUE(EffectEdits::shown(d.editor, 0)) << "the slice before the layer does not hide its effect";

    const std::size_t before = d.steps();
    EffectEdits::setKind(d.editor, 0, EffectKind::dropShadow);
    d.editor.commit("Effect type", false);
    EXPECT_EQ(d.steps(), before) << "the same kind changes nothing";
    EXPECT_TRUE(d.node(rect).effectStyle);

    EffectEdits::setKind(d.editor, 0, EffectKind::glass);
    d.editor.commit("Effect type", false);
    EXPECT_EQ(d.lastStep(), "Effect type");
    const Effect glass = d.node(rect).effects->front();
    EXPECT_EQ(glass.kind, EffectKind::glass);
    EXPECT_DOUBLE_EQ(glass.radius, 8);
    EXPECT_DOUBLE_EQ(glass.spread, 16);
    EXPECT_EQ(glass.color, (RGBA{1, 1, 1, 0}));
    EXPECT_DOUBLE_EQ((*d.node(rect).fills)[0].opacity, 0.1) << "an opaque fill turns glassy";
    EXPECT_DOUBLE_EQ((*d.node(rect).fills)[1].opacity, 1) << "a translucent one keeps its opacity";
    EXPECT_FALSE(d.node(rect).effectStyle);

    Effect fromGlass = glass;
    EffectChoice::effect(EffectKind::dropShadow).apply(fromGlass);
    EXPECT_EQ(fromGlass, Effect());
    Effect shader = Effect::makeShader(ShaderKind::waves);
    shader.shader->set("speed", 0.5);
    EffectChoice::shader(ShaderKind::waves).apply(shader);
    EXPECT_DOUBLE_EQ(shader.shaderSettings().value("speed"), 0.5) << "the same shader keeps its values";
    EffectChoice::shader(ShaderKind::voronoi).apply(shader);
    EXPECT_EQ(shader.shaderSettings(), ShaderSettings(ShaderKind::voronoi));
    EXPECT_EQ(EffectChoice::effectOptions().size(), 7u);
    EXPECT_EQ(EffectEdits::displayTitle(shader), QStringLiteral("Voronoi"));

    // Typing into X detaches its token; typing Frost detaches nothing.
    EffectEdits::editOffset(d.editor, "X offset", 0, to(Phase::commit, 12), true);
    EXPECT_FALSE(d.node(rect).bindings->contains(BindKey::effectX(0)));
    EXPECT_DOUBLE_EQ(d.node(rect).effects->front().offset.x, 12);

    // A scrub is one step.
    const std::size_t scrub = d.steps();
    for (const double v : {6.0, 12.0, 20.0}) {
        EffectEdits::editNumber(d.editor, "Blur", 0, to(v == 20 ? Phase::commit : Phase::live, v),
                                &Effect::radius, std::nullopt);
    }
    EXPECT_EQ(d.steps(), scrub + 1);
    EXPECT_EQ(d.lastStep(), "Blur");

    EXPECT_DOUBLE_EQ(EffectEdits::percentStored(0.5, to(Phase::commit, 150)), 1);
    EXPECT_DOUBLE_EQ(EffectEdits::percentStored(0.5, to(Phase::commit, -5)), 0);
    EXPECT_DOUBLE_EQ(EffectEdits::percentShown(0.125), 13);

    Effect blur = Effect::layerBlur(4);
    blur.startPoint = blur.endPoint = {0.3, 0.3};
    EffectEdits::setBlurKind(blur, BlurKind::progressive);
    EXPECT_EQ(blur.startPoint, (Point{0.5, 0}));
    blur.startPoint = blur.endPoint = {0.3, 0.3};
    blur.startRadius = 2;
    blur.blurKind = BlurKind::uniform;
    EffectEdits::setBlurKind(blur, BlurKind::progressive);
    EXPECT_EQ(blur.startPoint, (Point{0.3, 0.3}));
}

TEST(ExportEdits, ParseSizeAndSizeText) {
    using C = ExportConstraint;
    struct Case {
        const char* text;
        std::optional<std::pair<C, double>> expected;
    };
    const Case cases[] = {
        {"2x", std::pair{C::scale, 2.0}},
        {"512w", std::pair{C::width, 512.0}},
        {"256h", std::pair{C::height, 256.0}},
        {"0.5", std::pair{C::scale, 0.5}},
        {"  2X\t", std::pair{C::scale, 2.0}},
        {"w", std::nullopt},
        {"0x", std::nullopt},
        {"-2x", std::nullopt},
        {"100x", std::pair{C::scale, 64.0}},
        {"2.5w", std::pair{C::width, 3.0}},
        {"0.4w", std::pair{C::width, 0.0}},
        {"*3", std::pair{C::scale, 3.0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExportEdits::parseSize(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
    EXPECT_EQ(ExportEdits::sizeText(C::width, 512), QStringLiteral("512w"));
    EXPECT_EQ(ExportEdits::sizeText(C::scale, 0.333), QStringLiteral("0.33x"));
}

TEST(ExportEdits, AddStepsUpScales) {
    struct Case {
        std::vector<ExportSetting> before;
        bool mixed;
        ExportSetting added;
    };
    const Case cases[] = {
        {{}, false, {ExportFormat::png, ExportConstraint::scale, 1, ""}},
        {{{ExportFormat::jpg, ExportConstraint::scale, 1, ""}},
         false,
         {ExportFormat::png, ExportConstraint::scale, 2, "@2x"}},
        {{{ExportFormat::png, ExportConstraint::scale, 4, ""}},
         false,
         {ExportFormat::png, ExportConstraint::scale, 4, "@4x"}},
        {{{ExportFormat::png, ExportConstraint::scale, 0.5, ""}},
         false,
         {ExportFormat::png, ExportConstraint::scale, 1.5, "@1.5x"}},
        {{{ExportFormat::png, ExportConstraint::width, 512, ""}},
         false,
         {ExportFormat::png, ExportConstraint::scale, 1, ""}},
        {{{ExportFormat::svg, ExportConstraint::scale, 3, "a"}},
         true,
         {ExportFormat::png, ExportConstraint::scale, 1, ""}},
    };
    for (const Case& c : cases) {
        Node n = Node::make(NodeKind::rectangle, NodeID{});
        n.exportSettings.write() = c.before;
        ExportEdits::add(n, c.mixed);
        EXPECT_EQ(n.exportSettings->back(), c.added);
        EXPECT_EQ(n.exportSettings->size(), c.mixed ? 1u : c.before.size() + 1);
    }
}

TEST(ExportEdits, NamesAreUniqueCleanAndStayInTheirFolder) {
    Document doc;
    std::vector<NodeID> ids;
    auto layer = [&](std::string name, std::vector<ExportSetting> settings, Size size = {100, 50}) {
        const NodeID id =
            doc.create(NodeKind::rectangle, std::nullopt, doc.pages().front(), std::nullopt, [&](Node& n) {
                n.name = std::move(name);
                n.exportSettings.write() = std::move(settings);
                n.size = size;
            });
        ids.push_back(id);
        return id;
    };
    const ExportSetting png1{};
    const ExportSetting png2hi{ExportFormat::png, ExportConstraint::scale, 2, "-hi"};
    layer("Icon", {png1});
    layer("icon", {png1});
    layer("a/b:c", {png1});
    layer("", {png1});
    layer("", {png1});
    layer("Btn", {png1, png2hi});
    layer("Btn", {png1, png2hi});
    layer("..", {{ExportFormat::svg, ExportConstraint::scale, 1, "/../../x"}});
    layer(std::string("bell\x07\n") + std::string(300, 'a'), {png1});
    layer("none", {});
    const auto jobs = ExportEdits::jobs(doc, ids);
    std::vector<std::string> names;
    for (const auto& job : jobs) {
        names.push_back(job.fileName);
    }
    ASSERT_EQ(names.size(), 11u);
    const std::vector<std::string> expected{"Icon.png",     "icon-2.png",    "a-b-c.png",  "export.png",
                                            "export-2.png", "Btn.png",       "Btn-hi.png", "Btn-2.png",
                                            "Btn-hi-2.png", "..-..-..-x.svg"};
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 10), expected);
    EXPECT_EQ(names[10].size(), 255u) << "within one file name";
    EXPECT_EQ(names[10].substr(0, 5), "bella") << "control characters dropped";
    EXPECT_TRUE(names[10].ends_with(".png"));
}

TEST(ExportEdits, ScalesOfSettingsAndPreview) {
    const ExportSetting w512{ExportFormat::png, ExportConstraint::width, 512, ""};
    EXPECT_DOUBLE_EQ(ExportEdits::scale(w512, {100, 10}), 5.12);
    EXPECT_DOUBLE_EQ(ExportEdits::scale(w512, {4, 10}), 64);
    EXPECT_DOUBLE_EQ(ExportEdits::scale(w512, {0, 10}), 64);
    EXPECT_DOUBLE_EQ(ExportEdits::previewScale({2000, 1000}), 0.256);
    EXPECT_DOUBLE_EQ(ExportEdits::previewScale({0.5, 0.5}), 2);
    EXPECT_DOUBLE_EQ(ExportEdits::previewScale({30000, 10}), 0.02);
}

} // namespace painteditstest
