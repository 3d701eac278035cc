#include "render/export/SVGWriter.h"
#include "core/coding/Record.h"
#include "render/export/Exporter.h"

#include "ExportTestSupport.h"
#include "render/scene/SceneFixtures.h"

#include "core/coding/Base64.h"
#include "render/image/ImageCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace pelto {
namespace svgwritertest {

using namespace scenetest;

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The first line of `text` that holds `part`, or "".
std::string lineWith(const std::string& text, const std::string& part) {
    const std::size_t at = text.find(part);
    if (at == std::string::npos)
        return "";
    const std::size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    return text.substr(start, text.find('\n', at) - start);
}

// The value of the first `name="..."` on `line`.
std::string attribute(const std::string& line, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const std::size_t at = line.find(key);
    if (at == std::string::npos)
        return "";
    const std::size_t start = at + key.size();
    return line.substr(start, line.find('"', start) - start);
}

std::string svgOf(const Scene& scene, NodeID id, SVGExportOptions options = {}) {
    const std::optional<std::string> svg = Exporter::svg(scene.doc, id, options);
    return svg ? *svg : "(nothing)";
}

std::function<void(Node&)> filled(std::vector<Paint> paints) {
    return [paints](Node& n) { n.fills = paints; };
}

Paint gradient(PaintKind kind, std::vector<Point> handles,
               std::vector<GradientStop> stops = {GradientStop(0, red), GradientStop(1, blue)}) {
    Paint p = Paint::gradient(kind, std::move(stops));
    p.gradientHandles = std::move(handles);
    return p;
}

TEST(SVGWriter, NumbersAreRoundedToThousandthsAndPrintedLikePercentG) {
    struct Case {
        double value;
        const char* expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {12, "12"},
        {-3, "-3"},
        {0, "0"},
        {-0.0, "0"},
        {-0.0004, "0"},
        {0.5, "0.5"},
        {12.345, "12.345"},
        {1234.567, "1234.57"},
        {1234567.5, "1.23457e+06"},
        {1000000, "1000000"},
        {999999.5, "1e+06"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333"},
        {-2.0 / 3, "-0.667"},
        {0.0004, "0"},
        {0.0005, "0.001"},
        {-0.0005, "-0.001"},
        {0.9999, "1"},
        {9007199254740993.0, "9007199254740992"},
        {1e20, "1e+20"},
        {-1e300, "-1e+300"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {inf, "1.79769e+308"},
        {-inf, "-1.79769e+308"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SVGWriter::num(c.value), c.expected) << "for " << c.value;
}

TEST(SVGWriter, MatricesListTheSixEntries) {
    struct Case {
        const char* name;
        AffineTransform t;
        const char* expected;
    };
    const Case cases[] = {
        {"identity", AffineTransform::identity(), "matrix(1 0 0 1 0 0)"},
        {"translation", AffineTransform::translation(10.25, -20), "matrix(1 0 0 1 10.25 -20)"},
        {"quarter turn", AffineTransform::rotation(std::acos(-1.0) / 2), "matrix(0 1 -1 0 0 0)"},
        {"every entry", {1, 2, 3, 4, 5, 6}, "matrix(1 2 3 4 5 6)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SVGWriter::matrix(c.t), c.expected) << c.name;
}

TEST(SVGWriter, PathDataWritesEachElementAsItsLetterAndCoordinates) {
    struct Case {
        const char* name;
        Path path;
        const char* expected;
    };
    Path curves;
    curves.moveTo({0, 0});
    curves.quadTo({5, 10}, {10, 0});
    curves.curveTo({12.5, -1}, {1.0 / 3, 2}, {0, 0});
    Path twoSubpaths = Path::rect({{0, 0}, {1, 1}});
    twoSubpaths.moveTo({2, 2});
    twoSubpaths.lineTo({3, 2});
    const Case cases[] = {
        {"a unit square", Path::rect({{0, 0}, {1, 1}}), "M0 0L1 0L1 1L0 1Z"},
        {"curves", curves, "M0 0Q5 10 10 0C12.5 -1 0.333 2 0 0"},
        {"a closed and an open subpath", twoSubpaths, "M0 0L1 0L1 1L0 1ZM2 2L3 2"},
        {"an empty path", Path(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SVGWriter::pathData(c.path), c.expected) << c.name;
}

TEST(SVGWriter, ALoneRectangleIsWrittenAtTheOriginOfItsViewBox) {
    Scene scene;
    const NodeID rect = scene.add(NodeKind::rectangle, {{10, 20}, {100, 50}}, filled({solidPaint(red)}));
    EXPECT_EQ(svgOf(scene, rect),
              "<svg width=\"100\" height=\"50\" viewBox=\"0 0 100 50\" fill=\"none\" "
              "xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
              "<g transform=\"matrix(1 0 0 1 0 0)\">\n"
              "<g transform=\"matrix(1 0 0 1 -10 -20)\">\n"
              "<g transform=\"matrix(1 0 0 1 10 20)\">\n"
              "<path d=\"M0 0L100 0L100 50L0 50Z\" fill=\"#FF0000\"/>\n"
              "</g>\n"
              "</g>\n"
              "</g>\n"
              "</svg>\n");
}

TEST(SVGWriter, AMissingLayerGivesNothing) {
    Scene scene;
    EXPECT_FALSE(Exporter::svg(scene.doc, NodeID(12345)));
}

TEST(SVGWriter, TheLayersOwnPlacementIsCancelledAndTheExportAreaMovedToTheOrigin) {
    Scene scene;
    const NodeID rect = scene.add(NodeKind::rectangle, {{0, 0}, {40, 20}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint(red)};
        n.transform = AffineTransform{0, 2, -2, 0, 30, 5};
        n.effects = std::vector<Effect>{Effect::dropShadow({0, 0, 0, 0.5}, {-6, -3}, 0, 0)};
    });
    const std::string svg = svgOf(scene, rect);
    // The shadow reaches 6 left and 3 up, and its bounds one unit more, so the area starts at (-7, -4)
    // in the layer's space.
    EXPECT_NE(svg.find("viewBox=\"0 0 47 24\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("<g transform=\"matrix(1 0 0 1 7 4)\">\n"
                       "<g transform=\"matrix(0 -0.5 0.5 0 -2.5 15)\">\n"
                       "<g transform=\"matrix(0 2 -2 0 30 5)\">\n"),
              std::string::npos)
        << svg;
    EXPECT_EQ(svg.find("filter"), std::string::npos) << "shadows are not written";
}

TEST(SVGWriter, FillOpacityIsPaintOpacityTimesColourAlpha) {
    struct Case {
        const char* name;
        Paint paint;
        bool written;
        const char* fillOpacity; // "" when the attribute is absent
    };
    Paint hidden = solidPaint(red);
    hidden.visible = false;
    Paint clearStops = Paint::gradient(PaintKind::linearGradient,
                                       {GradientStop(0, RGBA::clear()), GradientStop(1, RGBA::clear())});
    Paint halfGradient = clearStops;
    halfGradient.opacity = 0.5;
    const Case cases[] = {
        {"half of half", solidPaint({1, 0, 0, 0.5}, 0.5), true, "0.25"},
        {"fully opaque", solidPaint(red), true, ""},
        {"paint opacity alone", solidPaint(red, 0.3), true, "0.3"},
        {"colour alpha alone", solidPaint({0, 0, 1, 0.125}), true, "0.125"},
        {"colour alpha 0", solidPaint({1, 0, 0, 0}), false, ""},
        {"paint opacity 0", solidPaint(red, 0), false, ""},
        {"a hidden paint", hidden, false, ""},
        {"a gradient of transparent stops", clearStops, true, ""},
        {"a gradient's own opacity", halfGradient, true, "0.5"},
    };
    for (const Case& c : cases) {
        Scene scene;
        const NodeID rect = scene.add(NodeKind::rectangle, {{0, 0}, {10, 10}}, filled({c.paint}));
        const std::string svg = svgOf(scene, rect);
        const std::string path = lineWith(svg, "<path ");
        EXPECT_EQ(!path.empty(), c.written) << c.name << "\n" << svg;
        EXPECT_EQ(attribute(path, "fill-opacity"), c.fillOpacity) << c.name;
    }
}

TEST(SVGWriter, EachVisibleFillIsOnePathInListOrder) {
    Scene scene;
    const NodeID rect = scene.add(NodeKind::rectangle, {{0, 0}, {10, 10}},
                                  filled({solidPaint(red), solidPaint({1, 1, 1, 0}), solidPaint(blue)}));
    const std::string svg = svgOf(scene, rect);
    EXPECT_EQ(occurrences(svg, "<path "), 2u) << svg;
    EXPECT_LT(svg.find("#FF0000"), svg.find("#0000FF")) << svg;
}

TEST(SVGWriter, GeneratedIdsShareOneCounterInOrderOfCreation) {
    Scene scene;
    const std::vector<Point> handles{{0, 0}, {1, 1}};
    const NodeID frame = scene.add(NodeKind::frame, {{0, 0}, {100, 100}}, [&](Node& n) {
        n.fills = std::vector<Paint>{gradient(PaintKind::linearGradient, handles),
                                     gradient(PaintKind::radialGradient, handles)};
        n.clipsContent = true;
    });
    const std::vector<std::uint8_t> png{0x89, 0x50, 0x4E, 0x47};
    const std::string hash = scene.doc.addImage(png)->hash();
    scene.add(frame, NodeKind::rectangle, {{0, 0}, {10, 10}},
              filled({Paint::image(hash, ImageScaleMode::fill)}));
    scene.add(frame, NodeKind::rectangle, {{20, 0}, {10, 10}},
              [](Node& n) { n.effects = std::vector<Effect>{Effect::makeShader(ShaderKind::meshGradient)}; });
    scene.add(frame, NodeKind::rectangle, {{40, 0}, {10, 10}},
              filled({gradient(PaintKind::diamondGradient, handles)}));

    const std::string svg = svgOf(scene, frame);
    const char* expected[] = {"id=\"paint1\"", "id=\"paint2\"",  "id=\"clip3\"",
                              "id=\"image4\"", "id=\"shader5\"", "id=\"paint6\""};
    std::size_t last = 0;
    for (const char* id : expected) {
        const std::size_t at = svg.find(id);
        ASSERT_NE(at, std::string::npos) << id << " missing\n" << svg;
        EXPECT_GT(at, last) << id << " out of order";
        last = at;
    }
    // Every definition stands in the one definitions block before the content.
    EXPECT_EQ(occurrences(svg, "<defs>"), 1u);
    EXPECT_GT(svg.find("<g transform"), svg.find("</defs>"));
    EXPECT_NE(svg.find("<g clip-path=\"url(#clip3)\">"), std::string::npos);
    EXPECT_NE(svg.find("fill=\"url(#image4)\""), std::string::npos);
    EXPECT_NE(svg.find("<image clip-path=\"url(#shader5)\""), std::string::npos);
}

TEST(SVGWriter, GradientHandlesAreMappedOntoTheBox) {
    struct Case {
        const char* name;
        Paint paint;
        const char* expected;
    };
    const Case cases[] = {
        {"a horizontal linear ramp", gradient(PaintKind::linearGradient, {{0, 0.5}, {1, 0.5}}),
         "<linearGradient id=\"paint1\" x1=\"0\" y1=\"50\" x2=\"200\" y2=\"50\" "
         "gradientUnits=\"userSpaceOnUse\">"},
        {"a linear ramp with one handle ends at the top-left corner",
         gradient(PaintKind::linearGradient, {{0.5, 0.5}}),
         "<linearGradient id=\"paint1\" x1=\"100\" y1=\"50\" x2=\"0\" y2=\"0\" "
         "gradientUnits=\"userSpaceOnUse\">"},
        {"a radial ramp on its two axes",
         gradient(PaintKind::radialGradient, {{0.5, 0.5}, {1, 0.5}, {0.5, 1}}),
         "<radialGradient id=\"paint1\" cx=\"0\" cy=\"0\" r=\"1\" gradientUnits=\"userSpaceOnUse\" "
         "gradientTransform=\"matrix(100 0 0 50 100 50)\">"},
        {"an angular ramp is written as a radial one",
         gradient(PaintKind::angularGradient, {{0.5, 0.5}, {1, 0.5}, {0.5, 1}}),
         "<radialGradient id=\"paint1\" cx=\"0\" cy=\"0\" r=\"1\" gradientUnits=\"userSpaceOnUse\" "
         "gradientTransform=\"matrix(100 0 0 50 100 50)\">"},
        {"a diamond ramp missing its third handle",
         gradient(PaintKind::diamondGradient, {{0.25, 0.5}, {0.75, 0.5}}),
         "<radialGradient id=\"paint1\" cx=\"0\" cy=\"0\" r=\"1\" gradientUnits=\"userSpaceOnUse\" "
         "gradientTransform=\"matrix(100 0 -50 -50 50 50)\">"},
    };
    for (const Case& c : cases) {
        Scene scene;
        const NodeID rect = scene.add(NodeKind::rectangle, {{0, 0}, {200, 100}}, filled({c.paint}));
        const std::string svg = svgOf(scene, rect);
        EXPECT_NE(svg.find(std::string(c.expected) + "\n"), std::string::npos) << c.name << "\n" << svg;
        EXPECT_NE(svg.find("fill=\"url(#paint1)\""), std::string::npos) << c.name;
    }
}

TEST(SVGWriter, StopsAreSortedStablyByPosition) {
    Scene scene;
    Paint paint = gradient(PaintKind::linearGradient, {{0, 0}, {1, 0}},
                           {GradientStop(1, blue), GradientStop(0, red), GradientStop(0.5, {0, 1, 0, 0.5}),
                            GradientStop(0.5, {1, 1, 1, 1})});
    paint.opacity = 0.75;
    const NodeID rect = scene.add(NodeKind::rectangle, {{0, 0}, {10, 10}}, filled({paint}));
    const std::string svg = svgOf(scene, rect);
    const std::string stops = "<stop offset=\"0\" stop-color=\"#FF0000\"/>\n"
                              "<stop offset=\"0.5\" stop-color=\"#00FF00\" stop-opacity=\"0.5\"/>\n"
                              "<stop offset=\"0.5\" stop-color=\"#FFFFFF\"/>\n"
                              "<stop offset=\"1\" stop-color=\"#0000FF\"/>\n"
                              "</linearGradient>\n";
    EXPECT_NE(svg.find(stops), std::string::npos) << svg;
    // The paint's opacity is the path's, not the stops'.
    EXPECT_EQ(attribute(lineWith(svg, "<path "), "fill-opacity"), "0.75");
}

TEST(SVGWriter, HiddenLayersLeaveNoTrace) {
    Scene scene;
    const NodeID frame = scene.add(NodeKind::frame, {{0, 0}, {50, 50}});
    scene.add(frame, NodeKind::rectangle, {{0, 0}, {10, 10}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint({0.2, 0.4, 0.6, 1})};
        n.visible = false;
    });
    const std::string svg = svgOf(scene, frame);
    EXPECT_EQ(svg.find("#336699"), std::string::npos) << svg;
    EXPECT_EQ(occurrences(svg, "<g "), 3u) << "the two skeleton groups and the frame's\n" << svg;

    scene.doc.mutate(frame, [](Node& n) { n.visible = false; });
    EXPECT_EQ(occurrences(svgOf(scene, frame), "<g "), 2u) << "a hidden layer exported alone";
}

TEST(SVGWriter, OnlyFrameLikeLayersThatClipGetAClipPath) {
    struct Case {
        NodeKind kind;
        bool clips;
        bool clipPath;
    };
    const Case cases[] = {
        {NodeKind::frame, true, true},        {NodeKind::frame, false, false},
        {NodeKind::component, true, true},    {NodeKind::instance, true, true},
        {NodeKind::componentSet, true, true}, {NodeKind::section, true, false},
        {NodeKind::group, true, false},       {NodeKind::rectangle, true, false},
    };
    for (const Case& c : cases) {
        Scene scene;
        const NodeID parent = scene.add(NodeKind::frame, {{0, 0}, {100, 100}});
        const NodeID layer = scene.add(parent, c.kind, {{0, 0}, {40, 30}}, [&](Node& n) {
            n.clipsContent = c.clips;
            n.corners = CornerRadii::all(4);
        });
        scene.add(layer, NodeKind::rectangle, {{30, 20}, {20, 20}}, filled({solidPaint(red)}));
        const std::string svg = svgOf(scene, parent);
        const std::string kind{toString(c.kind)};
        EXPECT_EQ(svg.find("<clipPath id=\"clip1\">") != std::string::npos, c.clipPath) << kind << "\n"
                                                                                        << svg;
        if (!c.clipPath)
            continue;
        const std::size_t open = svg.find("<g clip-path=\"url(#clip1)\">\n");
        const std::size_t child = svg.find("fill=\"#FF0000\"");
        ASSERT_NE(open, std::string::npos) << kind;
        EXPECT_LT(open, child) << kind << ": the child is inside the clip group";
        const std::string after = svg.substr(child);
        EXPECT_EQ(after.find("</g>\n</g>\n</g>\n"), after.find("</g>"))
            << kind << ": the child's, the clip's and the layer's groups close in a row";
        // The clip is the layer's rounded shape.
        EXPECT_NE(lineWith(svg, "<clipPath").find("C"), std::string::npos) << kind;
    }
}

TEST(SVGWriter, LayerNamesBecomeIdsOnlyWhenAsked) {
    struct Case {
        const char* name;
        std::string layerName;
        bool includeIDs;
        const char* expectedID; // nullptr: no id attribute
    };
    const Case cases[] = {
        {"markup characters", "A & \"B\"", true, "A &amp; &quot;B&quot;"},
        {"ids off", "A & \"B\"", false, nullptr},
        {"angle brackets", "<Frame>", true, "&lt;Frame&gt;"},
        {"control characters are dropped", "Card\x01\x02 1", true, "Card 1"},
        {"a line break is kept as a reference", "Two\nlines", true, "Two&#10;lines"},
        {"a noncharacter and a lone surrogate are dropped", "A\xef\xbf\xbe\xed\xa0\x80Z", true, "AZ"},
    };
    for (const Case& c : cases) {
        Scene scene;
        const NodeID rect = scene.add(NodeKind::rectangle, {{0, 0}, {10, 10}}, [&](Node& n) {
            n.name = c.layerName;
            n.fills = std::vector<Paint>{solidPaint(red)};
        });
        const std::string svg = svgOf(scene, rect, {.outlineText = true, .includeIDs = c.includeIDs});
        const std::string group = lineWith(svg, "matrix(1 0 0 1 0 0)\" ");
        if (c.expectedID)
            EXPECT_NE(group.find(std::string("id=\"") + c.expectedID + "\">"), std::string::npos)
                << c.name << "\n"
                << svg;
        else
            EXPECT_EQ(svg.find(" id="), std::string::npos) << c.name << "\n" << svg;
    }
}

TEST(SVGWriter, ImageFillsEmbedTheAssetAsAPattern) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        ImageScaleMode mode;
        const char* mediaType;
        const char* fit;
    };
    const std::vector<std::uint8_t> pngStart{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A};
    const std::vector<std::uint8_t> jpegStart{0xFF, 0xD8, 0xFF, 0xE0};
    const std::vector<std::uint8_t> gifStart{'G', 'I', 'F', '8', '9', 'a'};
    const std::vector<std::uint8_t> webpStart{'R', 'I', 'F', 'F', 0x24, 0,   0,
                                              0,   'W', 'E', 'B', 'P',  'V', 'P'};
    const Case cases[] = {
        {"PNG data, filling", pngStart, ImageScaleMode::fill, "image/png", "slice"},
        {"JPEG data, fitting", jpegStart, ImageScaleMode::fit, "image/jpeg", "meet"},
        {"other data is announced as JPEG, cropped", gifStart, ImageScaleMode::crop, "image/jpeg", "slice"},
        {"tiled", pngStart, ImageScaleMode::tile, "image/png", "slice"},
        {"one byte of a PNG signature", {0x89}, ImageScaleMode::fill, "image/jpeg", "slice"},
        {"WebP data keeps its own type", webpStart, ImageScaleMode::fill, "image/webp", "slice"},
    };
    for (const Case& c : cases) {
        Scene scene;
        const std::string hash = scene.doc.addImage(c.data)->hash();
        const NodeID rect =
            scene.add(NodeKind::rectangle, {{5, 5}, {30, 20}}, filled({Paint::image(hash, c.mode)}));
        const std::string svg = svgOf(scene, rect);
        const std::string expected = "<pattern id=\"image1\" patternUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" "
                                     "width=\"30\" height=\"20\"><image width=\"30\" height=\"20\" "
                                     "preserveAspectRatio=\"xMidYMid " +
                                     std::string(c.fit) + "\" href=\"data:" + c.mediaType + ";base64," +
                                     base64Encode(c.data) + "\" xlink:href=\"data:" + c.mediaType +
                                     ";base64," + base64Encode(c.data) + "\"/></pattern>\n";
        EXPECT_NE(svg.find(expected), std::string::npos) << c.name << "\n" << svg;
        EXPECT_NE(svg.find("fill=\"url(#image1)\""), std::string::npos) << c.name;
    }
}

TEST(SVGWriter, ImageAndPatternFillsWithoutAnythingToShowAreSkipped) {
    Scene scene;
    Paint noHash = Paint::image("", ImageScaleMode::fill);
    noHash.imageHash.reset();
    Paint pattern;
    pattern.kind = PaintKind::pattern;
    const NodeID rect = scene.add(
        NodeKind::rectangle, {{0, 0}, {10, 10}},
        filled({Paint::image(std::string(32, 'a'), ImageScaleMode::fill), noHash, pattern, solidPaint(red)}));
    const std::string svg = svgOf(scene, rect);
    EXPECT_EQ(occurrences(svg, "<path "), 1u) << svg;
    EXPECT_EQ(svg.find("<defs>"), std::string::npos) << "no id was used up";
}

TEST(SVGWriter, ShaderEffectsAreEmbeddedAsPNGImagesClippedToTheShape) {
    struct Case {
        const char* name;
        Size size;
        int pixelWidth, pixelHeight;
    };
    const Case cases[] = {
        {"a wide frame is held to 2048 pixels", {3000, 1000}, 2048, 683},
        {"a small frame gets two pixels per unit", {100, 50}, 200, 100},
    };
    for (const Case& c : cases) {
        Scene scene;
        const NodeID frame = scene.add(NodeKind::frame, {{0, 0}, c.size}, [](Node& n) {
            n.fills = std::vector<Paint>{solidPaint(red)};
            n.effects = std::vector<Effect>{Effect::makeShader(ShaderKind::meshGradient)};
        });
        const std::string svg = svgOf(scene, frame);
        const std::string image = lineWith(svg, "<image clip-path");
        ASSERT_FALSE(image.empty()) << c.name;
        EXPECT_EQ(attribute(image, "width"), SVGWriter::num(c.size.width)) << c.name;
        EXPECT_EQ(attribute(image, "height"), SVGWriter::num(c.size.height)) << c.name;
        EXPECT_EQ(attribute(image, "preserveAspectRatio"), "none") << c.name;
        const std::string href = attribute(image, "href");
        const std::string prefix = "data:image/png;base64,";
        ASSERT_EQ(href.substr(0, prefix.size()), prefix) << c.name;
        const auto png = base64Decode(href.substr(prefix.size()));
        ASSERT_TRUE(png) << c.name;
        const BitmapPtr decoded = exporttest::decode(*png);
        ASSERT_TRUE(decoded) << c.name;
        EXPECT_EQ(decoded->width(), c.pixelWidth) << c.name;
        EXPECT_EQ(decoded->height(), c.pixelHeight) << c.name;
        // Above the fills, clipped to the fill path.
        EXPECT_LT(svg.find("fill=\"#FF0000\""), svg.find("<image clip-path"));
        EXPECT_NE(svg.find("<clipPath id=\"shader1\"><path d=\"M0 0L"), std::string::npos) << c.name;
    }
}

TEST(SVGWriter, HiddenOrShapelessShaderEffectsAreLeftOut) {
    struct Case {
        const char* name;
        Size size;
        bool visible;
    };
    const Case cases[] = {
        {"a hidden effect", {10, 10}, false},
        {"no width", {0, 10}, true},
        {"no height", {10, 0}, true},
    };
    for (const Case& c : cases) {
        Scene scene;
        const NodeID rect = scene.add(NodeKind::rectangle, {{0, 0}, c.size}, [&](Node& n) {
            Effect e = Effect::makeShader(ShaderKind::noise);
            e.visible = c.visible;
            n.effects = std::vector<Effect>{e};
        });
        EXPECT_EQ(svgOf(scene, rect).find("<image"), std::string::npos) << c.name;
    }
}

TEST(SVGWriter, EvenOddShapesCarryTheirFillRule) {
    Scene scene;
    VectorNetwork network;
    network.vertices = {VectorVertex({0, 0}), VectorVertex({10, 0}), VectorVertex({5, 10})};
    network.segments = {VectorSegment(0, 1), VectorSegment(1, 2), VectorSegment(2, 0)};
    network.regions = {VectorRegion({{0, 1, 2}}, WindingRule::evenOdd)};
    const NodeID vector = scene.add(NodeKind::vector, {{0, 0}, {10, 10}}, [&](Node& n) {
        n.vector = network;
        n.fills = std::vector<Paint>{solidPaint(red)};
        n.strokes = std::vector<Paint>{solidPaint(blue)};
        n.stroke.weight = 2;
        n.stroke.align = StrokeAlign::center;
        n.effects = std::vector<Effect>{Effect::makeShader(ShaderKind::noise)};
    });
    const std::string svg = svgOf(scene, vector);
    EXPECT_EQ(attribute(lineWith(svg, "#FF0000"), "fill-rule"), "evenodd") << svg;
    EXPECT_EQ(attribute(lineWith(svg, "<clipPath id=\"shader"), "clip-rule"), "evenodd") << svg;
    EXPECT_EQ(attribute(lineWith(svg, "#0000FF"), "fill-rule"), "") << "stroke areas carry no rule";
}

TEST(SVGWriter, StrokesAreFilledOutlinesWrittenAboveTheChildren) {
    Scene scene;
    const NodeID frame = scene.add(NodeKind::frame, {{0, 0}, {40, 40}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint({1, 1, 1, 1})};
        n.strokes = std::vector<Paint>{solidPaint(blue, 0.5)};
        n.stroke.weight = 4;
        n.stroke.align = StrokeAlign::center;
    });
    scene.add(frame, NodeKind::rectangle, {{10, 10}, {10, 10}}, filled({solidPaint(red)}));
    const std::string svg = svgOf(scene, frame);
    const std::size_t fill = svg.find("#FFFFFF"), child = svg.find("#FF0000"), stroke = svg.find("#0000FF");
    ASSERT_NE(stroke, std::string::npos) << svg;
    EXPECT_LT(fill, child);
    EXPECT_LT(child, stroke);
    const std::string strokeLine = lineWith(svg, "#0000FF");
    EXPECT_EQ(attribute(strokeLine, "fill-opacity"), "0.5");
    // A centred 4-wide stroke of the 40 × 40 box reaches from -2 to 42.
    EXPECT_NE(attribute(strokeLine, "d").find("-2"), std::string::npos) << strokeLine;
    EXPECT_NE(svg.find("viewBox=\"0 0 44 44\""), std::string::npos);
}

TEST(SVGWriter, SomeKindsWriteOnlyPartOfWhatTheyHold) {
    struct Case {
        const char* name;
        NodeKind kind;
        bool fillWritten, strokeWritten, childWritten;
    };
    const Case cases[] = {
        {"a group writes children only", NodeKind::group, false, false, true},
        {"a line writes its stroke only", NodeKind::line, false, true, false},
        {"a boolean operation writes its combined shape, not its children", NodeKind::booleanOperation, true,
         true, false},
        {"a rectangle writes fill and stroke", NodeKind::rectangle, true, true, false},
    };
    for (const Case& c : cases) {
        Scene scene;
        const NodeID layer = scene.add(NodeKind::group, {{0, 0}, {1, 1}});
        scene.doc.mutate(layer, [&](Node& n) {
            n.kind = c.kind;
            n.size = {30, 30};
            n.fills = std::vector<Paint>{solidPaint(red)};
            n.strokes = std::vector<Paint>{solidPaint(blue)};
            n.stroke.weight = 2;
            n.stroke.align = StrokeAlign::center;
        });
        if (c.kind == NodeKind::group || c.kind == NodeKind::booleanOperation)
            scene.add(layer, NodeKind::rectangle, {{0, 0}, {30, 30}}, filled({solidPaint({0, 1, 0, 1})}));
        const std::string svg = svgOf(scene, layer);
        EXPECT_EQ(svg.find("#FF0000") != std::string::npos, c.fillWritten) << c.name << "\n" << svg;
        EXPECT_EQ(svg.find("#0000FF") != std::string::npos, c.strokeWritten) << c.name << "\n" << svg;
        EXPECT_EQ(svg.find("#00FF00") != std::string::npos, c.childWritten) << c.name << "\n" << svg;
    }
}

TEST(SVGWriter, TextIsWrittenAsGlyphOutlinesInTheLayersFills) {
    Scene scene;
    const NodeID text = scene.add(NodeKind::text, {{0, 0}, {80, 20}}, [](Node& n) {
        TextStyle style;
        style.fontSize = 14;
        style.fills = std::vector<Paint>{solidPaint({0, 1, 0, 1})};
        n.text = TextData(u"Hi there", style);
        n.fills = std::vector<Paint>{solidPaint(red)};
        n.strokes = std::vector<Paint>{solidPaint(blue)};
        n.stroke.weight = 1;
    });
    const std::string svg = svgOf(scene, text);
    const std::string path = lineWith(svg, "<path ");
    EXPECT_EQ(attribute(path, "fill"), "#FF0000") << svg;
    // One subpath per glyph contour at least: H, i (two), t, h, e, r, e.
    EXPECT_GE(occurrences(attribute(path, "d"), "M"), 9u) << path;
    EXPECT_EQ(svg.find("#00FF00"), std::string::npos) << "style fills are not written";
    // The stroke follows the glyphs, as the other formats draw it.
    const std::string stroke = lineWith(svg, "stroke=\"#0000FF\"");
    EXPECT_EQ(attribute(stroke, "fill"), "none") << svg;
    EXPECT_EQ(attribute(stroke, "d"), attribute(path, "d"));
    EXPECT_EQ(svg.find("<text"), std::string::npos);
}

TEST(SVGWriter, GroupOpacityBelowOneIsWritten) {
    struct Case {
        double opacity;
        const char* expected;
    };
    const Case cases[] = {{0.5, "0.5"}, {1, ""}, {0.12345, "0.123"}, {0, "0"}};
    for (const Case& c : cases) {
        Scene scene;
        const NodeID rect = scene.add(NodeKind::rectangle, {{7, 9}, {10, 10}}, [&](Node& n) {
            n.opacity = c.opacity;
            n.fills = std::vector<Paint>{solidPaint(red)};
        });
        EXPECT_EQ(attribute(lineWith(svgOf(scene, rect), "matrix(1 0 0 1 7 9)\""), "opacity"), c.expected)
            << c.opacity;
    }
}

TEST(SVGWriter, ADamagedTreeThatLeadsBackToAnAncestorEnds) {
    Scene scene;
    const NodeID outer = scene.add(NodeKind::frame, {{0, 0}, {50, 50}});
    const NodeID inner = scene.add(outer, NodeKind::frame, {{0, 0}, {20, 20}}, filled({solidPaint(red)}));
    // The inner frame lists the outer one as its child: a loop no write path makes, but files may hold.
    Node looped = *scene.doc.find(inner);
    looped.children = std::vector<NodeID>{outer};
    scene.doc.put(looped);
    const std::string svg = svgOf(scene, outer);
    EXPECT_EQ(occurrences(svg, "#FF0000"), 1u) << svg;
    EXPECT_EQ(occurrences(svg, "<g "), occurrences(svg, "</g>"));
}

// Readers that know only XLink (Inkscape among them) find every reference too.
TEST(SVGWriter, ReferencesAreWrittenAsHrefAndXlinkHref) {
    Scene scene;
    std::shared_ptr<Bitmap> pixels = Bitmap::create(4, 2);
    const std::string hash = scene.doc.addImage(*ImageCodec::encodePNG(*pixels))->hash();
    const NodeID rect = scene.add(NodeKind::rectangle, {{0, 0}, {30, 20}}, [&](Node& n) {
        n.fills = std::vector<Paint>{Paint::image(hash, ImageScaleMode::fill)};
        n.effects = std::vector<Effect>{Effect::makeShader(ShaderKind::waves)};
    });
    const std::string svg = svgOf(scene, rect);
    EXPECT_NE(lineWith(svg, "<svg ").find(" xmlns:xlink=\"http://www.w3.org/1999/xlink\""), std::string::npos)
        << svg;
    for (const char* element : {"<image id=\"source1\"", "<use ", "<image clip-path"}) {
        const std::string line = lineWith(svg, element);
        ASSERT_FALSE(line.empty()) << element << "\n" << svg;
        EXPECT_FALSE(attribute(line, "href").empty()) << line;
        EXPECT_EQ(attribute(line, "xlink:href"), attribute(line, "href")) << line;
    }
}

TEST(SVGWriter, AnImageUsedByManyPaintsIsEmbeddedOnce) {
    Scene scene;
    std::shared_ptr<Bitmap> pixels = Bitmap::create(40, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            pixels->row32(y)[x] = packARGB(255, std::uint32_t(x * 6), std::uint32_t(y * 12), 90);
    const std::vector<std::uint8_t> png = *ImageCodec::encodePNG(*pixels);
    const std::string hash = scene.doc.addImage(png)->hash();
    const NodeID frame = scene.add(NodeKind::frame, {{0, 0}, {300, 100}});
    for (int i = 0; i < 6; ++i)
        scene.add(frame, NodeKind::rectangle, {{i * 50.0, 0}, {40, 20.0 + i * 10}}, [&](Node& n) {
            n.fills =
                std::vector<Paint>{Paint::image(hash, i % 2 ? ImageScaleMode::fit : ImageScaleMode::fill)};
        });
    const std::string svg = svgOf(scene, frame);
    EXPECT_EQ(occurrences(svg, "<image "), 1u) << svg;
    EXPECT_EQ(occurrences(svg, base64Encode(png)), 2u) << "once as href, once as xlink:href";
    EXPECT_EQ(occurrences(svg, "<pattern "), 6u);
    EXPECT_EQ(occurrences(svg, "href=\"#source1\""), 12u);
    // Each pattern places the 40 × 20 picture as xMidYMid would: the second box (40 × 30, fit) shows
    // it at scale 1, centred 5 units down; the first (40 × 20, fill) at scale 1 at its corner.
    EXPECT_NE(svg.find("<pattern id=\"image1\" patternUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"40\" "
                       "height=\"20\"><use href=\"#source1\" xlink:href=\"#source1\" "
                       "transform=\"matrix(1 0 0 1 0 0)\"/></pattern>"),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("transform=\"matrix(1 0 0 1 0 5)\""), std::string::npos) << svg;
    // A 40 × 60 box filled: scale 3, the 120-wide picture centred, 40 units cut off each side.
    EXPECT_NE(svg.find("transform=\"matrix(3 0 0 3 -40 0)\""), std::string::npos) << svg;
}

TEST(SVGWriter, ColourGlyphsAreWrittenAsSharedPictures) {
    Scene scene;
    const NodeID text = scene.add(NodeKind::text, {{0, 0}, {200, 40}}, [](Node& n) {
        TextStyle style;
        style.fontSize = 20;
        n.text = TextData(u"A\U0001F600b\U0001F600", style);
        n.fills = std::vector<Paint>{solidPaint(red)};
    });
    const std::string svg = svgOf(scene, text);
    // The letters stay outlines; the two smiles share one picture.
    EXPECT_NE(lineWith(svg, "<path ").find("fill=\"#FF0000\""), std::string::npos) << svg;
    EXPECT_EQ(occurrences(svg, "<image id=\"glyph"), 1u) << svg;
    EXPECT_EQ(occurrences(svg, "<use href=\"#glyph1\""), 2u) << svg;
    const std::string image = lineWith(svg, "<image id=\"glyph1\"");
    const std::string prefix = "data:image/png;base64,";
    const std::string href = attribute(image, "href");
    ASSERT_EQ(href.substr(0, prefix.size()), prefix) << image;
    const auto data = base64Decode(href.substr(prefix.size()));
    ASSERT_TRUE(data);
    const BitmapPtr picture = exporttest::decode(*data);
    ASSERT_TRUE(picture);
    // About a 20-unit glyph at four pixels per unit, in colour.
    EXPECT_GT(picture->width(), 50);
    bool coloured = false;
    for (int y = 0; y < picture->height(); ++y)
        for (int x = 0; x < picture->width(); ++x) {
            const exporttest::Channels c = exporttest::channels(*picture, x, y);
            coloured = coloured || (c.a > 200 && c.r > 150 && c.b < 100);
        }
    EXPECT_TRUE(coloured) << "a yellow face";
}

TEST(SVGWriter, CurvedStrokesKeepTheirCurvesAndAreCutByTheirAlignment) {
    struct Case {
        const char* name;
        StrokeAlign align;
        const char* cut;
    };
    const Case cases[] = {
        {"centred", StrokeAlign::center, ""},
        {"inside", StrokeAlign::inside, "<g clip-path=\"url(#strokeClip1)\">"},
        {"outside", StrokeAlign::outside, "<g mask=\"url(#strokeMask1)\">"},
    };
    for (const Case& c : cases) {
        Scene scene;
        const NodeID ellipse = scene.add(NodeKind::ellipse, {{0, 0}, {100, 60}}, [&](Node& n) {
            n.strokes = std::vector<Paint>{solidPaint(blue)};
            n.stroke.weight = 4;
            n.stroke.align = c.align;
        });
        const std::string svg = svgOf(scene, ellipse);
        const std::string d = attribute(lineWith(svg, "fill=\"#0000FF\""), "d");
        EXPECT_NE(d.find('C'), std::string::npos) << c.name << "\n" << svg;
        // A score of band pieces of two cubics and two cuts each, not hundreds of chords.
        EXPECT_LT(occurrences(d, "L") + occurrences(d, "C"), 100u) << c.name << "\n" << d;
        if (*c.cut) {
            const std::size_t cut = svg.find(c.cut);
            ASSERT_NE(cut, std::string::npos) << c.name << "\n" << svg;
            EXPECT_LT(cut, svg.find("fill=\"#0000FF\"")) << c.name;
        } else {
            EXPECT_EQ(svg.find("strokeClip"), std::string::npos) << c.name;
            EXPECT_EQ(svg.find("strokeMask"), std::string::npos) << c.name;
        }
    }
}

} // namespace svgwritertest
} // namespace pelto
