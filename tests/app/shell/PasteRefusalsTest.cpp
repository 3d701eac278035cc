// What the real window refuses to take in, said in the same words on every road. A picture the codec
// cannot read (a BMP cut in half, one whose header claims 100,000 × 100,000 pixels, a PNG or a JPEG
// cut short) is refused by File › Place image, by a drop, by the paste key, as a file or as data, and by
// an agent's image paint, where a paste of its data made a layer of Qt's guess at the missing half or
// nothing without a word, and a JPEG cut short became a picture with a grey lower half on every road.
// A JPEG is taken exactly when every row of it is decoded from its data: without its end marker or with
// stray bytes between two segments it is taken, cut short it is refused whatever its data end with.
// A TIFF in tiles is taken; one whose few bytes claim a tile or planes far larger than their data can
// decode to is refused at about the cost of its bytes, not of the pixels it claims.
// Text pasted, typed or composed into a text layer being edited keeps the layer's whole text within the
// limit a new text layer has, counted in characters. SVG on the clipboard that the import refuses is
// named as what was pasted, not as a file.

#include "ShellTestSupport.h"

#include "app/canvas/CanvasView.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/ToastView.h"
#include "core/document/tree/Document.h"
#include "core/document/tree/ImageAsset.h"
#include "editor/Editor.h"
#include "interaction/Interaction.h"
#include "mcp/MCPEndpoint.h"
#include "mcp/MCPHost.h"
#include "mcp/MCPToolbox.h"
#include "mcp/ToolValues.h"
#include "render/image/JPEGEndings.h"
#include "render/image/PictureWriters.h"
#include "render/image/ResidentPeak.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QImage>
#include <QInputMethodEvent>
#include <QLocale>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace pelto::pasterefusalstest {
namespace {

namespace fs = std::filesystem;
namespace pw = picturewriters;

QByteArray bytesOf(const pw::Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

/// A 120 × 80 24-bit BMP of stripes.
pw::Bytes wholeBMP() {
    const pw::Pattern stripes = [](int x, int) {
        return x % 20 < 10 ? pw::RGBA8{210, 40, 40, 255} : pw::RGBA8{40, 40, 210, 255};
    };
    return pw::bmp({.width = 120, .height = 80, .pixels = pw::bmpRows(120, 80, 24, stripes)});
}

struct Picture {
    const char* name;
    const char* file;
    const char* type; ///< the clipboard's type for its data
    pw::Bytes data;
    bool taken = false;
    /// Why an agent's image paint refuses it.
    const char* agentReason = "the image data is damaged or too large to decode";
    /// When set, the most resident memory a road may take for it, in MiB.
    long costBoundMiB = 0;
};

std::vector<Picture> damagedPictures() {
    pw::Bytes cut = wholeBMP();
    cut.resize(cut.size() / 2);
    // The header of a 100,000 × 100,000 picture followed by one row.
    const pw::Bytes huge = pw::bmp({.width = 100'000, .height = 100'000, .pixels = pw::Bytes(300'000, 0x80)});
    QByteArray png;
    {
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    pw::Bytes cutPNG(png.begin(), png.begin() + png.size() / 2);
    // The decoder still makes a whole picture of this one, its lower half grey, and only warns.
    QByteArray jpeg;
    {
        QImage image(240, 160, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, QColor(x, y, (x * y) % 256));
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 90);
    }
    pw::Bytes cutJPEG(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
    // The agent's tools measure a picture before they decode it: a BMP past the pixel bound is
    // measured, as a PNG or JPEG is, and refused as too large to decode rather than as no picture.
    return {{"a BMP cut in half", "Cut.bmp", "image/bmp", cut},
            {"a BMP that claims 100,000 x 100,000 pixels", "Huge.bmp", "image/bmp", huge},
            {"a PNG cut in half", "Cut.png", "image/png", cutPNG},
            {"a JPEG cut in half", "Cut.jpg", "image/jpeg", cutJPEG}};
}

/// TIFF files in tiles, taken; and files of a few kilobytes whose headers claim one tile, or a strip of
/// each plane, of 16,384 x 8,192 pixels that their data cannot decode to, refused on every road at
/// about the cost of their bytes: read whole, the planes took 384 MiB of memory on each road.
std::vector<Picture> tiledTIFFs() {
    const pw::Pattern halves = [](int x, int) {
        return x < 300 ? pw::RGBA8{200, 30, 30, 255} : pw::RGBA8{30, 30, 200, 255};
    };
    const auto tiles = [&](std::uint16_t compression) {
        return pw::tiff({.width = 600,
                         .height = 400,
                         .pattern = halves,
                         .compression = compression,
                         .tileWidth = 256,
                         .tileHeight = 256});
    };
    const auto claiming = [](pw::TIFFClaim claim, std::uint16_t compression) {
        return pw::tiffClaiming(16384, 8192, claim, compression, 16 << 10);
    };
    const char* reason = Picture{}.agentReason;
    return {{"a TIFF in 256 x 256 tiles, deflate", "Tiles.tif", "image/tiff",
             tiles(COMPRESSION_ADOBE_DEFLATE), true},
            {"a TIFF in 256 x 256 tiles, LZW", "TilesLZW.tif", "image/tiff", tiles(COMPRESSION_LZW), true},
            {"a TIFF in 256 x 256 tiles, uncompressed", "TilesRaw.tif", "image/tiff", tiles(COMPRESSION_NONE),
             true},
            {"a TIFF of one 2,048 x 2,048 tile", "OneTile.tif", "image/tiff",
             pw::tiff({.width = 2048,
                       .height = 2048,
                       .pattern = halves,
                       .compression = COMPRESSION_ADOBE_DEFLATE,
                       .tileWidth = 2048,
                       .tileHeight = 2048}),
             true},
            {"a few bytes claiming one LZW tile", "ClaimedTile.tif", "image/tiff",
             claiming(pw::TIFFClaim::oneTile, COMPRESSION_LZW), false, reason, 64},
            {"a few bytes claiming a strip of each plane", "ClaimedPlanes.tif", "image/tiff",
             claiming(pw::TIFFClaim::stripOfEachPlane, COMPRESSION_LZW), false, reason, 64}};
}

/// The damaged pictures, the JPEG files whose ends differ, each taken or refused as its rows are, and
/// the tiled TIFF files.
std::vector<Picture> everyPicture() {
    std::vector<Picture> out = damagedPictures();
    for (jpegendings::Ending& e : jpegendings::endings())
        out.push_back({e.name, e.file, "image/jpeg", std::move(e.data), e.whole});
    for (Picture& p : tiledTIFFs())
        out.push_back(std::move(p));
    return out;
}

struct PasteRefusals : shelltest::ShellApp {
    EditorWindowController* tab = nullptr;
    fs::path pictures = root / "pictures";
    /// An agent connected to the window's document.
    MCPHost agent;
    /// The toasts posted for the tab since the last `take`.
    QStringList toasts;

    PasteRefusals() {
        start();
        tab = &app->shell().newDocument();
        tab->canvas().setFocus();
        agent.documents = [this] { return std::vector<Editor*>{&tab->editor()}; };
        agent.activeDocument = [this] { return &tab->editor(); };
        fs::create_directories(pictures);
        QObject::connect(&ToastCenter::instance(), &ToastCenter::posted, &tab->canvas(),
                         [this](const Editor* editor, const QString& message) {
                             if (editor == &tab->editor())
                                 toasts.push_back(message);
                         });
    }

    fs::path write(const char* name, const pw::Bytes& data) const {
        const fs::path file = pictures / name;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        return file;
    }
    [[nodiscard]] const Document& document() const { return tab->editor().document(); }
    [[nodiscard]] std::size_t steps() const { return tab->editor().undoStack().size(); }
    QStringList take() { return std::exchange(toasts, {}); }

    /// The paste key on the canvas with `data` on the system clipboard.
    void paste(QMimeData* data) {
        QGuiApplication::clipboard()->setMimeData(data);
        tab->canvas().setFocus();
        QTest::keyClick(&tab->canvas(), Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::processEvents();
    }
    /// A drop of `data` in the middle of the canvas, as a file manager or another program drops.
    void drop(const QMimeData& data) {
        CanvasView& canvas = tab->canvas();
        const QPoint at = canvas.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&canvas, &enter);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&canvas, &dropped);
        QCoreApplication::processEvents();
    }
    /// An agent's rectangle filled with the image file at `path`; its error text, or nothing.
    QString agentImage(const QString& path) {
        std::optional<ToolResult> out;
        const Json nodes = {
            {{"type", "rectangle"}, {"fill", {{"type", "image"}, {"path", path.toStdString()}}}}};
        agent.endpoint().toolbox().call("create_nodes", Args(Json{{"nodes", nodes}}), 0,
                                        [&](ToolResult r) { out = std::move(r); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return out.has_value(); }));
        if (!out)
            return QStringLiteral("no answer");
        return out->isError ? QString::fromStdString(out->content[0]["text"].get<std::string>()) : QString();
    }
    /// File › Place image by its key, choosing `path` in its dialog.
    void placeImage(const QString& path) {
        QTimer watch;
        bool answered = false;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || answered)
                return;
            answered = true;
            dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept();
        });
        watch.start(0);
        QTest::keyClick(&tab->canvas(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        QCoreApplication::processEvents();
        EXPECT_TRUE(answered) << "no file dialog came";
    }
};

TEST_F(PasteRefusals, EveryRoadTakesOrRefusesAPictureAlike) {
    const QString unreadable = QStringLiteral(" could not be placed: it is no image Pelto can read");
    for (const Picture& p : everyPicture()) {
        SCOPED_TRACE(p.name);
        const QString path = QString::fromStdString(write(p.file, p.data).string());
        const QString named = QStringLiteral("\u201c%1\u201d").arg(QString::fromLatin1(p.file)) + unreadable;
        // Data as a program in this process puts it, and as the system clipboard hands over another
        // program's: beside its own type, the image Qt's readers make of it (made here, so that what
        // Qt's readers take does not count as a road's cost).
        const QImage decodedByQt = QImage::fromData(bytesOf(p.data));
        const auto data = [&](bool withQtImage) {
            auto* d = new QMimeData;
            d->setData(QString::fromLatin1(p.type), bytesOf(p.data));
            if (withQtImage)
                d->setImageData(decodedByQt);
            return d;
        };
        const auto files = [&] {
            auto* d = new QMimeData;
            d->setUrls({QUrl::fromLocalFile(path)});
            return d;
        };
        QString agentSaid;
        struct Road {
            const char* name;
            std::function<void()> act;
            /// What is said of a refused picture, as a toast or as the agent's error.
            QString message;
            bool byAgent = false;
        };
        const Road roads[] = {
            {"File > Place image", [&] { placeImage(path); }, named},
            {"a drop of the file", [&] { drop(*std::unique_ptr<QMimeData>(files())); }, named},
            {"the paste key with the file copied", [&] { paste(files()); }, named},
            {"the paste key with the picture's data", [&] { paste(data(false)); },
             QStringLiteral("The picture on the clipboard") + unreadable},
            {"the paste key with another program's picture data", [&] { paste(data(true)); },
             QStringLiteral("The picture on the clipboard") + unreadable},
            {"a drop of the picture's data", [&] { drop(*std::unique_ptr<QMimeData>(data(true))); },
             QStringLiteral("The dropped picture") + unreadable},
            {"an agent's image paint", [&] { agentSaid = agentImage(path); },
             QStringLiteral("image: cannot read %1 (%2)").arg(path, QString::fromLatin1(p.agentReason)),
             true},
        };
        for (const Road& road : roads) {
            SCOPED_TRACE(road.name);
            const std::int64_t layers = document().nodeCount();
            const std::size_t images = document().images()->size();
            const std::size_t before = steps();
            take();
            agentSaid.clear();
            const long grew = residentpeak::growthMiB(road.act);
            if (p.costBoundMiB > 0) {
                EXPECT_LT(grew, p.costBoundMiB) << "MiB more resident memory at the peak";
            }
            const QStringList said =
                road.byAgent ? (agentSaid.isEmpty() ? QStringList{} : QStringList{agentSaid}) : take();
            if (p.taken) {
                EXPECT_GT(document().nodeCount(), layers) << "no layer was made";
                EXPECT_TRUE(said.isEmpty()) << said.join(u'\n').toStdString();
                continue;
            }
            EXPECT_EQ(document().nodeCount(), layers) << "a layer was made";
            EXPECT_EQ(document().images()->size(), images) << "the bytes went into the document";
            EXPECT_EQ(steps(), before);
            EXPECT_EQ(said.join(u'\n').toStdString(), road.message.toStdString());
        }
    }
}

/// `count` characters of ordinary text, in lines of 80.
QString words(qsizetype count) {
    QString text;
    text.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        text += (i % 81 == 80) ? QChar(u'\n') : QChar(u'a' + static_cast<char16_t>(i % 26));
    return text;
}

/// `count` characters outside the Basic Multilingual Plane (two UTF-16 units each).
QString emoji(qsizetype count) {
    QString text;
    text.reserve(2 * count);
    for (qsizetype i = 0; i < count; ++i)
        text += QString::fromUcs4(U"\U0001F600");
    return text;
}

TEST_F(PasteRefusals, TheWholeTextOfAnEditedLayerKeepsWithinTheLimit) {
    const QString tooLong = QStringLiteral(" characters, more than the 10,000 a text layer can hold.");
    struct Case {
        const char* name;
        /// The layer's text before; the edit opens with all of it selected, `atEnd` moves the caret
        /// after it.
        QString before;
        bool atEnd;
        /// What is pasted, typed (a key's text) or committed by the input method.
        enum class How { paste, type, compose } how;
        QString given;
        /// The refusal's count; 0 when the text goes in.
        int refusedAt;
    };
    const Case cases[] = {
        {"10,001 pasted over a word", "Hello", false, Case::How::paste, words(10'001), 10'001},
        {"100,000 pasted after a word", "Hello", true, Case::How::paste, words(100'000), 100'005},
        {"2,000 pasted after 9,000", words(9'000), true, Case::How::paste, words(2'000), 11'000},
        {"10,000 outside the BMP pasted over a word", "Hello", false, Case::How::paste, emoji(10'000), 0},
        {"10,000 pasted over 9,000", words(9'000), false, Case::How::paste, words(10'000), 0},
        {"1,000 pasted after 9,000", words(9'000), true, Case::How::paste, words(1'000), 0},
        {"a letter typed after 10,000", words(10'000), true, Case::How::type, "x", 10'001},
        {"a letter typed after 9,999", words(9'999), true, Case::How::type, "x", 0},
        {"an emoji composed after 10,000", words(10'000), true, Case::How::compose, emoji(1), 10'001},
        {"2,000 composed after 9,000", words(9'000), true, Case::How::compose, words(2'000), 11'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NodeID text;
        tab->editor().perform("Fixture", [&](Document& d) {
            text = d.create(NodeKind::text, "Text", tab->editor().currentPage(), std::nullopt, [&](Node& n) {
                n.text = Cow<TextData>(TextData(c.before.toStdU16String(), TextStyle{}));
            });
        });
        tab->editor().select(text);
        CanvasView& canvas = tab->canvas();
        canvas.setFocus();
        QTest::keyClick(&canvas, Qt::Key_Return); // opens the layer with all its text selected
        ASSERT_TRUE(tab->interaction().textEdit());
        if (c.atEnd)
            QTest::keyClick(&canvas, Qt::Key_End, Qt::ControlModifier);
        take();
        switch (c.how) {
        case Case::How::paste:
            paste([&] {
                auto* d = new QMimeData;
                d->setText(c.given);
                return d;
            }());
            break;
        case Case::How::type:
            QTest::keyClick(&canvas, c.given.front().toLatin1());
            break;
        case Case::How::compose: {
            QInputMethodEvent composed;
            composed.setCommitString(c.given);
            QApplication::sendEvent(&canvas, &composed);
            break;
        }
        }
        const std::u16string now = (*document().find(text)->text)->characters;
        if (c.refusedAt > 0) {
            EXPECT_EQ(now, c.before.toStdU16String()) << "the text is as it was";
            EXPECT_EQ(take(), QStringList{QStringLiteral("The text would have %1")
                                              .arg(QLocale(QLocale::English).toString(c.refusedAt)) +
                                          tooLong});
        } else {
            EXPECT_EQ(now, ((c.atEnd ? c.before : QString()) + c.given).toStdU16String());
            EXPECT_TRUE(take().isEmpty());
        }
        QTest::keyClick(&canvas, Qt::Key_Escape);
        EXPECT_FALSE(tab->interaction().textEdit());
    }
}

TEST_F(PasteRefusals, ARefusedSVGOnTheClipboardIsNamedAsWhatWasPasted) {
    QString deep = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="30" height="20">)");
    for (int i = 0; i < 300; ++i)
        deep += QStringLiteral("<g>");
    deep += QStringLiteral(R"(<rect width="30" height="20"/>)");
    for (int i = 0; i < 300; ++i)
        deep += QStringLiteral("</g>");
    deep += QStringLiteral("</svg>");
    const QString said = QStringLiteral("The pasted SVG nests its elements more than 256 levels deep.");
    struct Road {
        const char* name;
        std::function<QMimeData*()> data;
    };
    const Road roads[] = {
        {"as text",
         [&] {
             auto* d = new QMimeData;
             d->setText(deep);
             return d;
         }},
        {"as SVG data",
         [&] {
             auto* d = new QMimeData;
             d->setData(QStringLiteral("image/svg+xml"), deep.toUtf8());
             return d;
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const std::int64_t layers = document().nodeCount();
        take();
        paste(road.data());
        EXPECT_EQ(document().nodeCount(), layers);
        EXPECT_EQ(take(), QStringList{said});
    }
}

} // namespace
} // namespace pelto::pasterefusalstest
