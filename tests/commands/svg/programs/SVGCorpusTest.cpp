// Real-world SVG files imported and drawn by our own renderer, compared with rsvg-convert's rendering
// of the same files. The corpus is the icon themes Debian installs (scripts/install-deps.sh installs
// papirus-icon-theme and breeze-icon-theme): a deterministic sample of every theme (every Nth file in
// path order) and every illustration-sized file.
//
// Every file must import without an error. A file that uses something the import does not carry
// over (text, clipping, masks, filters ...; recognised from its text) is listed under that feature
// and not compared: its picture is expected to differ. Every other file must look like rsvg-convert's
// picture: a pixel differs when some premultiplied channel lies more than `channelTolerance` from the
// reference and no pixel within one pixel of it in the reference comes that close (two rasterisers
// may cover an edge differently or half a pixel apart), and at most `differingShare` of the pixels
// may differ.
//
// PELTO_SVG_CORPUS_OUT names a folder to write both pictures of every compared file into for a look;
// PELTO_SVG_CORPUS_ROOTS (colon-separated folders) replaces the installed themes.

#include "commands/svg/SVGImport.h"
#include "render/export/ExportTestSupport.h"
#include "render/export/Exporter.h"
#include "render/image/ImageCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace pelto::SVGImport::test {
namespace {

namespace fs = std::filesystem;
using exporttest::findTool;
using exporttest::missingTool;
using exporttest::runTool;
using exporttest::ScratchFolder;

/// The longer side, in pixels, both pictures are drawn at.
constexpr int pictureSide = 96;
/// How far a premultiplied channel may lie from the reference before the pixel is looked at closer.
constexpr int channelTolerance = 40;
/// The share of pixels that may differ after the one-pixel neighbourhood is allowed for. The worst
/// compared file lies at 1.3%: thin edges at fractional positions that the two renderers cover
/// differently along a whole side.
constexpr double differingShare = 0.02;
/// Files at least this long are illustrations rather than icons and are all taken.
constexpr std::uintmax_t illustrationBytes = 32 * 1024;

struct Theme {
    fs::path root;
    /// Every `stride`th file of the theme, in path order, is taken.
    std::size_t stride;
};

std::vector<Theme> themes() {
    if (const char* roots = std::getenv("PELTO_SVG_CORPUS_ROOTS")) {
        std::vector<Theme> out;
        std::stringstream list(roots);
        for (std::string root; std::getline(list, root, ':');)
            if (!root.empty())
                out.push_back({root, 1});
        return out;
    }
    return {{"/usr/share/icons/Papirus", 300}, {"/usr/share/icons/breeze", 60}};
}

/// The sample: regular files only (the themes link many names to one drawing), sorted so every run
/// takes the same files.
std::vector<fs::path> corpus() {
    std::vector<fs::path> out;
    for (const Theme& theme : themes()) {
        std::error_code ec;
        if (!fs::is_directory(theme.root, ec))
            continue;
        std::vector<fs::path> files;
        for (auto it = fs::recursive_directory_iterator(theme.root, ec); !ec && it != fs::end(it);
             it.increment(ec))
            if (it->is_regular_file() && !it->is_symlink() && it->path().extension() == ".svg")
                files.push_back(it->path());
        std::sort(files.begin(), files.end());
        for (std::size_t i = 0; i < files.size(); ++i)
            if (i % theme.stride == 0 || fs::file_size(files[i], ec) >= illustrationBytes)
                out.push_back(files[i]);
    }
    return out;
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool has(const std::string& text, std::string_view what) {
    return text.find(what) != std::string::npos;
}

/// The values of every attribute or style property named `name` (`name="v"`, `name='v'`, `name:v`).
std::vector<std::string> valuesOf(const std::string& text, const std::string& name) {
    std::vector<std::string> out;
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '-'))
            continue; // a longer name ending in this one
        std::size_t p = at + name.size();
        while (p < text.size() && text[p] == ' ')
            ++p;
        if (p >= text.size() || (text[p] != '=' && text[p] != ':'))
            continue;
        ++p;
        while (p < text.size() && text[p] == ' ')
            ++p;
        const char quote = p < text.size() && (text[p] == '"' || text[p] == '\'') ? text[p] : 0;
        if (quote)
            ++p;
        std::size_t end = p;
        while (end < text.size() && (quote ? text[end] != quote : text[end] != ';' && text[end] != '"'))
            ++end;
        out.push_back(text.substr(p, end - p));
    }
    return out;
}

bool refersToSomething(const std::string& text, const std::string& property) {
    for (const std::string& v : valuesOf(text, property))
        if (has(v, "url("))
            return true;
    return false;
}

/// Selectors of the document's style sheets that are not one element name, one class or one id.
bool hasCompoundSelectors(const std::string& text) {
    for (std::size_t at = text.find("<style"); at != std::string::npos; at = text.find("<style", at + 1)) {
        const std::size_t open = text.find('>', at);
        const std::size_t close = text.find("</style", at);
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        const std::string sheet = text.substr(open + 1, close - open - 1);
        std::size_t p = 0;
        while (true) {
            const std::size_t brace = sheet.find('{', p);
            if (brace == std::string::npos)
                break;
            std::stringstream selectors(sheet.substr(p, brace - p));
            for (std::string one; std::getline(selectors, one, ',');) {
                const auto first = one.find_first_not_of(" \t\r\n");
                const auto last = one.find_last_not_of(" \t\r\n");
                if (first == std::string::npos)
                    continue;
                one = one.substr(first, last - first + 1);
                if (one.rfind("<![cdata[", 0) == 0 || one.rfind("/*", 0) == 0)
                    continue;
                const std::size_t start = (one[0] == '.' || one[0] == '#') ? 1 : 0;
                for (std::size_t i = start; i < one.size(); ++i)
                    if (!std::isalnum(static_cast<unsigned char>(one[i])) && one[i] != '-' && one[i] != '_')
                        return true;
            }
            const std::size_t end = sheet.find('}', brace);
            if (end == std::string::npos)
                break;
            p = end + 1;
        }
    }
    return false;
}

/// What of the file the import does not carry over, by feature name; empty when it carries over all.
std::vector<std::string> unsupportedFeatures(const std::string& svg) {
    const std::string t = lowered(svg);
    std::vector<std::string> out;
    const auto note = [&](bool used, const char* feature) {
        if (used)
            out.emplace_back(feature);
    };
    note(has(t, "<text") || has(t, "<flowroot"), "text");
    note(has(t, "<image"), "images");
    note(refersToSomething(t, "clip-path"), "clip paths");
    note(refersToSomething(t, "mask"), "masks");
    note(refersToSomething(t, "filter"), "filters");
    note(has(t, "<pattern"), "patterns");
    note(has(t, "marker-start") || has(t, "marker-mid") || has(t, "marker-end"), "markers");
    std::size_t roots = 0;
    for (std::size_t at = t.find("<svg"); at != std::string::npos; at = t.find("<svg", at + 1))
        roots += at + 4 < t.size() && (t[at + 4] == ' ' || t[at + 4] == '>' || t[at + 4] == '\n');
    note(roots > 1, "nested viewports");
    bool aspect = false;
    for (const std::string& v : valuesOf(t, "preserveaspectratio"))
        aspect = aspect || (v != "xmidymid meet" && v != "xmidymid");
    note(aspect, "preserveAspectRatio");
    note(!valuesOf(t, "fx").empty() || !valuesOf(t, "fy").empty() || !valuesOf(t, "fr").empty(),
         "gradient focal points");
    bool spread = false;
    for (const std::string& v : valuesOf(t, "spreadmethod"))
        spread = spread || v != "pad";
    note(spread, "gradient spread methods");
    note(has(t, "<style") && has(t, "<![cdata["), "style sheets in CDATA");
    note(hasCompoundSelectors(t), "compound CSS selectors");
    note(has(t, "hsl("), "hsl() colours");
    bool colorProperty = false;
    for (const std::string& v : valuesOf(t, "color"))
        colorProperty = colorProperty || (v != "black" && v != "#000" && v != "#000000");
    note(has(t, "currentcolor") && colorProperty, "currentColor of a color property");
    // A colour that does not read (a theme's template placeholder such as "#value_dark"): a browser
    // drops the declaration and inherits, the import paints nothing.
    bool unreadable = false;
    for (const char* property : {"fill", "stroke"})
        for (const std::string& v : valuesOf(t, property))
            if (!v.empty() && v[0] == '#') {
                const bool hex = v.find_first_not_of("0123456789abcdef", 1) == std::string::npos;
                unreadable =
                    unreadable || !hex || (v.size() != 4 && v.size() != 5 && v.size() != 7 && v.size() != 9);
            }
    note(unreadable, "unreadable colours");
    bool offset = false;
    for (const std::string& v : valuesOf(t, "stroke-dashoffset"))
        offset = offset || std::strtod(v.c_str(), nullptr) != 0;
    note(offset, "dash offsets");
    bool miter = false;
    for (const std::string& v : valuesOf(t, "stroke-miterlimit"))
        miter = miter || std::strtod(v.c_str(), nullptr) != 4;
    note(miter, "miter limits");
    note(has(t, "mix-blend-mode"), "blend modes");
    note(has(t, "paint-order"), "paint order");
    note(has(t, "vector-effect"), "non-scaling strokes");
    return out;
}

struct Comparison {
    double share = 0;
    int worst = 0;
};

int channelDistance(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
    return worst;
}

/// How far `ours` lies from `reference` (same size, both argb32), allowing each pixel the nearest of
/// the reference's pixels within one pixel.
Comparison compare(const Bitmap& ours, const Bitmap& reference) {
    Comparison out;
    std::size_t differing = 0;
    const int w = ours.width();
    const int h = ours.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t mine = ours.pixel(x, y);
            int nearest = channelDistance(mine, reference.pixel(x, y));
            out.worst = std::max(out.worst, nearest);
            for (int dy = -1; dy <= 1 && nearest > channelTolerance; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h)
                        nearest = std::min(nearest, channelDistance(mine, reference.pixel(nx, ny)));
                }
            differing += nearest > channelTolerance;
        }
    out.share = double(differing) / double(std::max(1, w * h));
    return out;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SVGCorpus, IconThemesImportAndLookLikeRsvgConvert) {
    const std::optional<std::string> rsvg = findTool("rsvg-convert");
    if (!rsvg)
        GTEST_SKIP() << missingTool("rsvg-convert");
    const std::vector<fs::path> files = corpus();
    if (files.empty())
        GTEST_SKIP() << "SVGCorpus: SKIPPED - no icon theme is installed (papirus-icon-theme, "
                        "breeze-icon-theme; scripts/install-deps.sh installs them)";
    const char* outFolder = std::getenv("PELTO_SVG_CORPUS_OUT");

    std::map<std::string, std::vector<std::string>> byFeature;
    std::size_t compared = 0;
    std::size_t matched = 0;
    ScratchFolder scratch;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const std::string text = readFile(file);
        std::optional<ImportedSVG> svg;
        try {
            svg = importSVG(text);
        } catch (const std::exception& e) {
            ADD_FAILURE() << file << " does not import: " << e.what();
            continue;
        }
        if (!svg) {
            ADD_FAILURE() << file << " imports as no SVG document";
            continue;
        }
        const std::vector<std::string> features = unsupportedFeatures(text);
        for (const std::string& f : features)
            byFeature[f].push_back(file.string());
        if (!features.empty())
            continue;

        // rsvg-convert draws the view port only; the imported frame is told to clip the same way.
        svg->document.mutate(svg->frame, [](Node& n) { n.clipsContent = true; });
        const Node frame = *svg->document.node(svg->frame); // node() answers with a copy: a reference into it would dangle
        const double scale = pictureSide / std::max(frame.width(), frame.height());
        const BitmapPtr ours = Exporter::image(svg->document, svg->frame, scale);
        ASSERT_TRUE(ours) << "no picture of the imported layers";
        const std::string png = (scratch.path() / "reference.png").string();
        const auto run = runTool(*rsvg, {"--width", std::to_string(ours->width()), "--height",
                                         std::to_string(ours->height()), "--format", "png", "--output", png,
                                         file.string()});
        ASSERT_TRUE(run);
        if (run->exitCode != 0) {
            byFeature["not drawn by rsvg-convert"].push_back(file.string());
            continue;
        }
        const auto bytes = scratch.read("reference.png");
        ASSERT_TRUE(bytes);
        const BitmapPtr reference = exporttest::decode(*bytes);
        ASSERT_TRUE(reference);
        ASSERT_EQ(reference->width(), ours->width());
        ASSERT_EQ(reference->height(), ours->height());
        ++compared;
        const Comparison c = compare(*ours, *reference);
        if (outFolder) {
            const fs::path base =
                fs::path(outFolder) / (std::to_string(compared) + "-" + file.stem().string());
            std::ofstream(base.string() + "-rsvg.png", std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
            if (auto mine = ImageCodec::encodePNG(*ours))
                std::ofstream(base.string() + "-pelto.png", std::ios::binary)
                    .write(reinterpret_cast<const char*>(mine->data()), std::streamsize(mine->size()));
        }
        if (c.share <= differingShare)
            ++matched;
        else
            ADD_FAILURE() << file << ": " << c.share * 100 << "% of the pixels differ (worst channel "
                          << c.worst << "), more than " << differingShare * 100 << "%";
    }

    std::cout << "SVGCorpus: " << files.size() << " files imported, " << compared
              << " compared with rsvg-convert, " << matched << " alike\n";
    std::cout << "SVGCorpus: files not compared, by what the import does not carry over:\n";
    for (const auto& [feature, names] : byFeature) {
        std::cout << "  " << feature << ": " << names.size() << " file(s)";
        for (std::size_t i = 0; i < std::min<std::size_t>(3, names.size()); ++i)
            std::cout << (i ? ", " : " (e.g. ") << fs::path(names[i]).filename().string();
        std::cout << (names.empty() ? "\n" : ")\n");
    }
}

} // namespace
} // namespace pelto::SVGImport::test
