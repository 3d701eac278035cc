// Writes an HTML page that asks a browser engine whether every declaration "Copy as CSS" writes for a
// table of layers survives its CSS parser. The page's script parses each block three ways: each
// declaration alone, the whole block as an element's style, and the block as a rule of a style sheet,
// and requires the same properties from all three (so a dropped value, a declaration that leaks out of
// the name's comment or a string, and a block that breaks its rule all show). It writes
// "CSS-CHECK PASS <blocks>" or one "CSS-CHECK FAIL ..." line a fault into the page.
//
//     pelto_css_page page.html && chromium --headless --dump-dom file://$PWD/page.html

#include "../CssLayers.h"

#include "commands/Css.h"
#include "core/model/Node.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace pelto;
using csstest::layer;

Node textLayer(const std::string& name, const TextStyle& style, std::vector<Paint> fills = {}) {
    Node n = layer(NodeKind::text, name, {100, 20});
    n.text = TextData(u"Text", style);
    n.fills = std::move(fills);
    return n;
}

Paint linear(std::vector<GradientStop> stops, Point from, Point to) {
    Paint p = Paint::gradient(PaintKind::linearGradient, std::move(stops));
    p.gradientHandles = {from, to, {0, 0}};
    return p;
}

const RGBA red{1, 0, 0, 1};
const RGBA blue{0, 0, 1, 0.5};
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

struct Case {
    std::string what;
    std::function<Node()> make;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    auto add = [&](std::string what, std::function<Node()> make) {
        out.push_back({std::move(what), std::move(make)});
    };

    // Fills.
    add("solid fill", [] {
        Node n = layer(NodeKind::rectangle, "R", {100, 33.333});
        n.fills = std::vector<Paint>{Paint::solid(red, 1)};
        return n;
    });
    add("translucent fill", [] {
        Node n = layer(NodeKind::rectangle, "R", {10, 10});
        n.fills = std::vector<Paint>{Paint::solid(red, 0.5)};
        return n;
    });
    add("solid fill over another solid", [] {
        Node n = layer(NodeKind::rectangle, "R", {10, 10});
        n.fills = std::vector<Paint>{Paint::solid(red, 1), Paint::solid(blue, 1)};
        return n;
    });
    add("solid fill in front of a gradient", [] {
        Node n = layer(NodeKind::rectangle, "R", {10, 20});
        n.fills =
            std::vector<Paint>{linear({GradientStop(0, red), GradientStop(1, blue)}, {0.5, 0}, {0.5, 1}),
                               Paint::solid(RGBA{0, 1, 0, 0.25}, 1)};
        return n;
    });
    add("image fills, a good hash and a hostile one", [] {
        Node n = layer(NodeKind::rectangle, "R", {10, 10});
        n.fills =
            std::vector<Paint>{Paint::image(std::string(32, 'a'), ImageScaleMode::fill),
                               Paint::image("x) ; color: red", ImageScaleMode::fill), Paint::solid(red, 1)};
        return n;
    });
    // Gradients.
    add("linear gradients at angles", [] {
        Node n = layer(NodeKind::rectangle, "R", {30, 10});
        n.fills =
            std::vector<Paint>{linear({GradientStop(0, red), GradientStop(0.333, blue)}, {0, 0}, {1, 1}),
                               linear({GradientStop(0, red), GradientStop(1, blue)}, {1, 0.5}, {0, 0.5})};
        return n;
    });
    add("radial, angular and diamond gradients", [] {
        Node n = layer(NodeKind::rectangle, "R", {10, 10});
        n.fills = std::vector<Paint>{
            Paint::gradient(PaintKind::radialGradient, {GradientStop(0, red), GradientStop(1, blue)}),
            Paint::gradient(PaintKind::angularGradient, {GradientStop(0, red), GradientStop(1, blue)}),
            Paint::gradient(PaintKind::diamondGradient, {GradientStop(0.2, red), GradientStop(0.8, blue)})};
        return n;
    });
    add("gradients of one stop", [] {
        Node n = layer(NodeKind::rectangle, "R", {10, 10});
        n.fills = std::vector<Paint>{Paint::gradient(PaintKind::radialGradient, {GradientStop(0.255, red)}),
                                     Paint::gradient(PaintKind::angularGradient, {GradientStop(1, red)}),
                                     linear({GradientStop(0.5, blue)}, {0, 0}, {1, 0})};
        return n;
    });
    add("a gradient without stops", [] {
        Node n = layer(NodeKind::rectangle, "R", {10, 10});
        n.fills = std::vector<Paint>{Paint::gradient(PaintKind::radialGradient, {}), Paint::solid(red, 1)};
        return n;
    });
    add("a gradient with stops out of order and past its ends", [] {
        Node n = layer(NodeKind::rectangle, "R", {10, 10});
        n.fills = std::vector<Paint>{linear(
            {GradientStop(0.9, red), GradientStop(-0.5, blue), GradientStop(1.5, red)}, {0, 0}, {0, 1})};
        return n;
    });
    // Strokes.
    for (const StrokeAlign align : {StrokeAlign::center, StrokeAlign::inside, StrokeAlign::outside})
        add("stroke aligned " + std::to_string(static_cast<int>(align)), [align] {
            Node n = layer(NodeKind::rectangle, "R", {10, 10});
            n.strokes = std::vector<Paint>{Paint::solid(red, 1)};
            n.stroke.weight = 1.5;
            n.stroke.align = align;
            n.stroke.dashes = {2, 2};
            return n;
        });
    add("a gradient stroke", [] {
        Node n = layer(NodeKind::ellipse, "E", {10, 10});
        n.strokes = std::vector<Paint>{linear({GradientStop(0, red), GradientStop(1, blue)}, {0, 0}, {1, 0})};
        n.stroke.weight = 2;
        return n;
    });
    add("an image stroke", [] {
        Node n = layer(NodeKind::rectangle, "R", {10, 10});
        n.strokes = std::vector<Paint>{Paint::image(std::string(32, 'b'), ImageScaleMode::fill)};
        n.stroke.weight = 2;
        return n;
    });
    add("corners", [] {
        Node n = layer(NodeKind::rectangle, "R", {10, 10});
        n.corners = {4, 4, 0, 2.5};
        return n;
    });
    // Effects.
    add("blurs and shadows", [] {
        Node n = layer(NodeKind::rectangle, "R", {10, 10});
        n.effects = std::vector<Effect>{Effect::layerBlur(9), Effect::backgroundBlur(4),
                                        Effect::dropShadow(RGBA{0, 0, 0, 0.25}, {0, 4}, 8, 0),
                                        Effect::innerShadow(red, {1, 2}, 3, 4)};
        return n;
    });
    add("shadows of a text", [] {
        Node n = textLayer("T", TextStyle{}, {Paint::solid(red, 1)});
        n.effects = std::vector<Effect>{Effect::dropShadow(RGBA{0, 0, 0, 0.25}, {0, 4}, 8, 3),
                                        Effect::innerShadow(red, {1, 2}, 3, 0),
                                        Effect::dropShadow(blue, {-1, -1}, 0, 0)};
        return n;
    });
    add("only an inner shadow on a text", [] {
        Node n = textLayer("T", TextStyle{});
        n.effects = std::vector<Effect>{Effect::innerShadow(red, {1, 2}, 3, 0)};
        return n;
    });
    add("negative and absurd numbers", [] {
        Node n = layer(NodeKind::rectangle, "R", {-5, 1e30});
        n.corners = {-4, 2, 2, 2};
        n.opacity = -0.5;
        n.strokes = std::vector<Paint>{Paint::solid(red, 1)};
        n.stroke.weight = -3;
        n.effects = std::vector<Effect>{Effect::layerBlur(-8), Effect::backgroundBlur(nan),
                                        Effect::dropShadow(red, {inf, nan}, -2, -1)};
        return n;
    });
    // Text.
    add("text style", [] {
        TextStyle style;
        style.fontFamily = "Inter";
        style.fontStyle = "Bold Oblique";
        style.fontSize = 24;
        style.lineHeight = {LineHeightUnit::percent, 120.4};
        style.letterSpacing = {LetterSpacingUnit::percent, -2.5};
        style.textCase = TextCase::smallCapsForced;
        style.decoration = TextDecoration::strikethrough;
        Node n = textLayer("Title", style, {Paint::solid(red, 0.5)});
        n.text->write().alignH = TextAlignH::justified;
        return n;
    });
    add("italic text with pixel metrics", [] {
        TextStyle style;
        style.fontStyle = "Light Italic";
        style.lineHeight = {LineHeightUnit::pixels, 18.125};
        style.letterSpacing = {LetterSpacingUnit::pixels, 0.5};
        style.textCase = TextCase::title;
        style.decoration = TextDecoration::underline;
        Node n =
            textLayer("T", style, {linear({GradientStop(0, red), GradientStop(1, blue)}, {0, 0}, {1, 0})});
        n.text->write().alignH = TextAlignH::center;
        return n;
    });
    for (const TextCase textCase : {TextCase::upper, TextCase::lower, TextCase::smallCaps})
        add("text case " + std::to_string(static_cast<int>(textCase)), [textCase] {
            TextStyle style;
            style.textCase = textCase;
            Node n = textLayer("T", style);
            n.text->write().alignH = TextAlignH::right;
            return n;
        });
    add("absurd text metrics", [] {
        TextStyle style;
        style.fontSize = -4;
        style.lineHeight = {LineHeightUnit::pixels, -3};
        style.letterSpacing = {LetterSpacingUnit::percent, 1e9};
        return textLayer("T", style);
    });
    add("a negative percent line height", [] {
        TextStyle style;
        style.lineHeight = {LineHeightUnit::percent, -50};
        return textLayer("T", style);
    });
    add("families that try to leave their string", [] {
        TextStyle style;
        style.fontFamily = "Evil\" ; color: red; \\ \"\nx\x7f";
        return textLayer("a */ body { display: none } /* b", style);
    });
    add("an empty family", [] {
        TextStyle style;
        style.fontFamily = "";
        return textLayer("T", style);
    });
    add("a name of comment marks and braces", [] {
        return layer(NodeKind::frame, "/* } { */ */*/ \\ \" ' <script>", {10, 10});
    });
    add("rotated and faded", [] {
        Node n = layer(NodeKind::frame, "F", {10, 10});
        n.transform = AffineTransform::rotation(std::numbers::pi / 3);
        n.opacity = 0.456;
        return n;
    });
    // Blend modes, each of them.
    for (int mode = 0; mode <= static_cast<int>(BlendMode::luminosity); ++mode)
        add("blend mode " + std::to_string(mode), [mode] {
            Node n = layer(NodeKind::rectangle, "R", {10, 10});
            n.blendMode = static_cast<BlendMode>(mode);
            return n;
        });
    return out;
}

// `text` as a JavaScript string literal that is also safe inside an HTML script element.
std::string jsString(const std::string& text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || byte < 0x20 || byte == 0x7f) {
            out += "\\u00";
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 15]);
        } else {
            out.push_back(c);
        }
    }
    return out + "\"";
}

const char* const script = R"js(
function longhands(style) {
  const names = [];
  for (let i = 0; i < style.length; ++i) names.push(style.item(i));
  return names.sort();
}
function parsed(text) {
  const probe = document.createElement("div");
  probe.style.cssText = text;
  return longhands(probe.style);
}
const faults = [];
for (const [what, css] of blocks) {
  const lines = css.split("\n");
  if (!lines[0].startsWith("/* ") || !lines[0].endsWith(" */"))
    faults.push(what + ": the first line is no comment: " + lines[0]);
  const kept = new Set();
  for (const line of lines.slice(1)) {
    const names = parsed(line);
    if (names.length === 0) faults.push(what + ": dropped: " + line);
    for (const name of names) kept.add(name);
  }
  const expected = [...kept].sort().join(" ");
  const whole = parsed(css).join(" ");
  if (whole !== expected)
    faults.push(what + ": the block reads as [" + whole + "], its lines as [" + expected + "]");
  const sheet = new CSSStyleSheet();
  try {
    sheet.replaceSync(".layer {\n" + css + "\n}\n.after { color: red; }");
    if (sheet.cssRules.length !== 2)
      faults.push(what + ": a style sheet reads " + sheet.cssRules.length + " rules");
    else if (longhands(sheet.cssRules[0].style).join(" ") !== expected)
      faults.push(what + ": the rule reads as [" + longhands(sheet.cssRules[0].style).join(" ") + "]");
  } catch (e) {
    faults.push(what + ": the style sheet threw " + e);
  }
}
// Spelled in two pieces so that the dumped page holds the marks only in its verdict.
const mark = "CSS-" + "CHECK ";
document.getElementById("verdict").textContent = faults.length === 0 ? mark + "PASS " + blocks.length
    : faults.map(f => mark + "FAIL " + f).join("\n");
)js";

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: pelto_css_page PAGE.html\n";
        return 2;
    }
    std::ofstream page(argv[1], std::ios::binary);
    page << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>CSS check</title></head><body>\n"
         << "<pre id=\"verdict\">CSS-CHECK FAIL the script did not run</pre>\n<script>\nconst blocks = [\n";
    for (const Case& c : cases())
        page << "  [" << jsString(c.what) << ", " << jsString(pelto::commands::css(c.make())) << "],\n";
    page << "];\n" << script << "</script>\n</body></html>\n";
    page.close();
    if (!page) {
        std::cerr << "pelto_css_page: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
