#include "FigFixtures.h"

#include "core/document/file/StoredZip.h"
#include "figimport/FigFile.h"
#include "figimport/FigImport.h"
#include "figimport/FigImporter.h"

#include <gtest/gtest.h>

namespace pelto {
namespace figimportmappingtest {

using test::Bytes;

FigImport::Result importScene(const std::string& scene) {
    return FigImport::importFile(test::figFile(scene), "Imported");
}

void expectNear(Point a, Point b) {
    EXPECT_NEAR(a.x, b.x, 1e-6);
    EXPECT_NEAR(a.y, b.y, 1e-6);
}

TEST(FigImportPaints, PaintsGradientsAndImagesFromTheArchiveAndBlobs) {
    // The paints scene wrapped in a ZIP with its image file.
    std::vector<Bytes> keep;
    std::vector<StoredZip::Entry> entries;
    keep.push_back(test::figFile("paints"));
    entries.push_back({"canvas.fig", keep.back()});
    for (const auto& [name, data] : test::figImages()) {
        keep.push_back(data);
        entries.push_back({"images/" + name, keep.back()});
    }
    const Bytes archive = StoredZip::write(entries);
    const auto [doc, report] = FigImport::importFile(archive, "paints");
    const Node& layer = test::layerNamed(doc, "Paints");
    const std::vector<Paint>& fills = *layer.fills;
    ASSERT_EQ(fills.size(), 9u);

    EXPECT_EQ(fills[0].kind, PaintKind::solid);
    EXPECT_EQ(fills[0].color, RGBA::black());
    EXPECT_EQ(fills[1].color, (RGBA{0.5, 0.25, 1, 1}));
    EXPECT_EQ(fills[1].opacity, 0.5);
    EXPECT_FALSE(fills[1].visible);
    EXPECT_EQ(fills[1].blendMode, BlendMode::normal);

    EXPECT_EQ(fills[2].kind, PaintKind::linearGradient);
    ASSERT_EQ(fills[2].stops.size(), 2u);
    EXPECT_EQ(fills[2].stops[0].color, (RGBA{1, 0, 0, 1}));
    EXPECT_EQ(fills[2].stops[1].color, RGBA::black());
    EXPECT_EQ(fills[2].stops[1].position, 1);
    EXPECT_EQ(fills[2].gradientHandles, (std::vector<Point>{{0, 0.5}, {1, 0.5}, {0, 1}}));
    EXPECT_EQ(fills[3].kind, PaintKind::radialGradient);
    EXPECT_EQ(fills[3].gradientHandles, (std::vector<Point>{{0.25, 0.25}, {0.5, 0.25}, {0.25, 0.5}}));
    EXPECT_EQ(fills[4].kind, PaintKind::diamondGradient); // a singular transform counts as none
    EXPECT_EQ(fills[4].gradientHandles, (std::vector<Point>{{0.5, 0.5}, {1, 0.5}, {0.5, 1}}));

    // Two paints of one archive image share one asset; a blob image is another.
    const Paint& stretch = fills[5];
    EXPECT_EQ(stretch.kind, PaintKind::image);
    EXPECT_EQ(stretch.scaleMode, ImageScaleMode::crop);
    EXPECT_EQ(stretch.imageTransform, AffineTransform::scale(2, 4));
    EXPECT_EQ(stretch.imageRotation, 1);
    EXPECT_EQ(stretch.scalingFactor, 2);
    EXPECT_EQ(stretch.filters.exposure, 0.5);
    EXPECT_EQ(stretch.filters.shadows, -0.25);
    EXPECT_EQ(fills[6].imageHash, stretch.imageHash);
    EXPECT_EQ(fills[6].scaleMode, ImageScaleMode::tile);
    EXPECT_EQ(fills[6].imageRotation, 3);
    EXPECT_NE(fills[7].imageHash, stretch.imageHash);
    EXPECT_EQ(fills[7].scaleMode, ImageScaleMode::fit);
    EXPECT_EQ(fills[7].imageRotation, 1);
    EXPECT_EQ(fills[8].imageHash, fills[7].imageHash); // another blob of the same bytes
    EXPECT_EQ(doc.images().size(), 2u);
    EXPECT_EQ(doc.images().at(*stretch.imageHash)->pixelSize(), (Size{1, 1}));
    EXPECT_EQ(report.images, 2);
    EXPECT_EQ(report.missingImages, 2);

    ASSERT_EQ(layer.strokes->size(), 1u);
    EXPECT_EQ(layer.stroke.weight, 3);
    EXPECT_EQ(layer.stroke.align, StrokeAlign::outside);
    EXPECT_EQ(layer.stroke.startCap, StrokeCap::triangleArrow);
    EXPECT_EQ(layer.stroke.endCap, StrokeCap::triangleArrow);
    EXPECT_EQ(layer.stroke.join, StrokeJoin::round);
    EXPECT_EQ(layer.stroke.dashes, (std::vector<double>{4, 2}));
    EXPECT_EQ(layer.stroke.sides, (EdgeInsets4{4, 3, 3, 3}));
}

TEST(FigImportText, RunsCountUTF16UnitsAndFoldIntoTheBaseStyle) {
    const auto [doc, report] = importScene("text");
    const TextData& fold = *test::layerNamed(doc, "Fold").text;
    EXPECT_EQ(fold.style.fontFamily, "Inter");
    EXPECT_EQ(fold.style.fontStyle, "Bold");
    EXPECT_EQ(fold.style.fontSize, 20);
    EXPECT_TRUE(fold.runs.empty());

    const TextData& runs = *test::layerNamed(doc, "Runs").text;
    EXPECT_EQ(runs.characters, u"x\U0001F600y");
    ASSERT_EQ(runs.runs.size(), 3u);
    EXPECT_EQ(runs.runs[0].length, 1);
    EXPECT_EQ(runs.runs[1].length, 2); // the emoji: two code units
    EXPECT_EQ(runs.runs[2].length, 1); // past the style list: the base style
    EXPECT_EQ(runs.runs[1].style.decoration, TextDecoration::underline);
    ASSERT_TRUE(runs.runs[1].style.fills);
    EXPECT_EQ(runs.runs[1].style.fills->front().color, (RGBA{1, 0, 0, 1}));
    EXPECT_EQ(runs.runs[0].style, runs.style);
    EXPECT_EQ(runs.style.lineHeight, (LineHeight{LineHeightUnit::percent, 180}));
    EXPECT_EQ(runs.alignH, TextAlignH::center);
    EXPECT_EQ(runs.autoResize, TextAutoResize::height);
    EXPECT_TRUE(runs.truncate);
    EXPECT_EQ(runs.maxLines, 3);
    EXPECT_EQ(runs.lines, (std::vector<TextLine>{{ListType::unordered, 1}}));

    const TextData& list = *test::layerNamed(doc, "Short list").text;
    EXPECT_EQ(list.style.lineHeight, (LineHeight{LineHeightUnit::percent, 150}));
    EXPECT_EQ(list.style.letterSpacing.unit, LetterSpacingUnit::percent);
    EXPECT_NEAR(list.style.letterSpacing.value, 5, 1e-5);
    ASSERT_EQ(list.runs.size(), 2u);
    EXPECT_EQ(list.runs[0].style.textCase, TextCase::upper);
    EXPECT_EQ(list.runs[1].length, 2);
    EXPECT_TRUE(list.lines.empty());
}

TEST(FigImportVectors, NetworkBlobsAndOutlinePaths) {
    const auto [doc, report] = importScene("vectors");
    const VectorNetwork& net = **test::layerNamed(doc, "Network").vector;
    ASSERT_EQ(net.vertices.size(), 2u);
    EXPECT_EQ(net.vertices[0].position, (Point{2, 8})); // scaled by 100/50 and 100/25
    EXPECT_EQ(net.vertices[0].cornerRadius, 3);
    EXPECT_EQ(net.vertices[0].cap, StrokeCap::round);
    EXPECT_EQ(net.vertices[0].join, StrokeJoin::bevel);
    EXPECT_EQ(net.vertices[0].mirroring, HandleMirroring::angle);
    EXPECT_EQ(net.vertices[1].position, (Point{0, 16})); // NaN reads as 0
    EXPECT_FALSE(net.vertices[1].cap);
    ASSERT_EQ(net.segments.size(), 1u);
    EXPECT_EQ(net.segments[0], (VectorSegment{0, 1, {2, 4}, {-2, -4}}));
    ASSERT_EQ(net.regions.size(), 1u);
    EXPECT_EQ(net.regions[0].windingRule, WindingRule::nonZero);
    EXPECT_EQ(net.regions[0].loops, (std::vector<std::vector<std::int64_t>>{{0}}));
    ASSERT_TRUE(net.regions[0].fills);
    EXPECT_EQ(net.regions[0].fills->front().color, (RGBA{0, 1, 0, 1}));

    const VectorNetwork& paths = **test::layerNamed(doc, "Paths").vector;
    ASSERT_EQ(paths.vertices.size(), 7u);
    EXPECT_EQ(paths.vertices[6].position, (Point{0, 0})); // infinity and NaN read as 0
    ASSERT_EQ(paths.segments.size(), 5u);
    EXPECT_EQ(paths.segments[2].end, 0); // re-pointed to the subpath start by the close
    expectNear(paths.segments[3].tangentStart, {2, 2});
    expectNear(paths.segments[3].tangentEnd, {-2, 2});
    EXPECT_EQ(paths.segments[4].end, 4);
    ASSERT_EQ(paths.regions.size(), 1u);
    EXPECT_EQ(paths.regions[0].windingRule, WindingRule::evenOdd);
    EXPECT_EQ(paths.regions[0].loops, (std::vector<std::vector<std::int64_t>>{{0, 1, 2}, {3, 4}}));
}

TEST(FigImportComponents, InstancesOverridesSwapsAndVariants) {
    const auto [doc, report] = importScene("components");
    const Node& button = test::layerNamed(doc, "Button");
    const Node& icon = test::layerNamed(doc, "Icon");
    const Node& star = test::layerNamed(doc, "Star icon");
    ASSERT_EQ(button.kind, NodeKind::component);
    ASSERT_EQ(button.propDefs->size(), 3u);
    EXPECT_EQ((*button.propDefs)[0],
              (ComponentPropertyDef{"p5:6", "Show icon", ComponentPropertyType::boolean,
                                    PropValue::makeBool(true)}));
    EXPECT_EQ((*button.propDefs)[1], (ComponentPropertyDef{"p5:7", "Label", ComponentPropertyType::text,
                                                           PropValue::makeString("OK")}));
    EXPECT_EQ((*button.propDefs)[2],
              (ComponentPropertyDef{"p5:8", "Icon", ComponentPropertyType::instanceSwap,
                                    PropValue::makeNode(icon.id)}));
    const Node& label = test::layerNamed(doc, "Label");
    EXPECT_EQ(*label.propRefs, (std::map<std::string, std::string>{{"characters", "p5:7"}}));

    const Node& plain = test::layerNamed(doc, "Plain");
    EXPECT_EQ(plain.kind, NodeKind::instance);
    EXPECT_EQ(plain.componentID, button.id);
    EXPECT_TRUE(plain.overrides->empty());
    ASSERT_EQ(plain.children->size(), 2u);
    const Node& plainIcon = *doc.find((*plain.children)[1]);
    EXPECT_EQ(plainIcon.kind, NodeKind::instance);
    EXPECT_EQ(plainIcon.children->size(), 1u); // the nested instance was filled before the copy

    const Node& custom = test::layerNamed(doc, "Custom");
    EXPECT_EQ(custom.opacity, 0.5);
    EXPECT_EQ(custom.size, (Size{120, 30}));
    EXPECT_TRUE(custom.overrides->contains("opacity"));
    EXPECT_TRUE(custom.overrides->contains("size"));
    EXPECT_TRUE(custom.overrides->contains("propValues"));
    EXPECT_EQ(*custom.propValues, (std::map<std::string, PropValue>{{"p5:6", PropValue::makeBool(false)},
                                                                    {"p5:7", PropValue::makeString("Go")}}));
    ASSERT_EQ(custom.children->size(), 2u);
    const Node& customLabel = *doc.find((*custom.children)[0]);
    EXPECT_EQ(customLabel.name, "Renamed label");
    EXPECT_EQ(customLabel.opacity, 0.25);
    EXPECT_EQ(customLabel.text->get().characters, u"Same");
    EXPECT_EQ(customLabel.transform, label.transform); // an override never moves a layer
    for (const char* key : {"name", "opacity", "text", "size"})
        EXPECT_TRUE(customLabel.overrides->contains(key)) << key;
    const Node& swapped = *doc.find((*custom.children)[1]);
    EXPECT_EQ(swapped.componentID, star.id);
    EXPECT_TRUE(swapped.overrides->contains("component"));
    ASSERT_EQ(swapped.children->size(), 1u);
    EXPECT_EQ(doc.find(swapped.children->front())->kind, NodeKind::star);

    const Node& bare = test::layerNamed(doc, "Without symbol data");
    EXPECT_EQ(bare.kind, NodeKind::frame);
    EXPECT_FALSE(bare.componentID);

    const Node& set = test::layerNamed(doc, "Toggle");
    ASSERT_EQ(set.kind, NodeKind::componentSet);
    std::vector<std::string> names;
    for (const auto& d : *set.propDefs)
        names.push_back(d.name);
    EXPECT_EQ(names, (std::vector<std::string>{"", "Mode", "State", "Size"}));
    const ComponentPropertyDef& state = (*set.propDefs)[2];
    EXPECT_EQ(state.type, ComponentPropertyType::variant);
    EXPECT_EQ(state.options, (std::vector<std::string>{"On", "Off"}));
    EXPECT_EQ(state.defaultValue, PropValue::makeString("On"));
    EXPECT_EQ((*set.propDefs)[1].options, (std::vector<std::string>{"=Dark"}));
    EXPECT_EQ(*test::layerNamed(doc, "Size=Large, State=On").variantProps,
              (std::map<std::string, std::string>{{"Size", "Large"}, {"State", "On"}}));
    EXPECT_EQ(*test::layerNamed(doc, "Size=Small,State=Off").variantProps,
              (std::map<std::string, std::string>{{"Size", "Small"}, {"State", "Off"}}));
    EXPECT_EQ(report.instances, 4);
}

TEST(FigImportComponents, VariantNamesSplitAtTheFirstEqualsSignThatEndsANonEmptyPiece) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* name;
        Pairs pairs;
    } cases[] = {
        {"Size=Large, State=On", {{"Size", "Large"}, {"State", "On"}}},
        {"Mode==Dark", {{"Mode", "=Dark"}}},
        {"=a=b", {{"a", "b"}}},
        {"==a==b", {{"a", "=b"}}},
        {"=x", {}},
        {"k=", {}},
        {"===", {}},
        {" = x", {{"", "x"}}},
        {"=a = b ,c=d", {{"a", "b"}, {"c", "d"}}},
        {"\t=x", {{"", "x"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FigImporter::variantPairs(c.name), c.pairs) << c.name;
}

TEST(FigImportStyles, StylesAndTheLayersThatUseThem) {
    const auto [doc, report] = importScene("styles");
    ASSERT_EQ(doc.styles.size(), 4u);
    std::map<std::int64_t, const Style*> byOrder;
    for (const auto& [id, style] : doc.styles) {
        EXPECT_TRUE(id.starts_with("S:") && id.size() == 10) << id;
        byOrder[style.order] = &style;
    }
    ASSERT_EQ(byOrder.size(), 4u);
    const Style& brand = *byOrder[0];
    EXPECT_EQ(brand.name, "Brand");
    EXPECT_EQ(brand.kind, StyleKind::paint);
    EXPECT_EQ(brand.description, "Orange");
    EXPECT_EQ(byOrder[1]->name, "Style");
    EXPECT_EQ(byOrder[1]->kind, StyleKind::text);
    EXPECT_EQ(byOrder[1]->text.fontSize, 24);
    EXPECT_EQ(byOrder[2]->effects.size(), 1u); // the noise effect is not imported
    EXPECT_EQ(byOrder[3]->grids.size(), 1u);
    EXPECT_EQ(byOrder[3]->grids[0].count, 12);

    const Node& uses = test::layerNamed(doc, "Uses fill");
    EXPECT_EQ(uses.fillStyle, brand.id);
    EXPECT_EQ(*uses.fills, brand.paints);
    const Node& own = test::layerNamed(doc, "Own fill");
    EXPECT_EQ(own.fillStyle, brand.id);
    EXPECT_EQ(own.fills->front().color, RGBA::black());
    const TextData& styled = *test::layerNamed(doc, "Styled text").text;
    EXPECT_EQ(styled.style.fontSize, 24);
    EXPECT_EQ(styled.style.styleID, byOrder[1]->id);
    const TextData& sized = *test::layerNamed(doc, "Sized text").text;
    EXPECT_EQ(sized.style.fontSize, 9);
    EXPECT_EQ(sized.style.styleID, byOrder[1]->id);
    const Node& frame = test::layerNamed(doc, "Effects and grid");
    EXPECT_EQ(frame.effectStyle, byOrder[2]->id);
    EXPECT_EQ(frame.effects->size(), 1u);
    EXPECT_EQ(frame.gridStyle, byOrder[3]->id);
    EXPECT_FALSE(frame.strokeStyle);
    EXPECT_EQ(test::layerNamed(doc, "Foreign").kind, NodeKind::component);
    EXPECT_EQ(report.styles, 4);
}

TEST(FigImportStyles, ADrawnStyleIDThatIsTakenIsDrawnAgain) {
    const FigFile fig(test::figFile("styles"));
    FigImporter importer(fig);
    // The source gives every id twice in a row, as a collision of random ids would.
    int calls = 0;
    importer.setStyleIDSource([&] { return "S:0000000" + std::to_string(calls++ / 2); });
    const Document doc = importer.run();
    EXPECT_EQ(doc.styles.size(), 4u);
    EXPECT_EQ(importer.report().styles, 4);
}

} // namespace figimportmappingtest
} // namespace pelto

namespace pelto {
namespace figimportmappingtest {

TEST(FigImportProperties, LayoutShapeEffectsGridsAndExportSettings) {
    const auto [doc, report] = importScene("properties");
    const Node& autoH = test::layerNamed(doc, "Auto H");
    EXPECT_EQ(autoH.layout.mode, LayoutMode::horizontal);
    EXPECT_EQ(autoH.layout.gap, 8);
    EXPECT_EQ(autoH.layout.padding, (EdgeInsets4{10, 12, 4, 12}));
    EXPECT_EQ(autoH.layout.primaryAlign, LayoutAlign::spaceBetween);
    EXPECT_EQ(autoH.layout.counterAlign, LayoutAlign::baseline);
    EXPECT_TRUE(autoH.layout.wrap);
    EXPECT_TRUE(autoH.layout.strokesIncluded);
    EXPECT_EQ(autoH.sizingH, SizingMode::fixed); // no primary sizing: fixed
    EXPECT_EQ(autoH.sizingV, SizingMode::hug);   // no counter sizing: hug
    EXPECT_FALSE(autoH.clipsContent);
    const Node& grow = test::layerNamed(doc, "Grow");
    EXPECT_EQ(grow.sizingH, SizingMode::fill);
    EXPECT_EQ(grow.sizingV, SizingMode::fill);
    EXPECT_EQ(grow.layoutChild.positioning, LayoutPositioning::absolute);

    const Node& autoV = test::layerNamed(doc, "Auto V");
    EXPECT_EQ(autoV.sizingV, SizingMode::hug);
    EXPECT_EQ(autoV.sizingH, SizingMode::fixed);
    EXPECT_EQ(test::layerNamed(doc, "Stretch").sizingH, SizingMode::fill);

    const Node& grid = test::layerNamed(doc, "Grid");
    EXPECT_EQ(grid.layout.mode, LayoutMode::grid);
    EXPECT_EQ(grid.layout.columns.size(), 1u);
    EXPECT_EQ(grid.layout.rows.size(), 3u);
    EXPECT_EQ(grid.layout.gap, 5);
    EXPECT_EQ(grid.layout.counterGap, 6);
    const Node& gridChild = test::layerNamed(doc, "Grid child");
    EXPECT_EQ(gridChild.sizingH, SizingMode::fixed);
    EXPECT_EQ(gridChild.sizingV, SizingMode::fixed);
    const Node& none = test::layerNamed(doc, "None mode");
    EXPECT_EQ(none.layout.mode, LayoutMode::none);
    EXPECT_EQ(none.layout.gap, 0);

    const Node& shape = test::layerNamed(doc, "Shape");
    EXPECT_EQ(shape.corners, (CornerRadii{3, 0, 0, 0}));
    EXPECT_EQ(shape.cornerSmoothing, 0.5);
    EXPECT_EQ(shape.constraints, (Constraints{Constraint::stretch, Constraint::scale}));
    EXPECT_TRUE(shape.aspectLocked);
    EXPECT_TRUE(shape.isMask);
    EXPECT_EQ(shape.maskType, MaskType::vector);
    EXPECT_EQ(shape.opacity, 0.5);
    EXPECT_EQ(shape.blendMode, BlendMode::multiply);
    EXPECT_FALSE(shape.visible);
    EXPECT_TRUE(shape.locked);
    ASSERT_EQ(shape.effects->size(), 4u);
    const Effect& shadow = (*shape.effects)[0];
    EXPECT_EQ(shadow.kind, EffectKind::dropShadow);
    EXPECT_EQ(shadow.blendMode, BlendMode::normal);
    EXPECT_EQ(shadow.offset, (Point{1, 2}));
    EXPECT_EQ(shadow.radius, 3);
    EXPECT_EQ(shadow.color, (RGBA{0, 0, 1, 0.5}));
    EXPECT_TRUE(shadow.showBehindNode);
    EXPECT_EQ((*shape.effects)[1].kind, EffectKind::innerShadow);
    EXPECT_EQ((*shape.effects)[1].radius, 4); // the model's new effect where the file says nothing
    EXPECT_EQ((*shape.effects)[2].kind, EffectKind::layerBlur);
    EXPECT_EQ((*shape.effects)[3].kind, EffectKind::backgroundBlur);
    ASSERT_EQ(shape.layoutGrids->size(), 3u);
    EXPECT_EQ((*shape.layoutGrids)[0].pattern, LayoutGridPattern::grid);
    EXPECT_EQ((*shape.layoutGrids)[1].pattern, LayoutGridPattern::rows);
    EXPECT_EQ((*shape.layoutGrids)[1].count, 3);
    EXPECT_EQ((*shape.layoutGrids)[1].alignment, LayoutGridAlignment::center);
    EXPECT_EQ((*shape.layoutGrids)[2], (LayoutGrid{LayoutGridPattern::columns, true, RGBA{1, 0, 0, 0.1}, 10,
                                                   LayoutGridAlignment::stretch, 5, 20, 0}));
    EXPECT_EQ(*shape.guides, (std::vector<Guide>{{GuideAxis::y, 10}, {GuideAxis::x, 0}}));
    ASSERT_EQ(shape.exportSettings->size(), 2u);
    EXPECT_EQ((*shape.exportSettings)[0],
              (ExportSetting{ExportFormat::jpg, ExportConstraint::width, 200, "@2x"}));
    EXPECT_EQ((*shape.exportSettings)[1], ExportSetting{});
    EXPECT_EQ(shape.overflow, OverflowDirection::both);
    EXPECT_EQ(shape.scrollBehavior, ScrollBehavior::sticky);

    EXPECT_EQ(test::layerNamed(doc, "Poly").pointCount, 3);
    EXPECT_EQ(test::layerNamed(doc, "Star").pointCount, 7);
    EXPECT_EQ(test::layerNamed(doc, "Star").starRatio, 0.5);
    const ArcData arc = test::layerNamed(doc, "Arc").arc;
    EXPECT_EQ(arc.start, 1);
    EXPECT_NEAR(arc.end, 2 * 3.141592653589793, 1e-12);
    EXPECT_EQ(test::layerNamed(doc, "Bool").booleanOp, BooleanOp::exclude);
    EXPECT_EQ(test::layerNamed(doc, "Bool").stroke.align, StrokeAlign::center);
    const Node& line = test::layerNamed(doc, "Line");
    EXPECT_EQ(line.maskType, MaskType::luminance);
    EXPECT_EQ(line.stroke.startCap, StrokeCap::diamondArrow);
    EXPECT_EQ(line.stroke.align, StrokeAlign::center);
    EXPECT_EQ(test::layerNamed(doc, "Shape").stroke.align, StrokeAlign::inside);
}

} // namespace figimportmappingtest
} // namespace pelto
