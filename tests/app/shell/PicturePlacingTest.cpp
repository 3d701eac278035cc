// Pictures in every format the image codec decodes (BMP, TIFF, HEIC, AVIF) placed as a person places
// them in the real window: File › Place image with its key and its file dialog, a drop of the file on
// the canvas, and the paste key with the file or the picture's data on the clipboard. Each becomes a
// layer of the picture's own size whose image the document measures as the codec reads it.

#include "ShellTestSupport.h"

#include "app/canvas/CanvasView.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/ToastView.h"
#include "core/document/tree/Document.h"
#include "core/document/tree/ImageAsset.h"
#include "editor/Editor.h"
#include "render/image/PictureWriters.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace pelto::pictureplacingtest {
namespace {

namespace fs = std::filesystem;
namespace pw = picturewriters;

struct Format {
    const char* name;
    const char* file;
    const char* type; ///< the clipboard's type for the picture's data
    pw::Bytes data;
    Size shown; ///< the size the picture is shown at, upright
};

std::vector<Format> formats() {
    const pw::Pattern red = [](int, int) { return pw::RGBA8{210, 40, 40, 255}; };
    return {
        {"BMP",
         "Scan.bmp",
         "image/bmp",
         pw::bmp({.width = 36, .height = 24, .pixels = pw::bmpRows(36, 24, 24, red)}),
         {36, 24}},
        // Stored 20 wide and 30 high, on its side: shown 30 wide and 20 high.
        {"TIFF", "Print.tif", "image/tiff", pw::tiff({20, 30, false, ORIENTATION_RIGHTTOP, red}), {30, 20}},
        {"HEIC",
         "Photo.heic",
         "image/heic",
         pw::heifFile(heif_compression_HEVC, 40, 24, red, false),
         {40, 24}},
        {"AVIF", "Web.avif", "image/avif", pw::heifFile(heif_compression_AV1, 28, 18, red, false), {28, 18}},
    };
}

struct PicturePlacing : shelltest::ShellApp {
    EditorWindowController* tab = nullptr;
    fs::path pictures = root / "pictures";

    PicturePlacing() {
        start();
        tab = &app->shell().newDocument();
        tab->canvas().setFocus();
        fs::create_directories(pictures);
    }

    fs::path write(const Format& f) const {
        const fs::path file = pictures / f.file;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(f.data.data()), std::streamsize(f.data.size()));
        return file;
    }
    [[nodiscard]] std::vector<NodeID> layers() const {
        return tab->editor().document().children(tab->editor().currentPage());
    }
    /// What `act` added: one layer filled with a picture of `f`'s size, itself of that size.
    void expectPlaced(const Format& f, const std::function<void()>& act, const char* how) {
        SCOPED_TRACE(how);
        const std::vector<NodeID> before = layers();
        act();
        QCoreApplication::processEvents();
        const std::vector<NodeID> after = layers();
        ASSERT_EQ(after.size(), before.size() + 1) << "nothing was placed";
        const Document& doc = tab->editor().document();
        const Node& layer = *doc.find(after.back());
        EXPECT_EQ(layer.size, f.shown);
        ASSERT_FALSE(layer.fills->empty());
        ASSERT_EQ(layer.fills->front().kind, PaintKind::image);
        const auto image = doc.images()->find(*layer.fills->front().imageHash);
        ASSERT_NE(image, doc.images()->end());
        EXPECT_EQ(image->second->pixelSize(), f.shown) << "the document measures the picture";
        EXPECT_TRUE(tab->toast().text().isEmpty()) << tab->toast().text().toStdString();
    }
};

TEST_F(PicturePlacing, EveryFormatTheCodecReadsIsPlacedByDialogDropAndPaste) {
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.name);
        ASSERT_FALSE(f.data.empty()) << "no fixture";
        const fs::path file = write(f);
        const QString path = QString::fromStdString(file.string());

        // File › Place image by its key: the dialog offers the format and places the chosen file.
        QStringList offered;
        expectPlaced(
            f,
            [&] {
                QTimer watch;
                bool answered = false;
                QObject::connect(&watch, &QTimer::timeout, [&] {
                    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                    if (!dialog || answered)
                        return;
                    answered = true;
                    offered = dialog->nameFilters();
                    dialog->selectFile(path);
                    static_cast<QDialog*>(dialog)->accept();
                });
                watch.start(0);
                QTest::keyClick(&tab->canvas(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
                QCoreApplication::processEvents();
                EXPECT_TRUE(answered) << "no file dialog came";
            },
            "Place image");
        ASSERT_FALSE(offered.isEmpty());
        const QString extension = QString::fromStdString(file.extension().string());
        EXPECT_TRUE(offered.front().contains(QStringLiteral("*") + extension))
            << "the dialog's picture filter lists " << extension.toStdString() << ": "
            << offered.front().toStdString();

        // A drop of the file from a file manager.
        expectPlaced(
            f,
            [&] {
                CanvasView& canvas = tab->canvas();
                QMimeData data;
                data.setUrls({QUrl::fromLocalFile(path)});
                const QPoint at = canvas.rect().center();
                QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
                QApplication::sendEvent(&canvas, &enter);
                QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
                QApplication::sendEvent(&canvas, &drop);
                EXPECT_TRUE(drop.isAccepted());
            },
            "drop");

        // The paste key with the file copied in a file manager, and with the picture's own data.
        const auto paste = [&](QMimeData* data) {
            QGuiApplication::clipboard()->setMimeData(data);
            tab->canvas().setFocus();
            QTest::keyClick(&tab->canvas(), Qt::Key_V, Qt::ControlModifier);
        };
        expectPlaced(
            f,
            [&] {
                auto* data = new QMimeData;
                data->setUrls({QUrl::fromLocalFile(path)});
                paste(data);
            },
            "paste of the file");
        expectPlaced(
            f,
            [&] {
                auto* data = new QMimeData;
                data->setData(
                    QString::fromLatin1(f.type),
                    QByteArray(reinterpret_cast<const char*>(f.data.data()), qsizetype(f.data.size())));
                paste(data);
            },
            "paste of the data");
    }
}

} // namespace
} // namespace pelto::pictureplacingtest
