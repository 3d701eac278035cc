#include "app/shell/SelfTestDemo.h"

#include "core/model/Node.h"

#include <QString>

#include <string>

namespace pelto::SelfTest {

namespace {

RGBA demoHex(const char* hex) {
    return RGBA::fromHex(hex).value_or(RGBA::black());
}

Paint demoSolid(RGBA color, double opacity = 1) {
    return Paint::solid(color, opacity);
}

TextData demoText(const std::string& utf8, double size, const char* style) {
    TextStyle textStyle;
    textStyle.fontSize = size;
    if (style)
        textStyle.fontStyle = style;
    const QString text = QString::fromStdString(utf8);
    return TextData(text.toStdU16String(), textStyle);
}

} // namespace

Document demoDocument() {
    Document doc;
    const NodeID page = doc.pages().front();
    const NodeID card = doc.create(NodeKind::frame, "Card", page, std::nullopt, [](Node& n) {
        n.transform = AffineTransform::translation(80, 80);
        n.size = {360, 420};
        n.corners = CornerRadii::all(24);
        n.effects = std::vector<Effect>{Effect::dropShadow(RGBA{0, 0, 0, 0.18}, {0, 12}, 32, 0)};
        n.layout.mode = LayoutMode::vertical;
        n.layout.gap = 16;
        n.layout.padding = EdgeInsets4::all(24);
        n.sizingV = SizingMode::hug;
    });
    doc.create(NodeKind::rectangle, "Hero", card, std::nullopt, [](Node& n) {
        n.size = {312, 160};
        n.corners = CornerRadii::all(12);
        n.sizingH = SizingMode::fill;
        n.fills = std::vector<Paint>{
            Paint::gradient(PaintKind::linearGradient,
                            {GradientStop(0, demoHex("2F7BF6")), GradientStop(1, demoHex("8B5CF6"))})};
    });
    doc.create(NodeKind::text, "Title", card, std::nullopt, [](Node& n) {
        n.text = demoText("Pelto", 32, "Bold");
        n.sizingH = SizingMode::hug;
        n.sizingV = SizingMode::hug;
    });
    doc.create(NodeKind::text, "Body", card, std::nullopt, [](Node& n) {
        TextData text = demoText("Auto layout, components, tokens and vector networks – rendered from tiles, "
                                 "composited on the GPU.",
                                 15, nullptr);
        text.style.lineHeight = LineHeight(LineHeightUnit::pixels, 22);
        text.autoResize = TextAutoResize::height;
        n.text = std::move(text);
        n.fills = std::vector<Paint>{demoSolid(RGBA{0.35, 0.37, 0.42, 1})};
        n.size = {312, 66};
        n.sizingH = SizingMode::fill;
        n.sizingV = SizingMode::hug;
    });
    const NodeID button = doc.create(NodeKind::frame, "Button", card, std::nullopt, [](Node& n) {
        n.fills = std::vector<Paint>{demoSolid(demoHex("111214"))};
        n.corners = CornerRadii::all(10);
        n.layout.mode = LayoutMode::horizontal;
        n.layout.padding = EdgeInsets4{10, 18, 10, 18};
        n.layout.primaryAlign = LayoutAlign::center;
        n.layout.counterAlign = LayoutAlign::center;
        n.sizingH = SizingMode::hug;
        n.sizingV = SizingMode::hug;
    });
    doc.create(NodeKind::text, "Label", button, std::nullopt, [](Node& n) {
        n.text = demoText("Get started", 14, "Medium");
        n.fills = std::vector<Paint>{demoSolid(RGBA::white())};
        n.sizingH = SizingMode::hug;
        n.sizingV = SizingMode::hug;
    });
    doc.create(NodeKind::ellipse, "Ring", page, std::nullopt, [](Node& n) {
        n.transform = AffineTransform::translation(520, 100);
        n.size = {180, 180};
        n.fills = std::vector<Paint>{
            Paint::gradient(PaintKind::angularGradient,
                            {GradientStop(0, demoHex("FF3B5C")), GradientStop(0.5, demoHex("FFB020")),
                             GradientStop(1, demoHex("FF3B5C"))})};
        n.arc.innerRatio = 0.6;
    });
    doc.create(NodeKind::star, "Star", page, std::nullopt, [](Node& n) {
        n.transform = AffineTransform::rotation(0.3).concatenating(AffineTransform::translation(600, 340));
        n.size = {140, 140};
        n.fills = std::vector<Paint>{demoSolid(demoHex("FFD23F"))};
        n.strokes = std::vector<Paint>{demoSolid(demoHex("111214"))};
        n.stroke.weight = 4;
        n.stroke.align = StrokeAlign::outside;
        n.corners = CornerRadii::all(6);
    });
    doc.create(NodeKind::polygon, "Hexagon", page, std::nullopt, [](Node& n) {
        n.transform = AffineTransform::translation(790, 120);
        n.size = {150, 150};
        n.pointCount = 6;
        n.fills = std::vector<Paint>{demoSolid(demoHex("19C37D"), 0.85)};
        n.effects = std::vector<Effect>{Effect::innerShadow(RGBA{0, 0, 0, 0.35}, {0, 6}, 10, 0)};
    });
    doc.create(NodeKind::line, "Arrow", page, std::nullopt, [](Node& n) {
        n.transform = AffineTransform::translation(520, 520);
        n.size = {320, 0};
        n.stroke.weight = 3;
        n.stroke.endCap = StrokeCap::triangleArrow;
        n.stroke.dashes = {10, 6};
    });
    (void)doc.takeChanges();
    return doc;
}

} // namespace pelto::SelfTest
