// Exported files checked by the outside tools that read them: every file must be accepted, and the
// vector forms must rasterise to the picture the raster export shows. A test whose checker is not
// installed skips with a message naming it; the test set-up installs them all.

#include "render/export/Exporter.h"
#include "render/image/ImageCodec.h"

#include "ExportTestSupport.h"
#include "render/scene/SceneFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace pelto {
namespace exportvaliditytest {

using namespace scenetest;
using namespace exporttest;
using namespace std::string_literals;

// A 120 × 90 frame holding what both raster and vector exports express: solid and gradient
// fills, a stroke, rounded corners, a rotated layer, a translucent group and text. With `effects`, also
// a drop shadow and a layer blur, which only the raster and PDF exports draw.
struct Fixture {
    Scene scene;
    NodeID frame;
};

// The value of a "Key:   value" line of pdfinfo's report, or "".
std::function<void(Node&)> filled(const RGBA& color) {
    return [color](Node& n) { n.fills = std::vector<Paint>{solidPaint(color)}; };
}

std::string infoField(const std::string& report, const std::string& key) {
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + ":", 0) != 0)
            continue;
        const std::size_t start = line.find_first_not_of(' ', key.size() + 1);
        return start == std::string::npos ? "" : line.substr(start);
    }
    return "";
}

Fixture makeFixture(bool effects) {
    Fixture f;
    Scene& s = f.scene;
    // Away from the page's origin, and overflowing to the left and the top, so the export area's
    // corner is neither the page's origin nor the frame's.
    f.frame = s.add(NodeKind::frame, {{37, 23}, {120, 90}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint({0.97, 0.95, 0.9, 1})};
    });
    s.add(f.frame, NodeKind::rectangle, {{-6, 30}, {12, 8}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint({0.2, 0.2, 0.8, 1})};
    });
    s.add(f.frame, NodeKind::ellipse, {{100, -4}, {8, 8}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint({0.8, 0.2, 0.2, 1})};
    });
    s.add(f.frame, NodeKind::rectangle, {{8, 8}, {30, 20}}, [&](Node& n) {
        n.fills = std::vector<Paint>{solidPaint(red)};
        n.corners = CornerRadii::all(5);
        if (effects)
            n.effects = std::vector<Effect>{Effect::dropShadow({0, 0, 0, 0.5}, {3, 4}, 4, 0)};
    });
    s.add(f.frame, NodeKind::ellipse, {{48, 6}, {30, 30}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint(blue)};
        n.strokes = std::vector<Paint>{solidPaint(RGBA::black())};
        n.stroke.weight = 3;
        n.stroke.align = StrokeAlign::center;
    });
    s.add(f.frame, NodeKind::rectangle, {{8, 38}, {50, 16}}, [](Node& n) {
        Paint ramp =
            Paint::gradient(PaintKind::linearGradient, {GradientStop(0, red), GradientStop(1, blue)});
        ramp.gradientHandles = {{0, 0.5}, {1, 0.5}};
        n.fills = std::vector<Paint>{ramp};
    });
    s.add(f.frame, NodeKind::ellipse, {{70, 42}, {40, 40}}, [](Node& n) {
        Paint ramp = Paint::gradient(PaintKind::radialGradient,
                                     {GradientStop(0, {1, 1, 0, 1}), GradientStop(1, {0, 0.5, 0, 1})});
        n.fills = std::vector<Paint>{ramp};
    });
    s.add(f.frame, NodeKind::rectangle, {{0, 0}, {24, 10}}, [](Node& n) {
        n.transform = AffineTransform::translation(88, 10).rotated(0.4);
        n.fills = std::vector<Paint>{solidPaint({0, 0.6, 0.3, 1})};
    });
    const NodeID group =
        s.add(f.frame, NodeKind::group, {{60, 58}, {20, 20}}, [](Node& n) { n.opacity = 0.5; });
    s.add(group, NodeKind::rectangle, {{0, 0}, {20, 20}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint({1, 0.5, 0, 1})};
    });
    s.add(f.frame, NodeKind::text, {{8, 60}, {50, 24}}, [](Node& n) {
        TextStyle style;
        style.fontSize = 16;
        n.text = TextData(u"Pelto", style);
        n.fills = std::vector<Paint>{solidPaint({0.1, 0.1, 0.2, 1})};
    });
    // A 32 × 16 picture of four coloured blocks, filling a box of its own shape, and a procedural
    // shader, both of which the SVG carries as embedded PNG images.
    std::shared_ptr<Bitmap> blocks = Bitmap::create(32, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            blocks->row32(y)[x] = x < 16 ? (y < 8 ? packARGB(255, 255, 0, 0) : packARGB(255, 0, 0, 255))
                                         : (y < 8 ? packARGB(255, 0, 160, 0) : packARGB(255, 255, 255, 0));
    const std::string hash = s.doc.addImage(*ImageCodec::encodePNG(*blocks))->hash();
    s.add(f.frame, NodeKind::rectangle, {{84, 30}, {32, 16}},
          [&](Node& n) { n.fills = std::vector<Paint>{Paint::image(hash, ImageScaleMode::fill)}; });
    s.add(f.frame, NodeKind::rectangle, {{60, 40}, {10, 16}},
          [](Node& n) { n.effects = std::vector<Effect>{Effect::makeShader(ShaderKind::meshGradient)}; });
    if (effects)
        s.add(f.frame, NodeKind::ellipse, {{30, 30}, {12, 12}}, [](Node& n) {
            n.fills = std::vector<Paint>{solidPaint({0.5, 0, 0.5, 1})};
            n.effects = std::vector<Effect>{Effect::layerBlur(2)};
        });
    return f;
}

TEST(ExportValidity, PNGFilesPassPngcheck) {
    const std::optional<std::string> pngcheck = findTool("pngcheck");
    if (!pngcheck)
        GTEST_SKIP() << missingTool("pngcheck");
    for (const bool effects : {false, true}) {
        const Fixture f = makeFixture(effects);
        for (const std::optional<RGBA>& ground :
             {std::optional<RGBA>(), std::optional<RGBA>(RGBA::white())}) {
            const auto png = Exporter::bitmap(f.scene.doc, f.frame, 2, ExportFormat::png, ground);
            ASSERT_TRUE(png);
            ScratchFolder scratch;
            const auto result = runTool(*pngcheck, {scratch.write("export.png", *png).string()});
            ASSERT_TRUE(result);
            EXPECT_EQ(result->exitCode, 0) << result->output;
        }
    }
}

TEST(ExportValidity, WebPFilesPassWebpinfo) {
    const std::optional<std::string> webpinfo = findTool("webpinfo");
    if (!webpinfo)
        GTEST_SKIP() << missingTool("webpinfo");
    const Fixture f = makeFixture(true);
    for (const double scale : {0.5, 1.0, 3.0}) {
        const auto webp = Exporter::bitmap(f.scene.doc, f.frame, scale, ExportFormat::webp);
        ASSERT_TRUE(webp) << scale;
        ScratchFolder scratch;
        const auto result = runTool(*webpinfo, {scratch.write("export.webp", *webp).string()});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->exitCode, 0) << result->output;
        EXPECT_NE(result->output.find("No error detected"), std::string::npos) << result->output;
    }
}

TEST(ExportValidity, PDFFilesPassQpdfAndHaveTheAreaAsTheirPage) {
    const std::optional<std::string> qpdf = findTool("qpdf");
    if (!qpdf)
        GTEST_SKIP() << missingTool("qpdf");
    const std::optional<std::string> pdfinfo = findTool("pdfinfo");
    if (!pdfinfo)
        GTEST_SKIP() << missingTool("pdfinfo");
    struct Case {
        const char* name;
        std::function<Fixture()> make;
        const char* pageSize;
    };
    const Case cases[] = {
        {"a 300 × 200 frame that clips",
         [] {
             Fixture f;
             f.frame = f.scene.add(NodeKind::frame, {{40, 50}, {300, 200}}, [](Node& n) {
                 n.clipsContent = true;
                 n.fills = std::vector<Paint>{solidPaint(red)};
             });
             f.scene.add(f.frame, NodeKind::rectangle, {{250, 150}, {100, 100}}, filled(blue));
             return f;
         },
         "300 x 200 pts"},
        {"the fixture with effects, overflowing by 6 and 4", [] { return makeFixture(true); },
         "126 x 94 pts"},
    };
    for (const Case& c : cases) {
        const Fixture f = c.make();
        const auto pdf = Exporter::pdf(f.scene.doc, f.frame);
        ASSERT_TRUE(pdf) << c.name;
        ScratchFolder scratch;
        const std::string file = scratch.write("export.pdf", *pdf).string();
        const auto check = runTool(*qpdf, {"--check", file});
        ASSERT_TRUE(check);
        EXPECT_EQ(check->exitCode, 0) << c.name << "\n" << check->output;
        const auto info = runTool(*pdfinfo, {file});
        ASSERT_TRUE(info);
        EXPECT_EQ(info->exitCode, 0) << info->output;
        EXPECT_EQ(infoField(info->output, "Page size"), c.pageSize) << c.name;
        EXPECT_EQ(infoField(info->output, "Pages"), "1") << c.name;
    }
}

TEST(ExportValidity, APDFRasterisesToThePictureOfThePNG) {
    const std::optional<std::string> pdftoppm = findTool("pdftoppm");
    if (!pdftoppm)
        GTEST_SKIP() << missingTool("pdftoppm");
    for (const bool effects : {false, true}) {
        const Fixture f = makeFixture(effects);
        const auto pdf = Exporter::pdf(f.scene.doc, f.frame);
        ASSERT_TRUE(pdf);
        ScratchFolder scratch;
        const std::string file = scratch.write("export.pdf", *pdf).string();
        // 144 dots per inch: two pixels per point, like the raster export at scale 2.
        const auto run = runTool(
            *pdftoppm, {"-r", "144", "-png", "-singlefile", file, (scratch.path() / "page").string()});
        ASSERT_TRUE(run);
        ASSERT_EQ(run->exitCode, 0) << run->output;
        const auto pagePNG = scratch.read("page.png");
        ASSERT_TRUE(pagePNG);
        const BitmapPtr page = decode(*pagePNG);
        // The PDF has no page background; pdftoppm puts the page on white.
        const BitmapPtr raster = Exporter::image(f.scene.doc, f.frame, 2, RGBA::white());
        ASSERT_TRUE(page && raster);
        const std::optional<Difference> d = compare(*page, *raster);
        ASSERT_TRUE(d) << page->width() << " × " << page->height();
        // Two rasterisers cover edge pixels (of strokes and glyphs above all) differently, by up to
        // about half a pixel; everything else agrees to a rounding step. A shifted, flipped, missing or
        // miscoloured layer moves the mean well past this and some pixel by nearly the full range.
        EXPECT_LT(d->mean, 1.5) << (effects ? "with effects" : "plain");
        EXPECT_LT(d->worst, 160) << (effects ? "with effects" : "plain");
    }
}

TEST(ExportValidity, APDFOfSeveralLayersHasOnePageEachInTheirOrderAndPagesDrawnAsAlone) {
    const std::optional<std::string> qpdf = findTool("qpdf");
    if (!qpdf)
        GTEST_SKIP() << missingTool("qpdf");
    const std::optional<std::string> pdfinfo = findTool("pdfinfo");
    if (!pdfinfo)
        GTEST_SKIP() << missingTool("pdfinfo");
    const std::optional<std::string> pdftoppm = findTool("pdftoppm");
    if (!pdftoppm)
        GTEST_SKIP() << missingTool("pdftoppm");
    Fixture f = makeFixture(true);
    const NodeID wide = f.scene.add(NodeKind::frame, {{400, 0}, {300, 200}}, [](Node& n) {
        n.clipsContent = true;
        n.fills = std::vector<Paint>{solidPaint(red)};
    });
    const NodeID empty = f.scene.add(NodeKind::frame, {{0, 400}, {100, 0}}, filled(blue));
    const NodeID tall = f.scene.add(NodeKind::frame, {{0, 600}, {50, 80}}, [](Node& n) {
        n.clipsContent = true;
        n.fills = std::vector<Paint>{solidPaint(blue)};
    });
    // A layer without an area to draw in the middle is left out; the others keep their order.
    const NodeID order[] = {tall, empty, f.frame, NodeID{987654}, wide};
    const auto pdf = Exporter::pdfPages(f.scene.doc, order);
    ASSERT_TRUE(pdf);
    ScratchFolder scratch;
    const std::string file = scratch.write("frames.pdf", *pdf).string();
    const auto check = runTool(*qpdf, {"--check", file});
    ASSERT_TRUE(check);
    EXPECT_EQ(check->exitCode, 0) << check->output;
    const auto info = runTool(*pdfinfo, {"-f", "1", "-l", "9", file});
    ASSERT_TRUE(info);
    ASSERT_EQ(info->exitCode, 0) << info->output;
    EXPECT_EQ(infoField(info->output, "Pages"), "3");
    EXPECT_EQ(infoField(info->output, "Page    1 size"), "50 x 80 pts");
    EXPECT_EQ(infoField(info->output, "Page    2 size"), "126 x 94 pts");
    EXPECT_EQ(infoField(info->output, "Page    3 size"), "300 x 200 pts");

    // The middle page, with its shadow and text, rasterises like the layer's own one-page PDF.
    const auto alone = Exporter::pdf(f.scene.doc, f.frame);
    ASSERT_TRUE(alone);
    const std::string aloneFile = scratch.write("alone.pdf", *alone).string();
    const auto rasterise = [&](const std::string& input, const char* page, const std::string& out) {
        const auto run = runTool(*pdftoppm, {"-r", "144", "-png", "-singlefile", "-f", page, "-l", page,
                                             input, (scratch.path() / out).string()});
        return run && run->exitCode == 0 ? scratch.read(out + ".png") : std::nullopt;
    };
    const auto joinedPNG = rasterise(file, "2", "joined");
    const auto alonePNG = rasterise(aloneFile, "1", "alone");
    ASSERT_TRUE(joinedPNG && alonePNG);
    const BitmapPtr joined = decode(*joinedPNG);
    const BitmapPtr single = decode(*alonePNG);
    ASSERT_TRUE(joined && single);
    const std::optional<Difference> d = compare(*joined, *single);
    ASSERT_TRUE(d) << joined->width() << " × " << joined->height();
    EXPECT_LT(d->mean, 0.5);
    EXPECT_LT(d->worst, 64);
}

TEST(ExportValidity, SVGFilesAreWellFormedXML) {
    const std::optional<std::string> xmllint = findTool("xmllint");
    if (!xmllint)
        GTEST_SKIP() << missingTool("xmllint");
    struct Case {
        const char* name;
        std::function<NodeID(Scene&)> make;
    };
    const Case cases[] = {
        {"the fixture",
         [](Scene& s) {
             Fixture f = makeFixture(true);
             s = std::move(f.scene);
             return f.frame;
         }},
        {"names with characters XML does not allow",
         [](Scene& s) {
             const NodeID frame = s.add(NodeKind::frame, {{0, 0}, {50, 50}},
                                        [](Node& n) { n.name = "Nul\0 bell\x07 & <tag> \"quoted\""s; });
             const char* names[] = {"\x01\x02\x03",     "tab\tline\nreturn\r",  "\xef\xbf\xbe\xef\xbf\xbf",
                                    "\xed\xa0\x80lone", "\xff\xfe broken \xc3", "]]> --> <!--"};
             for (const char* name : names)
                 s.add(frame, NodeKind::rectangle, {{0, 0}, {10, 10}}, [&](Node& n) {
                     n.name = name;
                     n.fills = std::vector<Paint>{solidPaint(red)};
                 });
             return frame;
         }},
        {"image and shader fills",
         [](Scene& s) {
             const std::string hash = s.doc.addImage({0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10})->hash();
             return s.add(NodeKind::rectangle, {{0, 0}, {40, 30}}, [&](Node& n) {
                 n.fills = std::vector<Paint>{Paint::image(hash, ImageScaleMode::fit)};
                 n.effects = std::vector<Effect>{Effect::makeShader(ShaderKind::waves)};
             });
         }},
    };
    for (const Case& c : cases) {
        Scene scene;
        const NodeID id = c.make(scene);
        const auto svg = Exporter::svg(scene.doc, id, {.outlineText = true, .includeIDs = true});
        ASSERT_TRUE(svg) << c.name;
        ScratchFolder scratch;
        const auto result = runTool(*xmllint, {"--noout", scratch.write("export.svg", *svg).string()});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->exitCode, 0) << c.name << "\n" << result->output;
        EXPECT_EQ(result->output, "") << c.name;
    }
}

TEST(ExportValidity, AnSVGRasterisesCloseToThePNG) {
    const std::optional<std::string> rsvg = findTool("rsvg-convert");
    if (!rsvg)
        GTEST_SKIP() << missingTool("rsvg-convert");
    const Fixture f = makeFixture(false);
    const auto svg = Exporter::svg(f.scene.doc, f.frame);
    ASSERT_TRUE(svg);
    ScratchFolder scratch;
    const std::string file = scratch.write("export.svg", *svg).string();
    const std::string out = (scratch.path() / "export.png").string();
    const auto run = runTool(*rsvg, {"--zoom", "2", "--format", "png", "--output", out, file});
    ASSERT_TRUE(run);
    ASSERT_EQ(run->exitCode, 0) << run->output;
    const auto png = scratch.read("export.png");
    ASSERT_TRUE(png);
    const BitmapPtr drawn = decode(*png);
    const BitmapPtr raster = Exporter::image(f.scene.doc, f.frame, 2);
    ASSERT_TRUE(drawn && raster);
    const std::optional<Difference> d = compare(*drawn, *raster);
    ASSERT_TRUE(d) << drawn->width() << " × " << drawn->height();
    // Text is drawn from glyph outlines here and from the font there, gradients are interpolated by
    // another library: close, not equal.
    EXPECT_LT(d->mean, 1.0);
    EXPECT_LE(d->worst, 128);
}

// The SVG of `node` drawn by a checker into a PNG at two pixels per unit, over white; null when it
// failed (the failure is recorded).
BitmapPtr drawnSVG(const std::string& tool, const std::string& svg) {
    ScratchFolder scratch;
    const std::string file = scratch.write("export.svg", svg).string();
    const std::string out = (scratch.path() / "export.png").string();
    const std::vector<std::string> args =
        tool.ends_with("inkscape")
            ? std::vector<std::string>{"--export-type=png", "--export-area-page", "--export-dpi=192",
                                       "--export-filename=" + out, file}
            : std::vector<std::string>{"--zoom", "2", "--format", "png", "--output", out, file};
    const auto run = runTool(tool, args);
    EXPECT_TRUE(run && run->exitCode == 0) << (run ? run->output : tool + " did not run");
    const auto png = scratch.read("export.png");
    if (!png)
        return nullptr;
    const BitmapPtr drawn = decode(*png);
    return drawn ? overWhite(*drawn) : nullptr;
}

TEST(ExportValidity, InkscapeShowsTheImagesOfAnSVG) {
    const std::optional<std::string> inkscape = findTool("inkscape");
    if (!inkscape)
        GTEST_SKIP() << missingTool("inkscape");
    const Fixture f = makeFixture(false);
    const auto svg = Exporter::svg(f.scene.doc, f.frame);
    ASSERT_TRUE(svg);
    const BitmapPtr drawn = drawnSVG(*inkscape, *svg);
    const BitmapPtr raster = Exporter::image(f.scene.doc, f.frame, 2, RGBA::white());
    ASSERT_TRUE(drawn && raster);
    // The four blocks of the image fill (84, 30, 32 × 16 in the frame; the export area starts at -6, -4).
    const struct {
        int x, y;
        Channels colour;
    } blocks[] = {{(84 + 6 + 8) * 2, (30 + 4 + 4) * 2, {255, 0, 0, 255}},
                  {(84 + 6 + 8) * 2, (30 + 4 + 12) * 2, {0, 0, 255, 255}},
                  {(84 + 6 + 24) * 2, (30 + 4 + 4) * 2, {0, 160, 0, 255}},
                  {(84 + 6 + 24) * 2, (30 + 4 + 12) * 2, {255, 255, 0, 255}}};
    const auto distance = [](const Channels& p, const Channels& q) {
        return std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
    };
    for (const auto& b : blocks) {
        EXPECT_LE(distance(channels(*raster, b.x, b.y), b.colour), 12) << b.x << ", " << b.y;
        EXPECT_LE(distance(channels(*drawn, b.x, b.y), b.colour), 12)
            << b.x << ", " << b.y << ": " << channels(*drawn, b.x, b.y);
    }
}

TEST(ExportValidity, ColourEmojiShowInTheSVG) {
    const std::optional<std::string> rsvg = findTool("rsvg-convert");
    if (!rsvg)
        GTEST_SKIP() << missingTool("rsvg-convert");
    Scene scene;
    const NodeID frame = scene.add(NodeKind::frame, {{0, 0}, {120, 40}}, [](Node& n) {
        n.clipsContent = true;
        n.fills = std::vector<Paint>{solidPaint(RGBA::white())};
    });
    scene.add(frame, NodeKind::text, {{4, 4}, {112, 32}}, [](Node& n) {
        TextStyle style;
        style.fontSize = 24;
        n.text = TextData(u"\U0001F600\U0001F680\U0001F355", style);
        n.fills = std::vector<Paint>{solidPaint({0.1, 0.1, 0.2, 1})};
    });
    const auto svg = Exporter::svg(scene.doc, frame);
    ASSERT_TRUE(svg);
    const BitmapPtr drawn = drawnSVG(*rsvg, *svg);
    const BitmapPtr raster = Exporter::image(scene.doc, frame, 2, RGBA::white());
    ASSERT_TRUE(drawn && raster);
    const std::optional<Difference> d = compare(*drawn, *raster);
    ASSERT_TRUE(d);
    // Blank gaps where the emoji are would leave a mean of tens of steps; the pictures are resampled
    // once more than the raster's glyphs, so they are close, not equal.
    EXPECT_LT(d->mean, 4.0);
}

TEST(ExportValidity, AStrokedTextKeepsItsStrokeInTheSVG) {
    const std::optional<std::string> rsvg = findTool("rsvg-convert");
    if (!rsvg)
        GTEST_SKIP() << missingTool("rsvg-convert");
    // White text with a black stroke on a white frame: without its stroke it would not show at all.
    Scene scene;
    const NodeID frame = scene.add(NodeKind::frame, {{0, 0}, {160, 60}}, [](Node& n) {
        n.clipsContent = true;
        n.fills = std::vector<Paint>{solidPaint(RGBA::white())};
    });
    scene.add(frame, NodeKind::text, {{8, 8}, {144, 44}}, [](Node& n) {
        TextStyle style;
        style.fontSize = 36;
        n.text = TextData(u"HELLO", style);
        n.fills = std::vector<Paint>{solidPaint(RGBA::white())};
        n.strokes = std::vector<Paint>{solidPaint({0, 0, 0, 1})};
        n.stroke.weight = 2;
    });
    const auto svg = Exporter::svg(scene.doc, frame, {.outlineText = true, .includeIDs = false});
    ASSERT_TRUE(svg);
    const BitmapPtr drawn = drawnSVG(*rsvg, *svg);
    const BitmapPtr raster = Exporter::image(scene.doc, frame, 2, RGBA::white());
    ASSERT_TRUE(drawn && raster);
    const auto dark = [](const Bitmap& b) {
        int count = 0;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x)
                count += channels(b, x, y).r < 96 ? 1 : 0;
        return count;
    };
    ASSERT_GT(dark(*raster), 200) << "the raster draws the stroke";
    EXPECT_GT(dark(*drawn), dark(*raster) / 2) << "and so does the SVG";
    const std::optional<Difference> d = compare(*drawn, *raster);
    ASSERT_TRUE(d);
    EXPECT_LT(d->mean, 4.0);
}

TEST(ExportValidity, APDFKeepsThePaintOpacityOfAGradientWithTranslucentStops) {
    const std::optional<std::string> pdftoppm = findTool("pdftoppm");
    if (!pdftoppm)
        GTEST_SKIP() << missingTool("pdftoppm");
    struct Case {
        const char* name;
        PaintKind kind;
        double paintOpacity;
        double layerOpacity;
    };
    const Case cases[] = {
        {"a linear ramp at half opacity", PaintKind::linearGradient, 0.5, 1},
        {"a radial ramp at a quarter", PaintKind::radialGradient, 0.25, 1},
        {"a paint at half in a layer at half", PaintKind::linearGradient, 0.5, 0.5},
        {"opaque paint", PaintKind::linearGradient, 1, 1},
    };
    for (const Case& c : cases) {
        Scene scene;
        const NodeID frame = scene.add(NodeKind::frame, {{0, 0}, {100, 60}}, [](Node& n) {
            n.clipsContent = true;
            n.fills = std::vector<Paint>{solidPaint(RGBA::white())};
        });
        scene.add(frame, NodeKind::rectangle, {{0, 20}, {100, 20}}, filled({0, 0, 0, 1}));
        scene.add(frame, NodeKind::rectangle, {{10, 10}, {80, 40}}, [&](Node& n) {
            Paint p = Paint::gradient(
                c.kind, {GradientStop(0, {0.9, 0.1, 0.3, 1}), GradientStop(1, {0.1, 0.3, 0.9, 0.3})});
            p.gradientHandles = {{0, 0.5}, {1, 0.5}, {0, 1}};
            p.opacity = c.paintOpacity;
            n.opacity = c.layerOpacity;
            n.fills = std::vector<Paint>{p};
        });
        const auto pdf = Exporter::pdf(scene.doc, frame);
        ASSERT_TRUE(pdf) << c.name;
        ScratchFolder scratch;
        const std::string file = scratch.write("export.pdf", *pdf).string();
        const auto run = runTool(
            *pdftoppm, {"-r", "144", "-png", "-singlefile", file, (scratch.path() / "page").string()});
        ASSERT_TRUE(run && run->exitCode == 0) << c.name;
        const auto png = scratch.read("page.png");
        ASSERT_TRUE(png) << c.name;
        const BitmapPtr page = decode(*png);
        const BitmapPtr raster = Exporter::image(scene.doc, frame, 2, RGBA::white());
        ASSERT_TRUE(page && raster) << c.name;
        const std::optional<Difference> d = compare(*page, *raster);
        ASSERT_TRUE(d) << c.name;
        // Over the black bar at the left, where the first stop is opaque: the paint at half opacity
        // lets half of the bar through.
        EXPECT_LT(d->mean, 1.0) << c.name << ": " << channels(*page, 30, 60) << " against "
                                << channels(*raster, 30, 60);
    }
}

} // namespace exportvaliditytest
} // namespace pelto
