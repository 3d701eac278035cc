// The designer pages drawn through every route and compared, page by page, with the Cairo render:
// the SVG export rendered by rsvg-convert and by Inkscape, the PDF export rasterised by pdftoppm,
// and the GPU path on the Vulkan device. Each route has stated bounds on how far a page may lie
// from the Cairo picture: the mean difference of a channel, and the share of pixels that differ by
// more than a quarter of the range in some channel (edges that two rasterisers cover differently).
// What the SVG form leaves out by design is taken out of the reference by name
// (`withoutSVGOmissions`), never allowed for by a looser bound.
//
// A route whose tool is missing skips with the tool's name; scripts/install-deps.sh installs them
// all. With PELTO_COMPARE_OUT set to a folder, every picture is written there for a look.

#include "GPUTestSupport.h"
#include "SceneCorpus.h"
#include "VulkanTestSupport.h"
#include "gpu/Renderer.h"
#include "render/export/Exporter.h"

#include "render/export/DesignerPages.h"
#include "render/export/ExportTestSupport.h"
#include "render/image/ImageCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

namespace pelto::GPU::test {
namespace exportcomparisontest {

using namespace exporttest;

// Pixels per unit of every route.
constexpr double scale = 2;
// A pixel strays when some channel is off by more than this.
constexpr int strayStep = 64;

struct Score {
    double mean = 0;
    double stray = 0;
};

struct Bound {
    double mean = 0;
    double stray = 0;
};

// Both pictures over white, compared channel by channel.
std::optional<Score> score(const Bitmap& expected, const Bitmap& actual) {
    const BitmapPtr a = overWhite(expected), b = overWhite(actual);
    if (!a || !b || a->width() != b->width() || a->height() != b->height())
        return std::nullopt;
    double sum = 0;
    long strays = 0;
    for (int y = 0; y < a->height(); ++y)
        for (int x = 0; x < a->width(); ++x) {
            const Channels p = channels(*a, x, y), q = channels(*b, x, y);
            const int d[] = {std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)};
            sum += d[0] + d[1] + d[2];
            if (std::max({d[0], d[1], d[2]}) > strayStep)
                ++strays;
        }
    const double pixels = double(a->width()) * a->height();
    return Score{sum / (3 * pixels), strays / pixels};
}

void keep(const std::string& route, const std::string& page, const Bitmap& picture) {
    const char* folder = std::getenv("PELTO_COMPARE_OUT");
    if (!folder || !*folder)
        return;
    std::string name = route + " - " + page + ".png";
    std::filesystem::create_directories(folder);
    if (const auto png = ImageCodec::encodePNG(picture)) {
        std::ofstream out(std::filesystem::path(folder) / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }
}

// Checks one page's picture against the reference and reports the score.
void expectClose(const std::string& route, const std::string& page, const Bitmap& reference,
                 const BitmapPtr& drawn, const Bound& bound, const std::set<std::string>& leftOut = {}) {
    ASSERT_TRUE(drawn) << route << ", " << page << ": no picture";
    keep(route, page, *drawn);
    keep("cairo", page, reference);
    const std::optional<Score> s = score(reference, *drawn);
    ASSERT_TRUE(s) << route << ", " << page << ": " << drawn->width() << " × " << drawn->height()
                   << " instead of " << reference.width() << " × " << reference.height();
    std::ostringstream line;
    line << route << ", " << page << ": mean " << s->mean << ", stray pixels " << s->stray * 100 << " %";
    if (!leftOut.empty()) {
        line << "; left out by the SVG form:";
        for (const std::string& name : leftOut)
            line << " " << name << ";";
    }
    std::cout << line.str() << "\n";
    EXPECT_LE(s->mean, bound.mean) << line.str();
    EXPECT_LE(s->stray, bound.stray) << line.str();
}

struct Page {
    std::string name;
    scenetest::Scene scene;
    NodeID frame;
};

std::vector<std::unique_ptr<Page>> pages() {
    std::vector<std::unique_ptr<Page>> out;
    for (const DesignerPage& p : designerPages()) {
        auto page = std::make_unique<Page>();
        page->name = p.name;
        page->frame = p.make(page->scene);
        out.push_back(std::move(page));
    }
    return out;
}

// The SVG of the page, and the Cairo picture of what the SVG form keeps.
struct SVGCase {
    std::string svg;
    BitmapPtr reference;
    std::set<std::string> leftOut;
};

SVGCase svgCase(const Page& page) {
    SVGCase c;
    c.svg = Exporter::svg(page.scene.doc, page.frame).value_or("");
    Document kept = page.scene.doc;
    c.leftOut = withoutSVGOmissions(kept);
    c.reference = Exporter::image(kept, page.frame, scale, RGBA::white());
    return c;
}

// Bounds of the vector routes: text is drawn from the font by one and from outlines by the other,
// gradients are interpolated by other code, and edges are covered by other rasterisers; a missing,
// shifted or miscoloured layer moves the mean past these at once.
constexpr Bound svgBound{1.0, 0.01};
constexpr Bound pdfBound{1.5, 0.005};
// Colour glyphs are bitmaps that the PDF carries at their own size and pdftoppm resamples by its
// own filter: their edges differ more.
constexpr Bound pdfEmojiBound{2.5, 0.02};

// Pages the PDF route does not compare yet, each with the fault that keeps it out: a fault is named
// here rather than hidden in a looser bound. Every page is compared now.
const std::map<std::string, std::string> pdfFaults{};
// The GPU path covers edges by exact area and filters images and blurs its own way.
constexpr Bound gpuBound{1.0, 0.01};

TEST(ExportComparison, SVGRenderedByRsvgConvertMatchesTheCairoRender) {
    const std::optional<std::string> rsvg = findTool("rsvg-convert");
    if (!rsvg)
        GTEST_SKIP() << missingTool("rsvg-convert");
    for (const auto& page : pages()) {
        const SVGCase c = svgCase(*page);
        ScratchFolder scratch;
        const std::string file = scratch.write("page.svg", c.svg).string();
        const std::string out = (scratch.path() / "page.png").string();
        const auto run = runTool(*rsvg, {"--zoom", "2", "--format", "png", "--output", out, file});
        ASSERT_TRUE(run);
        ASSERT_EQ(run->exitCode, 0) << page->name << "\n" << run->output;
        const auto png = scratch.read("page.png");
        ASSERT_TRUE(png) << page->name;
        expectClose("rsvg-convert", page->name, *c.reference, decode(*png), svgBound, c.leftOut);
    }
}

TEST(ExportComparison, SVGRenderedByInkscapeMatchesTheCairoRender) {
    const std::optional<std::string> inkscape = findTool("inkscape");
    if (!inkscape)
        GTEST_SKIP() << missingTool("inkscape");
    const auto all = pages();
    std::vector<SVGCase> cases;
    ScratchFolder scratch;
    // Inkscape takes long to start: one run exports every page, each to its own PNG beside it.
    std::vector<std::string> args{"--export-type=png", "--export-area-page", "--export-dpi=192"};
    for (std::size_t i = 0; i < all.size(); ++i) {
        cases.push_back(svgCase(*all[i]));
        args.push_back(scratch.write("page" + std::to_string(i) + ".svg", cases.back().svg).string());
    }
    const auto run = runTool(*inkscape, args);
    ASSERT_TRUE(run);
    ASSERT_EQ(run->exitCode, 0) << run->output;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto png = scratch.read("page" + std::to_string(i) + ".png");
        ASSERT_TRUE(png) << all[i]->name << "\n" << run->output;
        expectClose("inkscape", all[i]->name, *cases[i].reference, decode(*png), svgBound, cases[i].leftOut);
    }
}

TEST(ExportComparison, PDFRasterisedByPdftoppmMatchesTheCairoRender) {
    const std::optional<std::string> pdftoppm = findTool("pdftoppm");
    if (!pdftoppm)
        GTEST_SKIP() << missingTool("pdftoppm");
    for (const auto& page : pages()) {
        if (const auto fault = pdfFaults.find(page->name); fault != pdfFaults.end()) {
            std::cout << "pdftoppm, " << page->name << ": not compared: " << fault->second << "\n";
            continue;
        }
        const auto pdf = Exporter::pdf(page->scene.doc, page->frame);
        ASSERT_TRUE(pdf) << page->name;
        ScratchFolder scratch;
        const std::string file = scratch.write("page.pdf", *pdf).string();
        // 144 dots per inch: two pixels per point.
        const auto run = runTool(
            *pdftoppm, {"-r", "144", "-png", "-singlefile", file, (scratch.path() / "page").string()});
        ASSERT_TRUE(run);
        ASSERT_EQ(run->exitCode, 0) << page->name << "\n" << run->output;
        const auto png = scratch.read("page.png");
        ASSERT_TRUE(png) << page->name;
        const BitmapPtr reference = Exporter::image(page->scene.doc, page->frame, scale, RGBA::white());
        ASSERT_TRUE(reference) << page->name;
        expectClose("pdftoppm", page->name, *reference, decode(*png),
                    page->name == "emoji" ? pdfEmojiBound : pdfBound);
    }
}

class ExportComparisonOnVulkan : public VulkanTest {};

TEST_F(ExportComparisonOnVulkan, TheGPUPathMatchesTheCairoRender) {
    VULKAN_DEVICE(gpu, 8)
    for (const auto& page : pages()) {
        ImageHost host(*gpu);
        const PageFrames built = buildPage(page->scene.doc, page->scene.page, &host);
        if (!built.unsupported.empty()) {
            // The canvas draws such a layer with the Cairo renderer: nothing to compare.
            std::cout << "gpu, " << page->name << ": handed to the Cairo renderer\n";
            continue;
        }
        const std::unique_ptr<Renderer> renderer = std::get<std::unique_ptr<Renderer>>(Renderer::create(gpu));
        for (std::size_t slot = 0; slot < host.images.size() && host.images[slot]; ++slot)
            EXPECT_EQ(renderer->image("image " + std::to_string(slot), host.images[slot]),
                      std::int64_t(slot));
        const BitmapPtr reference = Exporter::image(page->scene.doc, page->frame, scale, RGBA::white());
        ASSERT_TRUE(reference) << page->name;
        const int w = reference->width(), h = reference->height();
        const Float4 white{1, 1, 1, 1};
        renderer->setBackground(white);
        const auto [texture, timing] =
            renderer->render(built.frames, AffineTransform::scale(scale, scale), w, h, nullptr, white);
        EXPECT_FALSE(renderer->lastError()) << page->name << ": " << renderer->lastError().value_or("");
        const std::vector<std::uint8_t> rgba = renderer->image(texture);
        ASSERT_EQ(rgba.size(), std::size_t(w) * h * 4) << page->name;
        std::shared_ptr<Bitmap> drawn = Bitmap::create(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
                drawn->row32(y)[x] = packARGB(p[3], p[0], p[1], p[2]);
            }
        expectClose("gpu", page->name, *reference, drawn, gpuBound);
    }
}

} // namespace exportcomparisontest
} // namespace pelto::GPU::test
