// Copy as CSS: the declarations written for fills, gradients, strokes, effects, text and blend modes,
// the choice of layer, and names and families that must not break out of their comment or string.

#include "CommandsFixture.h"
#include "CssLayers.h"

#include "commands/Css.h"
#include "commands/TextCommands.h"

#include <numbers>

namespace pelto::test {
namespace {

using namespace commands;
using csstest::layer;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

const RGBA red{1, 0, 0, 1};

TEST(CssTest, WritesTheDeclarationsOfEachLayer) {
    struct Case {
        const char* what;
        std::function<Node()> make;
        std::vector<std::string> lines; // every line, in order
    };
    const Case cases[] = {
        {"plain rectangle",
         [] {
             return layer(NodeKind::rectangle, "R", {100, 33.333});
         },
         {"/* R */", "width: 100px;", "height: 33.33px;"}},
        {"opaque red fill",
         [] {
             Node n = layer(NodeKind::rectangle, "R", {10, 10});
             n.fills = std::vector<Paint>{Paint::solid(red, 1)};
             return n;
         },
         {"/* R */", "width: 10px;", "height: 10px;", "background: #FF0000;"}},
        {"half-opaque red fill",
         [] {
             Node n = layer(NodeKind::rectangle, "R", {10, 10});
             n.fills = std::vector<Paint>{Paint::solid(red, 0.5)};
             return n;
         },
         {"/* R */", "width: 10px;", "height: 10px;", "background: rgba(255, 0, 0, 0.50);"}},
        {"two fills, front first, with a vertical gradient",
         [] {
             Node n = layer(NodeKind::rectangle, "R", {10, 20});
             Paint gradient = Paint::gradient(PaintKind::linearGradient,
                                              {GradientStop(0, red), GradientStop(1, RGBA{0, 0, 1, 0.5})});
             gradient.gradientHandles = {{0.5, 0}, {0.5, 1}, {0, 0}};
             n.fills = std::vector<Paint>{gradient, Paint::solid(RGBA{0, 1, 0, 1}, 1)};
             return n;
         },
         {"/* R */", "width: 10px;", "height: 20px;",
          "background: linear-gradient(#00FF00, #00FF00), linear-gradient(180deg, #FF0000 0%, rgba(0, 0, "
          "255, 0.50) "
          "100%);"}},
        {"a colour under another layer stays a colour; a gradient without stops is left out",
         [] {
             Node n = layer(NodeKind::rectangle, "R", {10, 10});
             n.fills =
                 std::vector<Paint>{Paint::solid(red, 1), Paint::gradient(PaintKind::radialGradient, {}),
                                    Paint::image(std::string(32, 'a'), ImageScaleMode::fill)};
             return n;
         },
         {"/* R */", "width: 10px;", "height: 10px;",
          "background: url(" + std::string(32, 'a') + ") center / cover no-repeat, #FF0000;"}},
        {"a gradient stroke draws as the border's image",
         [] {
             Node n = layer(NodeKind::rectangle, "R", {10, 10});
             Paint gradient =
                 Paint::gradient(PaintKind::radialGradient, {GradientStop(0, red), GradientStop(1, red)});
             n.strokes = std::vector<Paint>{gradient};
             n.stroke.weight = 2;
             return n;
         },
         {"/* R */", "width: 10px;", "height: 10px;", "border: 2px solid;", "box-sizing: border-box;",
          "border-image: radial-gradient(#FF0000 0%, #FF0000 100%) 1;"}},
        {"lengths CSS refuses below zero are written as zero",
         [] {
             Node n = layer(NodeKind::rectangle, "R", {-5, 10});
             n.corners = {-4, 2, 2, 2};
             n.effects = std::vector<Effect>{Effect::layerBlur(-8), Effect::dropShadow(red, {1, 1}, -2, -1)};
             return n;
         },
         {"/* R */", "width: 0px;", "height: 10px;", "border-radius: 0px 2px 2px 2px;", "filter: blur(0px);",
          "box-shadow: 1px 1px 0px -1px #FF0000;"}},
        {"a text painted with a gradient, its shadows without spread or inner ones",
         [] {
             Node n = layer(NodeKind::text, "T", {10, 10});
             n.fills = std::vector<Paint>{
                 Paint::gradient(PaintKind::angularGradient, {GradientStop(0, red), GradientStop(1, red)})};
             n.effects = std::vector<Effect>{Effect::dropShadow(red, {0, 4}, 8, 3),
                                             Effect::innerShadow(red, {1, 2}, 3, 0)};
             n.text.reset();
             return n;
         },
         {"/* T */", "background: conic-gradient(#FF0000 0%, #FF0000 100%);", "background-clip: text;",
          "color: transparent;", "text-shadow: 0px 4px 8px #FF0000;"}},
        {"angular and radial gradients",
         [] {
             Node n = layer(NodeKind::rectangle, "R", {10, 10});
             n.fills =
                 std::vector<Paint>{Paint::gradient(PaintKind::radialGradient, {GradientStop(0.255, red)}),
                                    Paint::gradient(PaintKind::angularGradient, {GradientStop(1, red)})};
             return n;
         },
         {"/* R */", "width: 10px;", "height: 10px;",
          "background: conic-gradient(#FF0000 100%), radial-gradient(#FF0000 26%);"}},
        {"text with a black fill, rotated, faded",
         [] {
             Node n = layer(NodeKind::text, "T", {10, 10});
             n.fills = std::vector<Paint>{Paint::solid(RGBA::black(), 1)};
             n.transform = AffineTransform::rotation(std::numbers::pi / 2);
             n.opacity = 0.456;
             n.text.reset();
             return n;
         },
         {"/* T */", "transform: rotate(-90deg);", "opacity: 0.46;", "color: #000000;"}},
        {"corners, an inside dashed stroke, blur and shadows",
         [] {
             Node n = layer(NodeKind::rectangle, "R", {10, 10});
             n.corners = {4, 4, 0, 0};
             n.strokes = std::vector<Paint>{Paint::solid(red, 1)};
             n.stroke.weight = 1.5;
             n.stroke.align = StrokeAlign::inside;
             n.stroke.dashes = {2, 2};
             n.effects = std::vector<Effect>{Effect::layerBlur(9),
                                             Effect::dropShadow(RGBA{0, 0, 0, 0.25}, {0, 4}, 8, 0),
                                             Effect::innerShadow(red, {1, 2}, 3, 4)};
             return n;
         },
         {"/* R */", "width: 10px;", "height: 10px;", "border-radius: 4px 4px 0px 0px;",
          "border: 1.5px dashed #FF0000;", "box-sizing: border-box;", "filter: blur(4.5px);",
          "box-shadow: 0px 4px 8px rgba(0, 0, 0, 0.25), inset 1px 2px 3px 4px #FF0000;"}},
        {"an ellipse with an outside stroke",
         [] {
             Node n = layer(NodeKind::ellipse, "E", {10, 10});
             n.strokes = std::vector<Paint>{Paint::solid(red, 1)};
             n.stroke.weight = 2;
             n.stroke.align = StrokeAlign::outside;
             return n;
         },
         {"/* E */", "width: 10px;", "height: 10px;", "border-radius: 50%;", "outline: 2px solid #FF0000;"}},
        {"blend modes by their CSS names",
         [] {
             Node n = layer(NodeKind::rectangle, "R", {10, 10});
             n.blendMode = BlendMode::colorBurn;
             return n;
         },
         {"/* R */", "width: 10px;", "height: 10px;", "mix-blend-mode: color-burn;"}},
        {"soft light",
         [] {
             Node n = layer(NodeKind::rectangle, "R", {10, 10});
             n.blendMode = BlendMode::softLight;
             return n;
         },
         {"/* R */", "width: 10px;", "height: 10px;", "mix-blend-mode: soft-light;"}},
        {"a mode CSS lacks is left out",
         [] {
             Node n = layer(NodeKind::rectangle, "R", {10, 10});
             n.blendMode = BlendMode::linearBurn;
             return n;
         },
         {"/* R */", "width: 10px;", "height: 10px;"}},
        {"text style",
         [] {
             Node n = layer(NodeKind::text, "Title", {10, 10});
             TextStyle style;
             style.fontFamily = "Inter";
             style.fontStyle = "Bold Oblique";
             style.fontSize = 24;
             style.lineHeight = {LineHeightUnit::percent, 120.4};
             style.letterSpacing = {LetterSpacingUnit::percent, -2.5};
             style.textCase = TextCase::smallCapsForced;
             style.decoration = TextDecoration::strikethrough;
             TextData text(u"Hi", style);
             text.alignH = TextAlignH::justified;
             n.text = text;
             return n;
         },
         {"/* Title */", "font-family: \"Inter\";", "font-style: normal;", "font-weight: 700;",
          "font-size: 24px;", "line-height: 120%;", "letter-spacing: -0.025em;", "text-align: justify;",
          "font-variant: small-caps;", "text-decoration: line-through;"}},
        {"italic text with pixel line height and spacing",
         [] {
             Node n = layer(NodeKind::text, "T", {10, 10});
             TextStyle style;
             style.fontStyle = "Light Italic";
             style.lineHeight = {LineHeightUnit::pixels, 18.125};
             style.letterSpacing = {LetterSpacingUnit::pixels, 0.5};
             n.text = TextData(u"x", style);
             return n;
         },
         {"/* T */", "font-family: \"Inter\";", "font-style: italic;", "font-weight: 300;",
          "font-size: 12px;", "line-height: 18.13px;", "letter-spacing: 0.5px;"}},
        {"a name that would end the comment and a family with quotes",
         [] {
             Node n = layer(NodeKind::text, "a */ body { display: none } /* b", {10, 10});
             TextStyle style;
             style.fontFamily = "Evil\" ; color: red; \\ \"\nx";
             n.text = TextData(u"x", style);
             return n;
         },
         {"/* a * / body { display: none } /* b */",
          "font-family: \"Evil\\\" ; color: red; \\\\ \\\"\\a x\";", "font-style: normal;",
          "font-weight: 400;", "font-size: 12px;", "line-height: normal;"}},
        {"an image paint names its hash, or nothing that could leave url()",
         [] {
             Node n = layer(NodeKind::rectangle, "R", {10, 10});
             n.fills = std::vector<Paint>{Paint::image(std::string(32, 'a'), ImageScaleMode::fill),
                                          Paint::image("x) ; color: red", ImageScaleMode::fill)};
             return n;
         },
         {"/* R */", "width: 10px;", "height: 10px;",
          "background: url(image) center / cover no-repeat, url(" + std::string(32, 'a') +
              ") center / cover no-repeat;"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linesOf(css(c.make())), c.lines) << c.what;
}

TEST(CssTest, DescribesTheFrontMostTopLevelSelectedLayer) {
    CommandsFixture f;
    const NodeID back = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}}, "Back");
    const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {100, 100}}, "Front");
    const NodeID child = f.add(NodeKind::rectangle, frame, {{0, 0}, {10, 10}}, "Child");
    Editor& e = f.start();
    EXPECT_FALSE(cssForSelection(e));
    e.select(std::vector<NodeID>{frame, back, child});
    EXPECT_EQ(linesOf(*cssForSelection(e)).front(), "/* Front */");
    e.select(std::vector<NodeID>{child, back});
    EXPECT_EQ(linesOf(*cssForSelection(e)).front(), "/* Child */");
}

TEST(FontWeightTest, ReadsTheWeightWordsOfStyleNames) {
    const std::pair<const char*, int> cases[] = {
        {"Book", 400},         {"Regular", 400},      {"Roman", 400},
        {"Bold Oblique", 700}, {"Semi Bold", 600},    {"DemiBold", 600},
        {"Semi-Bold", 600},    {"ExtraLight", 200},   {"Ultra Light", 200},
        {"Thin", 100},         {"Hairline", 100},     {"Extra Bold", 800},
        {"UltraBold", 800},    {"Light Italic", 300}, {"Medium", 500},
        {"Black Italic", 900}, {"Heavy", 900},        {"", 400},
    };
    for (const auto& [name, weight] : cases)
        EXPECT_EQ(fontWeight(name), weight) << name;
}

} // namespace
} // namespace pelto::test
