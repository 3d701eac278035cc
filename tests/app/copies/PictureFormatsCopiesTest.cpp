// The real program under a virtual X server, driven through its MCP server and its keys: an agent fills
// layers with BMP, TIFF, HEIC and AVIF files the image codec decodes, the document is saved with Ctrl+S,
// and after the program starts again on the file each picture is drawn at its own proportions, not as
// the grey placeholder of an image the document cannot measure.
//
// Needs Xvfb and xdotool; skipped with the reason otherwise.

#include "StoreCopies.h"

#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"
#include "core/document/tree/ImageAsset.h"
#include "core/model/Paint.h"
#include "render/image/PictureWriters.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace pelto::pictureformatscopiestest {

namespace fs = std::filesystem;
namespace pw = picturewriters;
using Json = nlohmann::json;
using namespace storecopies;

struct Format {
    const char* name;
    const char* file;
    pw::Bytes data;
};

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 &&
           std::abs(a.blue() - b.blue()) <= 24;
}

/// The four pictures, each wider than high, so that fitted into a square it leaves the square's top
/// clear.
std::vector<Format> formats() {
    const pw::Pattern red = [](int, int) { return pw::RGBA8{210, 40, 40, 255}; };
    return {
        {"BMP picture", "scan.bmp",
         pw::bmp({.width = 36, .height = 24, .pixels = pw::bmpRows(36, 24, 24, red)})},
        // Stored on its side, 20 wide and 30 high: shown 30 wide and 20 high.
        {"TIFF picture", "print.tif", pw::tiff({20, 30, false, ORIENTATION_RIGHTTOP, red})},
        {"HEIC picture", "photo.heic", pw::heifFile(heif_compression_HEVC, 40, 24, red, false)},
        {"AVIF picture", "web.avif", pw::heifFile(heif_compression_AV1, 28, 18, red, false)},
    };
}

/// Checks the copy's page: four squares 100 apart, each showing its picture fitted inside, red across
/// its width and clear at its top, as only a picture measured at its own proportions is drawn.
void expectFittedPictures(Copy& copy, const std::vector<Format>& formats) {
    const Json answer = Json::parse(copy.call("get_screenshot", {{"scale", 1}}), nullptr, false);
    ASSERT_TRUE(answer.is_object() && answer.contains("result")) << answer.dump();
    const Json& content = answer["result"]["content"];
    ASSERT_TRUE(content.is_array() && !content.empty() && content[0].value("type", "") == "image")
        << answer.dump();
    const QImage page = QImage::fromData(
        QByteArray::fromBase64(QByteArray::fromStdString(content[0].value("data", ""))), "PNG");
    ASSERT_EQ(page.size(), QSize(360, 60)) << "the page's four squares at scale 1";
    const QColor picture(210, 40, 40);
    const QColor background = page.pixelColor(80, 30); // between the first two squares
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(formats[std::size_t(i)].name);
        const QColor middle = page.pixelColor(100 * i + 30, 30);
        const QColor leftEdge = page.pixelColor(100 * i + 3, 30);
        const QColor top = page.pixelColor(100 * i + 30, 3);
        EXPECT_TRUE(near(middle, picture)) << "the middle shows " << middle.name().toStdString();
        EXPECT_TRUE(near(leftEdge, picture)) << "the picture fills the square's width";
        EXPECT_TRUE(near(top, background) && !near(top, picture))
            << "a wide picture leaves the square's top clear: " << top.name().toStdString();
    }
}

/// `document` written as the file `name` in the copy's work folder.
fs::path writeDocument(const Copy& copy, const std::string& name, const Document& document) {
    const fs::path file = copy.work() / name;
    const std::vector<std::uint8_t> bytes = DocumentFile::containerData(document);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
}

TEST(PictureFormatsCopies, AnAgentsPicturesOfEveryDecodedFormatDrawAfterTheFileIsOpenedAgain) {
    if (const std::string why = whyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::vector<Format> formats = pictureformatscopiestest::formats();
    VirtualDisplay display;
    ASSERT_TRUE(display.start());
    QTemporaryDir folder;
    const fs::path root = folder.path().toStdString();
    const std::uint16_t port = twoFreePorts();
    ASSERT_NE(port, 0) << "no free port below the outgoing range";
    Copy copy(root / "home", root / "cloud.db", port, display.name);
    fs::create_directories(root / "pictures");
    const fs::path board = writeDocument(copy, "Board.pelt", Document{});
    ASSERT_TRUE(copy.start({QString::fromStdString(board.string())})) << copy.output();

    // Side by side, 60 points square, 100 apart, each picture fitted inside its square.
    int column = 0;
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        ASSERT_FALSE(f.data.empty()) << "no fixture";
        const fs::path file = root / "pictures" / f.file;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(f.data.data()), static_cast<std::streamsize>(f.data.size()));
        const Json layer = {{"type", "rectangle"},
                            {"name", f.name},
                            {"x", 100 * column++},
                            {"y", 0},
                            {"width", 60},
                            {"height", 60},
                            {"fill", {{"type", "image"}, {"path", file.string()}, {"scaleMode", "fit"}}}};
        const std::string answer = copy.call("create_nodes", {{"nodes", Json::array({layer})}});
        EXPECT_NE(answer.find("\"isError\":false"), std::string::npos) << answer;
    }
    ASSERT_TRUE(copy.press("ctrl+s"));
    ASSERT_TRUE(spinUntil([&] { return fileHolds(board, formats.back().name); }))
        << "the document was never saved";
    EXPECT_EQ(copy.stop(), 0) << copy.output();

    ASSERT_TRUE(copy.start({QString::fromStdString(board.string())})) << copy.output();
    expectFittedPictures(copy, formats);
    EXPECT_EQ(copy.stop(), 0) << copy.output();
}

// A document file that already holds the four pictures, as another copy or an older version wrote it,
// opened by the program: each picture is measured and drawn, not shown as the grey placeholder.
TEST(PictureFormatsCopies, ADocumentHoldingPicturesOfEveryDecodedFormatDrawsThemWhenOpened) {
    if (const std::string why = whyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::vector<Format> formats = pictureformatscopiestest::formats();
    Document document;
    int column = 0;
    for (const Format& f : formats) {
        ASSERT_FALSE(f.data.empty()) << f.name << ": no fixture";
        const std::string hash = document.addImage(f.data)->hash();
        document.create(NodeKind::rectangle, f.name, document.pages().front(), std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(100 * column++, 0);
            n.size = {60, 60};
            n.fills = std::vector<Paint>{Paint::image(hash, ImageScaleMode::fit)};
        });
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.start());
    QTemporaryDir folder;
    const fs::path root = folder.path().toStdString();
    const std::uint16_t port = twoFreePorts();
    ASSERT_NE(port, 0) << "no free port below the outgoing range";
    Copy copy(root / "home", root / "cloud.db", port, display.name);
    const fs::path board = writeDocument(copy, "Pictures.pelt", document);
    ASSERT_TRUE(copy.start({QString::fromStdString(board.string())})) << copy.output();
    expectFittedPictures(copy, formats);
    EXPECT_EQ(copy.stop(), 0) << copy.output();
}

} // namespace pelto::pictureformatscopiestest
