// A folder of BMP pictures dropped on a tab's canvas: the window's own syncer reads the folder on its
// worker threads, the picture arrives as the moodboard's item, and the canvas draws it the right way
// up (BMP rows are stored from the bottom).

#include "app/canvas/CanvasView.h"
#include "app/canvas/TileRenderer.h"
#include "app/windows/EditorWindowController.h"

#include "core/document/tree/Document.h"
#include "core/model/Paint.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "render/image/PictureWriters.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

namespace pelto {
namespace {

namespace pw = picturewriters;

/// The first image-filled layer inside `frame`, if one has arrived.
std::optional<NodeID> pictureIn(const Document& doc, NodeID frame) {
    const Node* node = doc.find(frame);
    if (node == nullptr)
        return std::nullopt;
    for (const NodeID child : *node->children) {
        const Node* item = doc.find(child);
        if (item != nullptr && item->moodboardItem && !item->fills->empty() &&
            item->fills->front().kind == PaintKind::image)
            return child;
    }
    return std::nullopt;
}

TEST(MoodboardFolderDrop, ABMPPictureInADroppedFolderIsDrawnUpright) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString board = folder.filePath(QStringLiteral("Scans"));
    ASSERT_TRUE(QDir().mkpath(board));
    // Red over blue, 24 bits, stored bottom-up as BMP files are.
    const pw::Pattern redOverBlue = [](int, int y) {
        return y < 24 ? pw::RGBA8{230, 20, 20, 255} : pw::RGBA8{20, 20, 230, 255};
    };
    const pw::Bytes picture =
        pw::bmp({.width = 64, .height = 48, .pixels = pw::bmpRows(64, 48, 24, redOverBlue)});
    {
        std::ofstream out((board + QStringLiteral("/scan.bmp")).toStdString(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
    }

    auto clock = std::make_shared<FakeClock>();
    EditorWindowController tab(std::make_unique<Editor>(Document(), clock), makeSceneTileRenderer(nullptr),
                               threadExecutor(), clock);
    tab.rootWidget()->resize(1200, 800);
    tab.rootWidget()->show();
    CanvasView& canvas = tab.canvas();
    Editor& editor = tab.editor();

    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(board)});
    const QPoint at = canvas.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(&canvas, &enter);
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(&canvas, &drop);
    ASSERT_TRUE(drop.isAccepted());
    ASSERT_EQ(editor.selection().size(), 1u);
    const NodeID frame = editor.selection().front();

    // The folder is read and the picture decoded off the main thread; the clock steps the syncer's waits.
    std::optional<NodeID> item;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            clock->advance(0.05);
            item = pictureIn(editor.document(), frame);
            return item.has_value();
        },
        20000))
        << "no picture arrived from the folder";

    // Brought into view, the item is drawn: red on its upper half, blue on its lower.
    const Node& node = *editor.document().find(*item);
    const Point centre =
        editor.document().absoluteTransform(*item).apply(Point{node.size.width / 2, node.size.height / 2});
    editor.setViewport(Viewport{1, {centre.x - canvas.width() / 2.0, centre.y - canvas.height() / 2.0}});
    const QPoint upper(canvas.width() / 2, int(canvas.height() / 2 - node.size.height / 4));
    const QPoint lower(canvas.width() / 2, int(canvas.height() / 2 + node.size.height / 4));
    QRgb top = 0, bottom = 0;
    const bool drawn = QTest::qWaitFor(
        [&] {
            const QImage shown = canvas.grab().toImage();
            top = shown.pixel(upper);
            bottom = shown.pixel(lower);
            return qRed(top) > 180 && qBlue(top) < 80 && qBlue(bottom) > 180 && qRed(bottom) < 80;
        },
        20000);
    EXPECT_TRUE(drawn) << "upper " << std::hex << top << ", lower " << bottom << std::dec << "; item "
                       << node.size.width << " × " << node.size.height;
}

} // namespace
} // namespace pelto
