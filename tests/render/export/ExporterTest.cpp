#include "render/export/Exporter.h"

#include "ExportTestSupport.h"
#include "render/scene/SceneFixtures.h"
#include "render/scene/SceneRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace pelto {
namespace exportertest {

using namespace scenetest;
using exporttest::Channels;
using exporttest::channels;

std::string describe(const Rect& r) {
    return "(" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " +
           std::to_string(r.size.width) + ", " + std::to_string(r.size.height) + ")";
}

bool near(const Channels& actual, const Channels& expected, int tolerance) {
    return std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
           std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.a - expected.a) <= tolerance;
}

std::function<void(Node&)> filled(const RGBA& color) {
    return [color](Node& n) { n.fills = std::vector<Paint>{solidPaint(color)}; };
}

const Channels transparent{0, 0, 0, 0};
const Channels opaqueRed{255, 0, 0, 255};
const Channels opaqueBlue{0, 0, 255, 255};

TEST(Exporter, TheExportAreaIsTheBoxWithEverythingThatReachesPastIt) {
    struct Case {
        const char* name;
        std::function<NodeID(Scene&)> make;
        Rect expected;
    };
    const auto frameWithOverflow = [](bool clips, AffineTransform placement) {
        return [clips, placement](Scene& s) {
            const NodeID frame = s.add(NodeKind::frame, {{0, 0}, {100, 50}}, [&](Node& n) {
                n.clipsContent = clips;
                n.transform = placement;
            });
            s.add(frame, NodeKind::rectangle, {{80, 30}, {50, 50}}, filled(red));
            return frame;
        };
    };
    const Case cases[] = {
        {"a clipping frame is its box", frameWithOverflow(true, {}), {{0, 0}, {100, 50}}},
        {"a frame that does not clip takes its overflowing child",
         frameWithOverflow(false, {}),
         {{0, 0}, {130, 80}}},
        {"a rotated clipping frame, in its own coordinates",
         frameWithOverflow(true, AffineTransform::rotation(0.5).translatedBy(30, 40)),
         {{0, 0}, {100, 50}}},
        {"a centred stroke reaches half its weight out",
         [](Scene& s) {
             return s.add(NodeKind::rectangle, {{10, 10}, {100, 50}}, [](Node& n) {
                 n.strokes = std::vector<Paint>{solidPaint(red)};
                 n.stroke.weight = 4;
                 n.stroke.align = StrokeAlign::center;
             });
         },
         {{-2, -2}, {104, 54}}},
        // A shadow's reach includes one unit more than its blur for antialiasing.
        {"a shadow up and to the left",
         [](Scene& s) {
             return s.add(NodeKind::rectangle, {{0, 0}, {40, 20}}, [](Node& n) {
                 n.fills = std::vector<Paint>{solidPaint(red)};
                 n.effects = std::vector<Effect>{Effect::dropShadow(RGBA::black(), {-6, -3}, 0, 0)};
             });
         },
         {{-7, -4}, {47, 24}}},
        {"an empty frame is its box",
         [](Scene& s) {
             return s.add(NodeKind::frame, {{5, 5}, {30, 20}});
         },
         {{0, 0}, {30, 20}}},
        {"a group with a child beyond its box",
         [](Scene& s) {
             const NodeID group = s.add(NodeKind::group, {{0, 0}, {20, 20}});
             s.add(group, NodeKind::rectangle, {{10, 10}, {20, 20}}, filled(red));
             return group;
         },
         {{0, 0}, {30, 30}}},
    };
    for (const Case& c : cases) {
        Scene scene;
        const NodeID id = c.make(scene);
        const Rect area = Exporter::exportArea(*scene.doc.box(id), scene.doc);
        EXPECT_EQ(area, c.expected) << c.name << ": " << describe(area);
    }
}

TEST(Exporter, RasterSizesAreTheAreaTimesTheScaleRoundedUp) {
    struct Case {
        const char* name;
        Size size;
        double scale;
        std::optional<Exporter::PixelSize> expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"a clipping frame at scale 2", {100, 50}, 2, Exporter::PixelSize{200, 100}},
        {"0.3 units wide", {0.3, 10}, 1, Exporter::PixelSize{1, 10}},
        {"a fraction rounds up", {100.2, 50}, 1, Exporter::PixelSize{101, 50}},
        {"exactly the largest side", {8192, 10}, 2, Exporter::PixelSize{16384, 20}},
        {"one pixel past the largest side", {8192.5, 10}, 2, std::nullopt},
        {"10000 wide at scale 2", {10000, 10}, 2, std::nullopt},
        {"no width", {0, 10}, 1, std::nullopt},
        {"scale 0", {100, 50}, 0, std::nullopt},
        {"a negative scale", {100, 50}, -1, std::nullopt},
        {"a scale that is not a number", {100, 50}, nan, std::nullopt},
        {"an infinite scale", {100, 50}, inf, std::nullopt},
    };
    for (const Case& c : cases) {
        Scene scene;
        const NodeID frame = scene.add(NodeKind::frame, {{0, 0}, c.size}, [](Node& n) {
            n.clipsContent = true;
            n.fills = std::vector<Paint>{solidPaint(red)};
        });
        const BitmapPtr image = Exporter::image(scene.doc, frame, c.scale);
        ASSERT_EQ(image != nullptr, c.expected.has_value()) << c.name;
        EXPECT_EQ(Exporter::pixelSize(Exporter::exportArea(*scene.doc.box(frame), scene.doc), c.scale),
                  c.expected)
            << c.name;
        EXPECT_EQ(Exporter::bitmap(scene.doc, frame, c.scale, ExportFormat::png).has_value(),
                  c.expected.has_value())
            << c.name;
        if (!image)
            continue;
        EXPECT_EQ(image->width(), c.expected->width) << c.name;
        EXPECT_EQ(image->height(), c.expected->height) << c.name;
        // Some red, and only red: the slimmest frames cover a part of their one pixel.
        const Channels corner = channels(*image, 0, 0);
        EXPECT_TRUE(corner.a > 0 && corner.r == corner.a && corner.g == 0 && corner.b == 0)
            << c.name << ": " << corner;
    }
}

TEST(Exporter, AMissingLayerGivesNothingFromEveryOperation) {
    Scene scene;
    const NodeID missing(987654);
    EXPECT_FALSE(Exporter::image(scene.doc, missing, 1));
    for (ExportFormat format : allCases<ExportFormat>())
        EXPECT_FALSE(Exporter::bitmap(scene.doc, missing, 1, format)) << toString(format);
    EXPECT_FALSE(Exporter::pdf(scene.doc, missing));
    EXPECT_FALSE(Exporter::svg(scene.doc, missing));
}

TEST(Exporter, TheAreaCornerLandsOnTheFirstPixel) {
    // A red 20 × 20 frame that does not clip, with a blue child 5 units up and to the left: the area runs
    // from (-5, -5), so at scale 2 the child starts at the first pixel and the frame 10 pixels in.
    Scene scene;
    const NodeID frame = scene.add(NodeKind::frame, {{50, 50}, {20, 20}}, filled(red));
    scene.add(frame, NodeKind::rectangle, {{-5, -5}, {10, 10}}, filled(blue));
    const BitmapPtr image = Exporter::image(scene.doc, frame, 2);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width(), 50);
    ASSERT_EQ(image->height(), 50);
    struct Probe {
        const char* name;
        int x, y;
        Channels expected;
    };
    const Probe probes[] = {
        {"the child at the corner", 0, 0, opaqueBlue},
        {"the child's last pixel", 19, 19, opaqueBlue},
        {"the frame's first pixel beside the child", 20, 10, opaqueRed},
        {"the frame's last pixel", 49, 49, opaqueRed},
        {"right of the child, above the frame", 30, 5, transparent},
        {"below the child, left of the frame", 5, 30, transparent},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(channels(*image, p.x, p.y), p.expected) << p.name;
}

TEST(Exporter, ARotatedFrameIsExportedUnrotated) {
    Scene scene;
    const NodeID frame = scene.add(NodeKind::frame, {{0, 0}, {40, 20}}, [](Node& n) {
        n.clipsContent = true;
        n.transform = AffineTransform{0, 1, -1, 0, 100, 0};
    });
    scene.add(frame, NodeKind::rectangle, {{0, 0}, {20, 20}}, filled(red));
    scene.add(frame, NodeKind::rectangle, {{20, 0}, {30, 20}}, filled(blue));
    const BitmapPtr image = Exporter::image(scene.doc, frame, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 40);
    EXPECT_EQ(image->height(), 20);
    EXPECT_EQ(channels(*image, 5, 10), opaqueRed);
    EXPECT_EQ(channels(*image, 35, 10), opaqueBlue);
    EXPECT_EQ(channels(*image, 39, 0), opaqueBlue) << "the clip ends at the frame's edge, not past it";
}

TEST(Exporter, TheBackgroundFillsWhatTheLayerLeavesOpen) {
    struct Case {
        const char* name;
        std::optional<RGBA> background;
        Channels corner;
    };
    const Case cases[] = {
        {"no background", std::nullopt, transparent},
        {"white", RGBA::white(), {255, 255, 255, 255}},
        {"half-transparent blue", RGBA{0, 0, 1, 0.5}, {0, 0, 128, 128}},
    };
    for (const Case& c : cases) {
        Scene scene;
        const NodeID ellipse = scene.add(NodeKind::ellipse, {{0, 0}, {40, 40}}, filled(red));
        const BitmapPtr image = Exporter::image(scene.doc, ellipse, 1, c.background);
        ASSERT_TRUE(image) << c.name;
        EXPECT_TRUE(near(channels(*image, 0, 0), c.corner, 1)) << c.name << ": " << channels(*image, 0, 0);
        EXPECT_EQ(channels(*image, 20, 20), opaqueRed) << c.name;
    }
}

TEST(Exporter, EncodedFilesCarryTheirFormatAndTheirTransparency) {
    struct Case {
        ExportFormat format;
        std::optional<RGBA> background;
        std::string signature; // empty: no data at all
        std::size_t signatureAt;
        Channels corner;
        int tolerance;
    };
    const Case cases[] = {
        {ExportFormat::png, std::nullopt, "\x89PNG\r\n\x1a\n", 0, transparent, 0},
        {ExportFormat::png, RGBA::white(), "\x89PNG\r\n\x1a\n", 0, {255, 255, 255, 255}, 0},
        // JPEG blocks ring a little near the ellipse's edge.
        {ExportFormat::jpg, std::nullopt, "\xff\xd8\xff", 0, {255, 255, 255, 255}, 16},
        {ExportFormat::jpg, RGBA{0, 0, 1, 1}, "\xff\xd8\xff", 0, opaqueBlue, 16},
        {ExportFormat::webp, std::nullopt, "WEBP", 8, transparent, 0},
        {ExportFormat::svg, std::nullopt, "", 0, {}, 0},
        {ExportFormat::pdf, std::nullopt, "", 0, {}, 0},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(toString(c.format)) + (c.background ? " on a ground" : "");
        Scene scene;
        const NodeID ellipse = scene.add(NodeKind::ellipse, {{0, 0}, {40, 40}}, filled(red));
        const auto data = Exporter::bitmap(scene.doc, ellipse, 1, c.format, c.background);
        ASSERT_EQ(data.has_value(), !c.signature.empty()) << name;
        if (!data)
            continue;
        ASSERT_GE(data->size(), c.signatureAt + c.signature.size()) << name;
        EXPECT_EQ(std::memcmp(data->data() + c.signatureAt, c.signature.data(), c.signature.size()), 0)
            << name;
        const BitmapPtr decoded = exporttest::decode(*data);
        ASSERT_TRUE(decoded) << name;
        EXPECT_EQ(decoded->width(), 40) << name;
        EXPECT_TRUE(near(channels(*decoded, 0, 0), c.corner, c.tolerance))
            << name << ": " << channels(*decoded, 0, 0);
        EXPECT_TRUE(near(channels(*decoded, 20, 20), opaqueRed, 8))
            << name << ": " << channels(*decoded, 20, 20);
    }
}

TEST(Exporter, TextExportsWithTheMarginItsBoundsAdd) {
    Scene scene;
    const NodeID text = scene.add(NodeKind::text, {{0, 0}, {60, 20}}, [](Node& n) {
        TextStyle style;
        style.fontSize = 16;
        n.text = TextData(u"Agile", style);
        n.fills = std::vector<Paint>{solidPaint(RGBA::black())};
    });
    const Rect area = Exporter::exportArea(*scene.doc.box(text), scene.doc);
    EXPECT_LT(area.minX(), 0) << describe(area);
    EXPECT_GT(area.maxY(), 20) << describe(area);
    const BitmapPtr image = Exporter::image(scene.doc, text, 1);
    ASSERT_TRUE(image);
    EXPECT_GT(image->width(), 60);
    EXPECT_GT(image->height(), 20);
}

TEST(Exporter, PDFsAreOnePageDocumentsOfTheArea) {
    struct Case {
        const char* name;
        Size size;
        bool written;
    };
    const Case cases[] = {
        {"a 300 × 200 frame", {300, 200}, true},
        {"a fraction of a point", {0.5, 0.25}, true},
        {"no height", {100, 0}, false},
    };
    for (const Case& c : cases) {
        Scene scene;
        const NodeID frame = scene.add(NodeKind::frame, {{0, 0}, c.size}, [](Node& n) {
            n.clipsContent = true;
            n.fills = std::vector<Paint>{solidPaint(red)};
        });
        const auto pdf = Exporter::pdf(scene.doc, frame);
        ASSERT_EQ(pdf.has_value(), c.written) << c.name;
        if (!pdf)
            continue;
        const std::string text(pdf->begin(), pdf->end());
        EXPECT_EQ(text.substr(0, 5), "%PDF-") << c.name;
        EXPECT_NE(text.find("%%EOF", text.size() - 16), std::string::npos) << c.name;
    }
}

TEST(Exporter, ExportsOnSeveralThreadsAtOnceMatchOneAtATime) {
    Scene scene;
    const NodeID frame = scene.add(NodeKind::frame, {{0, 0}, {64, 48}}, [](Node& n) {
        n.clipsContent = true;
        n.fills = std::vector<Paint>{solidPaint({1, 1, 1, 1})};
    });
    for (int i = 0; i < 12; ++i)
        scene.add(frame, i % 2 ? NodeKind::ellipse : NodeKind::rectangle, {{i * 5.0, i * 3.0}, {14, 10}},
                  [i](Node& n) {
                      n.fills = std::vector<Paint>{solidPaint({i / 12.0, 0.3, 1 - i / 12.0, 1})};
                      n.effects = std::vector<Effect>{Effect::dropShadow({0, 0, 0, 0.4}, {1, 2}, 3, 0)};
                  });
    const auto expected = Exporter::bitmap(scene.doc, frame, 2, ExportFormat::png);
    ASSERT_TRUE(expected);
    // From empty caches, so the threads race to fill them.
    SceneRenderer::shared().purgeCaches();
    std::vector<std::optional<std::vector<std::uint8_t>>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&] { result = Exporter::bitmap(scene.doc, frame, 2, ExportFormat::png); });
    for (std::thread& t : threads)
        t.join();
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], expected) << "thread " << i;
}

} // namespace exportertest
} // namespace pelto
