// The layer form applied to layers: paints and effects, text and auto layout, variable bindings, and
// the frame around them (order, instance rules, the raw merge, geometry, paths, notes, no partial
// writes).

#include "core/document/components/InstanceSync.h"
#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "core/model/Node.h"
#include "core/model/Reaction.h"
#include "mcp/NodeSpec.h"
#include "mcp/ToolValues.h"

#include <gtest/gtest.h>

namespace layerspectest {

using namespace pelto;

struct Bench {
    Document doc;
    NodeID page = doc.pages().front();
    NodeID rect = doc.create(NodeKind::rectangle, "Rect", page, std::nullopt, [](Node& n) {
        n.size = {100, 50};
    });
    NodeID frame = doc.create(NodeKind::frame, "Frame", page);
    NodeID text = doc.create(NodeKind::text, "Label", page, std::nullopt,
                             [](Node& n) { n.text = Cow<TextData>(TextData(u"Hi", TextStyle())); });
    NodeID vector = doc.create(NodeKind::vector, "Icon", page);
    std::string colors = addCollection(doc, "Tokens");
    std::string primary = *addVariable(doc, "color/primary", colors, VariableType::color);
    std::string spacing = *addVariable(doc, "Spacing/L", colors, VariableType::number);

    std::vector<std::string> apply(NodeID id, const Json& form) { return NodeSpec::apply(form, id, doc); }
    const Node& node(NodeID id) const { return *doc.find(id); }
    /// The refusal of the form, after checking that the layer stayed as it was.
    std::string refusal(NodeID id, const Json& form) {
        const Node before = node(id);
        try {
            NodeSpec::apply(form, id, doc);
        } catch (const ToolError& e) {
            EXPECT_TRUE(node(id) == before) << form.dump();
            return e.what();
        }
        ADD_FAILURE() << "accepted " << form.dump();
        return {};
    }
    Paint paint(const Json& value) { return NodeSpec::paint(value, doc, {}); }
    std::string paintRefusal(const Json& value) {
        try {
            (void)NodeSpec::paints(value, doc, {});
        } catch (const ToolError& e) {
            return e.what();
        }
        return "accepted";
    }
};

TEST(LayerSpecPaints, ColoursSolidsAndLists) {
    Bench b;
    Paint red = b.paint("#FF000080");
    EXPECT_EQ(red.kind, PaintKind::solid);
    EXPECT_NEAR(red.color.a, 128.0 / 255, 1e-9);
    EXPECT_EQ(red.opacity, 1);
    EXPECT_EQ(b.paint({{"type", "solid"}, {"color", "#FF0000"}, {"opacity", 50}}).opacity, 0.5);
    EXPECT_EQ(b.paint({{"color", "#00FF00"}}).color.hex(), "00FF00");
    EXPECT_EQ(b.paint("red").color.hex(), "FF0000");
    Paint finished =
        b.paint({{"type", "SOLID"}, {"color", "#000000"}, {"visible", false}, {"blendMode", "multiply"}});
    EXPECT_FALSE(finished.visible);
    EXPECT_EQ(finished.blendMode, BlendMode::multiply);
    EXPECT_EQ(b.paint({{"type", "solid"}, {"color", "#000000"}, {"blendMode", "Multiply"}}).blendMode,
              BlendMode::normal)
        << "a paint's blend mode is matched exactly; others are ignored";

    for (const Json& none : {Json("none"), Json("NONE"), Json("transparent"), Json("")})
        EXPECT_TRUE(NodeSpec::paints(none, b.doc, {}).empty()) << none.dump();
    const auto inList = NodeSpec::paints(Json::array({"none"}), b.doc, {});
    ASSERT_EQ(inList.size(), 1u);
    EXPECT_EQ(inList[0].color.a, 0);

    const std::pair<Json, const char*> refusals[] = {
        {"reddish", "paint: use a hex color or an object with \"type\""},
        {42, "paint: use a hex color or an object with \"type\""},
        {Json::object(), "solid paint needs \"color\""},
        {{{"type", "linear"}, {"stops", {"#000000"}}}, "gradient needs at least two \"stops\""},
        {{{"type", "radial"}, {"stops", {"#000000", true}}},
         "gradient stop: use a color or {position, color}"},
        {{{"type", "Pattern"}},
         "paint type Pattern: use solid, linearGradient, radialGradient, angularGradient, diamondGradient or "
         "image"},
        {{{"type", "image"}}, "image paint needs \"path\" (local file) or \"base64\""},
        {{{"type", "image"}, {"imageHash", "0123456789abcdef0123456789abcdef"}},
         "image paint needs \"path\" (local file) or \"base64\""},
        {{{"type", "image"}, {"base64", "data:image/png;base64,aGVsbG8="}}, "image: not a readable image"},
        {{{"type", "image"}, {"base64", "!!!"}}, "image: invalid base64"},
        {{{"type", "image"}, {"path", "/tmp/x.png"}}, "image: cannot read /tmp/x.png (it was not read)"},
    };
    for (const auto& [value, text] : refusals)
        EXPECT_EQ(b.paintRefusal(value), text) << value.dump();
    EXPECT_EQ(b.paintRefusal(Json::array({"#FFFFFF", "nope"})),
              "paint: use a hex color or an object with \"type\"");

    NodeSpec::Context commentAnswer;
    commentAnswer.allowsFiles = false;
    EXPECT_THROW(
        {
            try {
                (void)NodeSpec::paint({{"type", "image"}, {"file", "/tmp/x.png"}}, b.doc, commentAnswer);
            } catch (const ToolError& e) {
                EXPECT_STREQ(e.what(),
                             "image: local files can't be read while answering a comment; use base64 "
                             "or imageHash");
                throw;
            }
        },
        ToolError);
}

TEST(LayerSpecPaints, GradientsTakeStopsAndAngles) {
    Bench b;
    Paint two = b.paint({{"type", "Linear"}, {"stops", {"#000000", "#FFFFFF"}}});
    EXPECT_EQ(two.kind, PaintKind::linearGradient);
    ASSERT_EQ(two.stops.size(), 2u);
    EXPECT_EQ(two.stops[0].position, 0);
    EXPECT_EQ(two.stops[1].position, 1);
    EXPECT_EQ(two.gradientHandles, Paint::gradient(PaintKind::linearGradient, {}).gradientHandles);
    EXPECT_EQ(b.paint({{"type", "linear"}, {"stops", {"#000000", "#777777", "#FFFFFF"}}}).stops[1].position,
              0.5);
    Paint placed = b.paint(
        {{"type", "diamond"},
         {"stops", {{{"color", "#000000"}, {"position", 50}}, {{"color", "#000"}, {"position", -0.2}}}}});
    EXPECT_EQ(placed.kind, PaintKind::diamondGradient);
    EXPECT_EQ(placed.stops[0].position, 0.5);
    EXPECT_EQ(placed.stops[1].position, -0.2);

    auto near = [](Point a, Point b) { return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9; };
    Paint across = b.paint({{"type", "linearGradient"}, {"stops", {"#000", "#FFF"}}, {"angle", 0}});
    EXPECT_TRUE(near(across.gradientHandles[0], {0, 0.5}));
    EXPECT_TRUE(near(across.gradientHandles[1], {1, 0.5}));
    Paint down = b.paint({{"type", "linearGradient"}, {"stops", {"#000", "#FFF"}}, {"angle", 90}});
    EXPECT_TRUE(near(down.gradientHandles[0], {0.5, 0}));
    EXPECT_TRUE(near(down.gradientHandles[1], {0.5, 1}));
    Paint radial = b.paint({{"type", "radialGradient"}, {"stops", {"#000", "#FFF"}}, {"angle", 0}});
    EXPECT_EQ(radial.gradientHandles, Paint::gradient(PaintKind::radialGradient, {}).gradientHandles);
}

TEST(LayerSpecPaints, EffectsFillTheirDefaults) {
    Bench b;
    EXPECT_TRUE(NodeSpec::effect({{"type", "dropShadow"}}) == Effect());
    EXPECT_EQ(NodeSpec::effect({{"type", "DROPSHADOW"}}).kind, EffectKind::dropShadow);
    EXPECT_EQ(NodeSpec::effect({{"type", "glass"}, {"frost", 12}, {"blur", 4}}).radius, 4);
    EXPECT_EQ(NodeSpec::effect({{"type", "glass"}, {"style", "clear"}}).radius, 2);
    EXPECT_EQ(NodeSpec::effect({{"type", "glass"}, {"style", "clear"}, {"frost", 6}}).radius, 6);
    EXPECT_EQ(NodeSpec::effect({{"type", "glass"}, {"refraction", 40}}).density, 0.4);
    EXPECT_EQ(NodeSpec::effect({{"type", "glass"}}).spread, 16);
    const Effect inner = NodeSpec::effect({{"type", "innerShadow"}, {"x", 2}});
    EXPECT_EQ(inner.offset.x, 2);
    EXPECT_EQ(inner.offset.y, 0);
    const Effect shadow =
        NodeSpec::effect({{"color", "#FF0000"}, {"radius", -3}, {"spread", -2}, {"visible", false}});
    EXPECT_EQ(shadow.color.hex(), "FF0000");
    EXPECT_EQ(shadow.radius, 0);
    EXPECT_EQ(shadow.spread, -2);
    EXPECT_FALSE(shadow.visible);
    for (const Json& bad : {Json({{"type", "shader"}}), Json({{"type", "sparkle"}})})
        try {
            (void)NodeSpec::effect(bad);
            ADD_FAILURE() << bad.dump();
        } catch (const ToolError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "effect type " + bad["type"].get<std::string>() +
                          ": use dropShadow, innerShadow, layerBlur, backgroundBlur, noise, "
                          "texture or glass");
        }
    EXPECT_THROW((void)NodeSpec::effect("dropShadow"), ToolError);
}

TEST(LayerSpecText, FontsSpacingAndAlignment) {
    Bench b;
    auto style = [&](const Json& form) {
        b.apply(b.text, form);
        return b.node(b.text).text->get().style;
    };
    const std::pair<Json, const char*> faces[] = {
        {{{"fontWeight", 650}}, "Bold"},
        {{{"fontWeight", 640}}, "SemiBold"},
        {{{"fontWeight", 0}}, "Thin"},
        {{{"fontWeight", -500}}, "Thin"},
        {{{"fontWeight", 1200}}, "Black"},
        {{{"fontWeight", 9.2e18}}, "Black"},
        {{{"fontWeight", 200}, {"fontStyle", "Medium"}}, "Medium"},
        {{{"italic", true}, {"fontStyle", "Regular"}}, "Italic"},
        {{{"italic", true}, {"fontWeight", 400}}, "Italic"},
        {{{"italic", true}, {"fontWeight", 700}}, "Bold Italic"},
        {{{"italic", true}, {"fontStyle", "regular"}}, "regular Italic"},
    };
    for (const auto& [form, face] : faces)
        EXPECT_EQ(style(form).fontStyle, face) << form.dump();
    EXPECT_EQ(style({{"fontSize", 0}}).fontSize, 1);
    EXPECT_EQ(style({{"lineHeight", "AUTO"}}).lineHeight.unit, LineHeightUnit::auto_);
    EXPECT_TRUE(style({{"lineHeight", "150%"}}).lineHeight == LineHeight(LineHeightUnit::percent, 150));
    EXPECT_TRUE(style({{"lineHeight", "24"}}).lineHeight == LineHeight(LineHeightUnit::pixels, 24));
    EXPECT_TRUE(style({{"letterSpacing", "-2%"}}).letterSpacing ==
                LetterSpacing(LetterSpacingUnit::percent, -2));
    EXPECT_EQ(style({{"textCase", "smallCapsForced"}, {"textDecoration", "underline"}}).decoration,
              TextDecoration::underline);
    EXPECT_EQ(b.node(b.text).text->get().style.textCase, TextCase::smallCapsForced);
    b.apply(b.text, {{"textAlign", "CENTER"}, {"textAlignVertical", "bottom"}});
    EXPECT_EQ(b.node(b.text).text->get().alignH, TextAlignH::center);
    EXPECT_EQ(b.node(b.text).text->get().alignV, TextAlignV::bottom);

    const std::pair<Json, const char*> refusals[] = {
        {{{"lineHeight", "24px"}}, "lineHeight: a number (px), \"150%\" or \"auto\""},
        {{{"letterSpacing", "2 %"}}, "letterSpacing: a number (px) or \"2%\""},
        {{{"textCase", "UPPER"}}, "textCase: original, upper, lower, title, smallCaps"},
        {{{"textDecoration", "Underline"}}, "textDecoration: none, underline, strikethrough"},
        {{{"textAlign", "middle"}}, "textAlign: left, center, right, justified"},
        {{{"textAlignVertical", "left"}}, "textAlignVertical: top, center, bottom"},
        {{{"textAutoResize", "grow"}}, "textAutoResize: widthAndHeight, height or none"},
        {{{"fontSize", 30}, {"textCase", "loud"}}, "textCase: original, upper, lower, title, smallCaps"},
    };
    for (const auto& [form, text] : refusals)
        EXPECT_EQ(b.refusal(b.text, form), text) << form.dump();
}

TEST(LayerSpecText, CharactersColourAndResizing) {
    Bench b;
    b.doc.mutate(b.text, [](Node& n) {
        TextData& t = n.text->write();
        t.characters = u"abc";
        TextStyle bold;
        bold.fontStyle = "Bold";
        TextStyle red;
        red.fills = std::vector<Paint>{Paint::solid(RGBA{1, 0, 0, 1}, 1)};
        t.runs = {TextRun(1, bold), TextRun(1, TextStyle()), TextRun(1, red)};
    });
    b.apply(b.text, {{"characters", "New"}});
    const TextData& text = b.node(b.text).text->get();
    EXPECT_EQ(text.characters, u"New");
    EXPECT_TRUE(text.runs.empty());
    EXPECT_EQ(text.style.fontStyle, "Bold");

    b.doc.mutate(b.text, [](Node& n) {
        TextStyle red;
        red.fills = std::vector<Paint>{Paint::solid(RGBA{1, 0, 0, 1}, 1)};
        n.text->write().runs = {TextRun(1, red), TextRun(2, TextStyle())};
    });
    b.apply(b.text, {{"fills", "#00FF00"}, {"textColor", "#333333"}});
    ASSERT_EQ(b.node(b.text).fills->size(), 1u);
    EXPECT_EQ((*b.node(b.text).fills)[0].color.hex(), "333333");
    EXPECT_TRUE(b.node(b.text).text->get().runs.empty()) << "runs that became equal fold into the base style";
    EXPECT_FALSE(b.node(b.text).text->get().style.fills.has_value());

    auto resize = [&](const Json& form) {
        b.doc.mutate(b.text, [](Node& n) { n.text->write().autoResize = TextAutoResize::widthAndHeight; });
        b.apply(b.text, form);
        return b.node(b.text).text->get().autoResize;
    };
    EXPECT_EQ(resize({{"width", 200}}), TextAutoResize::height);
    EXPECT_EQ(resize({{"width", 200}, {"height", 40}}), TextAutoResize::none);
    EXPECT_EQ(resize({{"width", 200}, {"textAutoResize", "auto"}}), TextAutoResize::widthAndHeight);
    EXPECT_EQ(resize({{"name", "x"}}), TextAutoResize::widthAndHeight);
}

TEST(LayerSpecLayout, DirectionPaddingAlignmentAndGrids) {
    Bench b;
    b.apply(b.frame, {{"layout", Json::object()}});
    EXPECT_EQ(b.node(b.frame).layout.mode, LayoutMode::vertical);
    EXPECT_EQ(b.node(b.frame).sizingH, SizingMode::hug) << "turning auto layout on hugs unsized axes";
    b.apply(b.frame, {{"layout", {{"mode", "row"}, {"gap", 8}, {"padding", {12, 16}}}}});
    const AutoLayout& l = b.node(b.frame).layout;
    EXPECT_EQ(l.mode, LayoutMode::horizontal);
    EXPECT_EQ(l.gap, 8);
    EXPECT_TRUE(l.padding == EdgeInsets4({12, 16, 12, 16}));
    b.apply(
        b.frame,
        {{"layout",
          {{"padding", {{"left", 4}}}, {"justifyContent", "space-between"}, {"alignItems", "flex-end"}}}});
    EXPECT_TRUE(b.node(b.frame).layout.padding == EdgeInsets4({12, 16, 12, 4}));
    EXPECT_EQ(b.node(b.frame).layout.primaryAlign, LayoutAlign::spaceBetween);
    EXPECT_EQ(b.node(b.frame).layout.counterAlign, LayoutAlign::max);
    b.apply(b.frame, {{"layout", {{"padding", true}, {"primaryAlign", "SPACE_BETWEEN"}}}});
    EXPECT_TRUE(b.node(b.frame).layout.padding == EdgeInsets4({12, 16, 12, 4}));

    b.apply(b.frame, {{"layout", {{"mode", "grid"}}}});
    EXPECT_EQ(b.node(b.frame).layout.columns.size(), 2u);
    EXPECT_EQ(b.node(b.frame).layout.rows.size(), 1u);
    b.apply(b.frame, {{"layout", {{"mode", "grid"}, {"columns", 0}, {"rows", 1e15}}}});
    EXPECT_EQ(b.node(b.frame).layout.columns.size(), 1u);
    EXPECT_EQ(b.node(b.frame).layout.rows.size(), 1000u)
        << "a track count is bounded, not allocated as given";

    b.apply(b.rect, {{"constraints", {{"horizontal", "leftRight"}, {"vertical", "TOP"}}},
                     {"horizontalSizing", "fillcontainer"}});
    EXPECT_EQ(b.node(b.rect).constraints.horizontal, Constraint::stretch);
    EXPECT_EQ(b.node(b.rect).constraints.vertical, Constraint::min);
    EXPECT_EQ(b.node(b.rect).sizingH, SizingMode::fill);

    const std::pair<Json, const char*> refusals[] = {
        {{{"layout", {{"mode", "diagonal"}}}}, "layout.mode: use horizontal, vertical, grid or none"},
        {{{"layout", {{"padding", {1, 2, 3}}}}},
         "layout.padding: a number, [vertical, horizontal] or [top, right, bottom, left]"},
        {{{"layout", {{"primaryAlign", "around"}}}},
         "align: use start, center, end, spaceBetween or baseline"},
        {{{"horizontalSizing", "Fill-Container"}}, "sizing: use fixed, hug or fill"},
        {{{"constraints", {{"vertical", "up"}}}}, "constraint: use min, max, center, stretch or scale"},
        {{{"layoutPositioning", "floating"}}, "layoutPositioning: use auto or absolute"},
    };
    for (const auto& [form, text] : refusals)
        EXPECT_EQ(b.refusal(b.frame, form), text) << form.dump();
    EXPECT_EQ(b.refusal(b.rect, {{"layout", {{"mode", "vertical"}}}}),
              "layout: only frames, components and instances have auto layout");
}

TEST(LayerSpecBindings, KeysReachPaintsEffectsTimingsAndTheTable) {
    Bench b;
    EXPECT_EQ(NodeSpec::variableID("Color/Primary", b.doc), b.primary);
    EXPECT_EQ(NodeSpec::variableID(b.spacing, b.doc), b.spacing);
    EXPECT_FALSE(NodeSpec::variableID("nothing", b.doc));

    // A gradient turns solid when its colour is bound; one new paint may be added at the end.
    b.doc.mutate(b.rect, [](Node& n) {
        n.fills = std::vector<Paint>{Paint::gradient(PaintKind::linearGradient, {})};
        n.effects = std::vector<Effect>{Effect(), Effect()};
    });
    b.apply(b.rect,
            {{"bindings", {{"fills/0", "color/primary"}, {"fills/1", b.primary}, {"width", "spacing/l"}}}});
    const Node& r = b.node(b.rect);
    ASSERT_EQ(r.fills->size(), 2u);
    EXPECT_EQ((*r.fills)[0].kind, PaintKind::solid);
    EXPECT_EQ((*r.fills)[0].colorVariable, b.primary);
    EXPECT_EQ((*r.fills)[1].colorVariable, b.primary);
    EXPECT_EQ(r.bindings->at("width"), b.spacing);
    b.apply(b.rect, {{"bindings", {{"fills/0", nullptr}, {"fills/7", nullptr}, {"width", nullptr}}}});
    EXPECT_FALSE((*b.node(b.rect).fills)[0].colorVariable);
    EXPECT_FALSE(b.node(b.rect).bindings->contains("width"));

    b.apply(b.rect, {{"bindings",
                      {{"fills/x", b.primary},
                       {"fills", b.primary},
                       {"fill/1", b.primary},
                       {"effects/0/radius", b.spacing},
                       {"text/fills/0", b.primary}}}});
    EXPECT_EQ((*b.node(b.rect).fills)[0].colorVariable, b.primary)
        << "an index that is no number binds fill 0";
    for (const char* key : {"fills", "fill/1", "effects/0/radius", "text/fills/0"})
        EXPECT_TRUE(b.node(b.rect).bindings->contains(key)) << key;
    b.apply(b.rect, {{"bindings", {{"effects/1/color", b.primary}, {"strokes/0", b.primary}}}});
    EXPECT_EQ((*b.node(b.rect).effects)[1].colorVariable, b.primary);
    EXPECT_EQ((*b.node(b.rect).strokes)[0].colorVariable, b.primary);

    const std::size_t fills = b.node(b.rect).fills->size();
    const std::pair<Json, std::string> refusals[] = {
        {{{"fills/100000000", b.primary}},
         "bindings.fills/100000000: the layer has 2 fills; use an index from 0 to 2"},
        {{{"fills/-1", b.primary}}, "bindings.fills/-1: the layer has 2 fills; use an index from 0 to 2"},
        {{{"fill", b.spacing}}, "bindings.fill: needs a color variable"},
        {{{"effects/5/color", b.primary}}, "bindings.effects/5/color: no such effect"},
        {{{"effects/-1/color", b.primary}}, "bindings.effects/-1/color: no such effect"},
        {{{"effects/0/color", b.spacing}}, "bindings.effects/0/color: needs a color variable"},
        {{{"reactions/0/delay", b.spacing}}, "bindings.reactions/0/delay: no such interaction or action"},
        {{{"gap", 12}}, "bindings.gap: no variable 12"},
        {{{"gap", {{"id", 1}}}}, "bindings.gap: no variable {\"id\":1}"},
    };
    for (const auto& [bindings, text] : refusals)
        EXPECT_EQ(b.refusal(b.rect, {{"bindings", bindings}}), text) << bindings.dump();
    EXPECT_EQ(b.node(b.rect).fills->size(), fills);

    b.doc.mutate(b.rect, [](Node& n) { n.reactions = std::vector<Reaction>{Reaction()}; });
    b.apply(b.rect, {{"bindings", {{"reactions/0/delay", "spacing/L"}}}});
    EXPECT_EQ((*b.node(b.rect).reactions)[0].delayVariable, b.spacing);
    EXPECT_EQ(b.refusal(b.rect, {{"bindings", {{"reactions/0/delay", b.primary}}}}),
              "bindings.reactions/0/delay: needs a number variable");
}

TEST(LayerSpecApply, GeometryAppearanceAndShape) {
    Bench b;
    b.apply(b.rect, {{"opacity", 50}, {"name", ""}, {"blendMode", "color-dodge"}, {"visible", "no"}});
    EXPECT_EQ(b.node(b.rect).opacity, 0.5);
    EXPECT_EQ(b.node(b.rect).name, "");
    EXPECT_EQ(b.node(b.rect).blendMode, BlendMode::colorDodge);
    EXPECT_FALSE(b.node(b.rect).visible);
    const std::pair<double, double> opacities[] = {{1, 1}, {1.5, 0.015}, {-1, 0}, {0.4, 0.4}, {250, 1}};
    for (auto [given, stored] : opacities) {
        b.apply(b.rect, {{"opacity", given}});
        EXPECT_DOUBLE_EQ(b.node(b.rect).opacity, stored) << given;
    }
    b.apply(b.rect, {{"blendMode", "MULTIPLY"}});
    EXPECT_EQ(b.node(b.rect).blendMode, BlendMode::multiply);

    b.apply(b.rect, {{"fills", nullptr}, {"fill", "#FF0000"}});
    ASSERT_EQ(b.node(b.rect).fills->size(), 1u);
    for (const Json& form :
         {Json({{"fills", nullptr}}), Json({{"fills", Json::array()}}), Json({{"fill", nullptr}})}) {
        b.apply(b.rect, {{"fill", "#FF0000"}});
        b.apply(b.rect, form);
        EXPECT_TRUE(b.node(b.rect).fills->empty()) << form.dump();
    }
    b.doc.mutate(b.rect, [](Node& n) { n.stroke.weight = 0; });
    b.apply(b.rect, {{"strokes", {"#000000"}}});
    EXPECT_EQ(b.node(b.rect).stroke.weight, 1);
    b.doc.mutate(b.rect, [](Node& n) { n.stroke.weight = 0; });
    b.apply(b.rect, {{"strokes", {"#000000"}},
                     {"strokeWeight", 3},
                     {"strokeAlign", "OUTSIDE"},
                     {"dashes", {4, "2", "x", true}},
                     {"strokeCap", "round"}});
    EXPECT_EQ(b.node(b.rect).stroke.weight, 3);
    EXPECT_EQ(b.node(b.rect).stroke.align, StrokeAlign::outside);
    EXPECT_EQ(b.node(b.rect).stroke.dashes, (std::vector<double>{4, 2}));
    EXPECT_EQ(b.node(b.rect).stroke.endCap, StrokeCap::round);

    b.apply(b.rect, {{"effects", {{{"type", "layerBlur"}}}}});
    EXPECT_EQ(b.node(b.rect).effects->size(), 1u);
    b.apply(b.rect, {{"effects", {{"type", "dropShadow"}}}});
    EXPECT_TRUE(b.node(b.rect).effects->empty()) << "an object where a list belongs clears the effects";

    b.apply(b.rect, {{"cornerRadius", -4}});
    EXPECT_TRUE(b.node(b.rect).corners == CornerRadii::all(0));
    b.apply(b.rect, {{"cornerRadius", {8, 8, 0, 0}}, {"cornerSmoothing", 7}});
    EXPECT_TRUE(b.node(b.rect).corners == CornerRadii({8, 8, 0, 0}));
    EXPECT_EQ(b.node(b.rect).cornerSmoothing, 1);

    b.apply(b.rect, {{"rotation", 90}, {"x", 0}, {"y", 0}});
    EXPECT_NEAR(b.node(b.rect).rotation(), std::numbers::pi / 2, 1e-9);
    EXPECT_FALSE(b.node(b.rect).x() == 0 && b.node(b.rect).y() == 0) << "turned about its centre";
    b.apply(b.rect, {{"width", -5}, {"minWidth", 10}, {"maxWidth", "abc"}});
    EXPECT_EQ(b.node(b.rect).width(), 0);
    EXPECT_EQ(b.node(b.rect).minWidth, 10);
    EXPECT_FALSE(b.node(b.rect).maxWidth);
    b.apply(b.rect, {{"minWidth", nullptr}});
    EXPECT_FALSE(b.node(b.rect).minWidth);

    const NodeID star = b.doc.create(NodeKind::star, "Star", b.page);
    b.apply(star, {{"pointCount", 1}, {"starRatio", 0}});
    EXPECT_EQ(b.node(star).pointCount, 3);
    EXPECT_EQ(b.node(star).starRatio, 0.01);
    b.apply(star, {{"pointCount", 100}});
    EXPECT_EQ(b.node(star).pointCount, 60);

    const std::pair<Json, const char*> refusals[] = {
        {{{"blendMode", "color_dodge"}}, "blendMode: unknown value color_dodge"},
        {{{"strokeAlign", "middle"}}, "strokeAlign: use inside, center or outside"},
        {{{"strokeCap", "ROUND"}}, "strokeCap: unknown value ROUND"},
        {{{"cornerRadius", {8, 8, 0}}},
         "cornerRadius: a number or [topLeft, topRight, bottomRight, bottomLeft]"},
        {{{"path", "M0 0 L1 1"}}, "path: only vector layers take a path (type \"vector\")"},
        {{{"svgPath", "M0 0 L1 1"}}, "path: only vector layers take a path (type \"vector\")"},
        {{{"name", "Valid"}, {"fill", "#00FF00"}, {"layoutPositioning", "sideways"}},
         "layoutPositioning: use auto or absolute"},
    };
    for (const auto& [form, text] : refusals)
        EXPECT_EQ(b.refusal(b.rect, form), text) << form.dump();
}

TEST(LayerSpecApply, VectorPathsStartAtTheOriginAndScaleToAGivenSize) {
    Bench b;
    b.apply(b.vector, {{"path", "M10 10 L30 10 L30 20 Z"}});
    const Node& v = b.node(b.vector);
    EXPECT_EQ(v.width(), 20);
    EXPECT_EQ(v.height(), 10);
    EXPECT_EQ(v.x(), 10);
    EXPECT_EQ(v.y(), 10);
    EXPECT_TRUE((*v.vector)->bounds() == Rect({0, 0}, {20, 10}));
    b.apply(b.vector, {{"path", "M10 10 L30 10 L30 20 Z"}, {"width", 40}, {"x", 0}, {"y", 0}});
    EXPECT_TRUE((*b.node(b.vector).vector)->bounds() == Rect({0, 0}, {40, 10}));
    EXPECT_EQ(b.node(b.vector).height(), 10);
    EXPECT_EQ(b.node(b.vector).x(), 0);
    EXPECT_EQ(b.refusal(b.vector, {{"path", "M 10 Q"}}), "path: could not parse the SVG path data");
}

TEST(LayerSpecApply, NotesNameUnknownKeysAndTextKeysOnOtherLayers) {
    Bench b;
    EXPECT_EQ(b.apply(b.text, {{"fontSize", 20}, {"foo", 1}}),
              std::vector<std::string>{"ignored unknown keys: foo (use \"raw\" for file-format fields)"});
    EXPECT_EQ(b.apply(b.frame, {{"fontSize", 20}, {"characters", "x"}, {"description", "d"}}),
              (std::vector<std::string>{"characters ignored: frame is not a text layer",
                                        "fontSize ignored: frame is not a text layer"}));
    EXPECT_EQ(b.node(b.frame).componentDescription, "");
    EXPECT_EQ(NodeSpec::knownKeys().size(), 58u);
    try {
        NodeSpec::apply({{"name", "x"}}, NodeID(1, 999), b.doc);
        ADD_FAILURE() << "a missing layer was accepted";
    } catch (const ToolError& e) {
        EXPECT_EQ(std::string(e.what()), "Node " + idText(NodeID(1, 999)) + " not found");
    }
}

TEST(LayerSpecApply, TheRawMergeKeepsTheTreeFields) {
    Bench b;
    b.apply(b.frame, {{"raw", {{"opacity", 0.3}}}, {"opacity", 0.8}});
    EXPECT_EQ(b.node(b.frame).opacity, 0.8);
    b.apply(b.frame, {{"raw", {{"layout", {{"gap", 12}}}}}});
    EXPECT_EQ(b.node(b.frame).layout.gap, 12);
    EXPECT_EQ(b.node(b.frame).layout.mode, LayoutMode::none);
    b.apply(b.frame, {{"name", "Custom"}});
    b.apply(b.frame, {{"raw", {{"name", nullptr}}}});
    EXPECT_NE(b.node(b.frame).name, "Custom") << "a removed key decodes to its default";
    b.apply(b.rect, {{"raw", {{"kind", "ellipse"}, {"id", b.rect.raw}, {"parent", b.page.raw}}}});
    EXPECT_EQ(b.node(b.rect).kind, NodeKind::ellipse) << "kinds may change and unchanged tree fields pass";

    const NodeID child = b.doc.create(NodeKind::rectangle, "Child", b.frame);
    const std::pair<Json, const char*> refusals[] = {
        {{{"id", 12345}}, "raw: \"id\" can't change; a layer keeps its id"},
        {{{"id", nullptr}}, "raw: \"id\" can't change; a layer keeps its id"},
        {{{"parent", b.rect.raw}},
         "raw: \"parent\" and \"position\" can't change here; use move_nodes to move or reorder layers"},
        {{{"position", "zz"}},
         "raw: \"parent\" and \"position\" can't change here; use move_nodes to move or reorder layers"},
        {{{"children", Json::array()}},
         "raw: \"children\" can't change here; use create_nodes, move_nodes or delete_nodes"},
        {{{"children", {child.raw, child.raw}}},
         "raw: \"children\" can't change here; use create_nodes, move_nodes or delete_nodes"},
        {{{"kind", "page"}}, "raw: \"kind\" can't change from frame to page here"},
        {{{"kind", "text"}}, "raw: \"kind\" can't change from frame to text here"},
    };
    for (const auto& [raw, text] : refusals)
        EXPECT_EQ(b.refusal(b.frame, {{"raw", raw}}), text) << raw.dump();
    EXPECT_EQ(b.doc.repairTree(), 0);
}

TEST(LayerSpecApply, LayersInsideInstancesKeepTheirPlace) {
    Bench b;
    const NodeID component = b.doc.create(NodeKind::component, "Button", b.page);
    b.doc.create(NodeKind::frame, "Box", component, std::nullopt,
                 [](Node& n) { n.layout.mode = LayoutMode::horizontal; });
    const NodeID instance = *createInstance(b.doc, component, b.page);
    const NodeID inner = b.doc.children(instance).front();
    auto message = [&](const std::string& changing) {
        return NodeSpec::instanceLayerMessage(b.node(inner).name, inner, changing);
    };

    b.apply(inner, {{"name", "A"}, {"opacity", 0.5}, {"layout", {{"mode", "vertical"}}}});
    EXPECT_EQ(b.node(inner).name, "A");
    const std::pair<Json, std::string> refusals[] = {
        {{{"x", nullptr}}, message("x")},
        {{{"maxHeight", 3}, {"y", 1}}, message("y")},
        {{{"bindings", {{"height", nullptr}}}}, message("its size binding")},
        {{{"layout", {{"mode", "none"}}}}, message("whether it uses auto layout")},
        {Json{{"raw", {{"size", Json::array({3, 3})}}}}, message("raw geometry")},
    };
    for (const auto& [form, text] : refusals)
        EXPECT_EQ(b.refusal(inner, form), text) << form.dump();
    EXPECT_EQ(
        message("x").rfind("A (" + idText(inner) + ") is a layer inside an instance, so x can't change", 0),
        0u);
}

} // namespace layerspectest
