// The pictures of a folder or album moodboard in a real tab, synced by the tab's own syncer on its
// worker threads: a BMP with an alpha band keeps its transparency as an outside decoder sees it, a
// picture that cannot be read is named and passed over while the rest of the board syncs (when placed,
// on "Try again", on the sync button and after the document is opened again), and the folder dialog
// offered for a board whose folder is gone opens where the other picture dialogs open.

#include "app/canvas/CanvasView.h"
#include "app/windows/EditorWindowController.h"

#include "WindowTestSupport.h"

#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "moodboards/MoodboardFetching.h"
#include "moodboards/MoodboardSyncer.h"
#include "render/image/ImageCodec.h"
#include "render/image/PictureWriters.h"
#include "ui/controls/DialogFolders.h"
#include "ui/controls/IconButton.h"
#include "ui/moodboards/MoodboardSection.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace pelto::moodboardpicturestest {
namespace {

namespace fs = std::filesystem;
namespace pw = picturewriters;

void write(const fs::path& file, const pw::Bytes& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

QAction* item(const QMenu& menu, const QString& title) {
    for (QAction* a : menu.actions())
        if (a->text() == title)
            return a;
    return nullptr;
}

struct Tab {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<windowtest::NullRenderer> renderer = std::make_shared<windowtest::NullRenderer>();
    windowtest::DroppingExecutor executor;
    std::unique_ptr<EditorWindowController> tab;

    explicit Tab(Document document = Document()) {
        tab = std::make_unique<EditorWindowController>(std::make_unique<Editor>(std::move(document), clock),
                                                       renderer, executor, clock);
        tab->rootWidget()->resize(1200, 800);
        tab->rootWidget()->show();
    }
    [[nodiscard]] Editor& editor() const { return tab->editor(); }
    [[nodiscard]] MoodboardSyncer& syncer() const {
        auto* syncer = dynamic_cast<MoodboardSyncer*>(editor().moodboards());
        EXPECT_NE(syncer, nullptr);
        return *syncer;
    }
    /// Runs the event loop, stepping the clock the syncer waits on, until `done` holds.
    bool waitFor(const std::function<bool()>& done) const {
        return QTest::qWaitFor(
            [&] {
                clock->advance(0.05);
                return done();
            },
            30000);
    }
    /// Drops the folder on the canvas's middle, as a person drags it from a file manager; the frame.
    std::optional<NodeID> dropFolder(const fs::path& folder) {
        CanvasView& canvas = tab->canvas();
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(QString::fromStdString(folder.string()))});
        const QPoint at = canvas.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(&canvas, &enter);
        QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(&canvas, &drop);
        delete data;
        if (!drop.isAccepted() || editor().selection().size() != 1)
            return std::nullopt;
        return editor().selection().front();
    }
    /// The album chosen from the canvas menu's "Place Photos album"; the frame.
    std::optional<NodeID> placeAlbum(const QString& album) {
        const auto menu = tab->contextMenu(Point{0, 0}, true);
        QAction* place = item(*menu, QStringLiteral("Place Photos album"));
        QAction* choice = place && place->menu() ? item(*place->menu(), album) : nullptr;
        if (choice == nullptr)
            return std::nullopt;
        choice->trigger();
        if (editor().selection().size() != 1)
            return std::nullopt;
        return editor().selection().front();
    }
    /// The names of the frame's pictures, in child order.
    [[nodiscard]] std::vector<std::string> pictures(NodeID frame) const {
        std::vector<std::string> out;
        const Node* node = editor().document().find(frame);
        if (node == nullptr)
            return out;
        for (const NodeID child : *node->children)
            if (const Node* picture = editor().document().find(child); picture && picture->moodboardItem)
                out.push_back(picture->name);
        return out;
    }
    /// Waits until the frame holds the pictures `names` and its sync is over; what it says then.
    std::optional<std::string> settled(NodeID frame, const std::vector<std::string>& names) const {
        const bool done = waitFor([&] { return syncer().isIdle() && pictures(frame) == names; });
        EXPECT_TRUE(done) << "the board holds " << ::testing::PrintToString(pictures(frame));
        const std::optional<MoodboardStatus> status = syncer().status(frame);
        return status ? status->failure : std::nullopt;
    }
    /// The data stored for the frame's picture `name`.
    [[nodiscard]] std::vector<std::uint8_t> stored(NodeID frame, const std::string& name) const {
        const Document& doc = editor().document();
        for (const NodeID child : *doc.find(frame)->children) {
            const Node* picture = doc.find(child);
            if (picture == nullptr || picture->name != name || picture->fills->empty())
                continue;
            const auto image = doc.images()->find(*picture->fills->front().imageHash);
            if (image != doc.images()->end())
                return image->second->data();
        }
        return {};
    }
};

/// The pixel at (x, y) of `file` flattened over white by ImageMagick; nothing when it cannot say.
std::optional<QColor> overWhiteByImageMagick(const fs::path& file, int x, int y) {
    QProcess convert;
    convert.start(QStringLiteral("convert"),
                  {QString::fromStdString(file.string()), QStringLiteral("-background"),
                   QStringLiteral("white"), QStringLiteral("-flatten"), QStringLiteral("-format"),
                   QStringLiteral("%[fx:int(255*p{%1,%2}.r+0.5)],%[fx:int(255*p{%1,%2}.g+0.5)],"
                                  "%[fx:int(255*p{%1,%2}.b+0.5)]")
                       .arg(x)
                       .arg(y),
                   QStringLiteral("info:")});
    if (!convert.waitForFinished(30000) || convert.exitCode() != 0)
        return std::nullopt;
    const QStringList parts = QString::fromUtf8(convert.readAllStandardOutput()).trimmed().split(',');
    if (parts.size() != 3)
        return std::nullopt;
    return QColor(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
}

/// The stored picture's pixel at (x, y) drawn over white.
std::optional<QColor> overWhite(const std::vector<std::uint8_t>& data, int x, int y) {
    const BitmapPtr picture = ImageCodec::thumbnail(data, 4096);
    if (!picture || x >= picture->width() || y >= picture->height())
        return std::nullopt;
    const std::uint32_t p = picture->row32(y)[x]; // premultiplied
    const int clear = 255 - int(p >> 24);
    return QColor(int((p >> 16) & 0xFF) + clear, int((p >> 8) & 0xFF) + clear, int(p & 0xFF) + clear);
}

// A 32-bit BMP whose lower half is half transparent, written by ImageMagick as it writes any BMP with
// alpha (a V5 header with an alpha mask), on a folder board and on a Pictures album board: the board
// stores it with its transparency, so over white its band is as light as ImageMagick draws it.
TEST(MoodboardPictures, ABMPWithAlphaKeepsItsTransparencyOnFolderAndAlbumBoards) {
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
        GTEST_SKIP() << "ImageMagick is not installed (scripts/install-deps.sh installs it)";
    QTemporaryDir temporary;
    const fs::path folder = fs::path(temporary.path().toStdString()) / "Band";
    fs::create_directories(folder);
    const fs::path band = folder / "band.bmp";
    QProcess convert;
    convert.start(QStringLiteral("convert"),
                  {QStringLiteral("-size"), QStringLiteral("64x64"), QStringLiteral("xc:rgb(207,31,31)"),
                   QStringLiteral("-alpha"), QStringLiteral("set"), QStringLiteral("-region"),
                   QStringLiteral("64x32+0+32"), QStringLiteral("-channel"), QStringLiteral("A"),
                   QStringLiteral("-evaluate"), QStringLiteral("set"), QStringLiteral("50%"),
                   QStringLiteral("+channel"), QStringLiteral("+region"),
                   QString::fromStdString(band.string())});
    ASSERT_TRUE(convert.waitForFinished(30000) && convert.exitCode() == 0)
        << convert.readAllStandardError().data();
    const QString albumName = QStringLiteral("Band album");
    const fs::path album =
        fs::path(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString()) /
        albumName.toStdString();
    fs::create_directories(album);
    fs::copy_file(band, album / "band.bmp", fs::copy_options::overwrite_existing);

    const std::optional<QColor> expected = overWhiteByImageMagick(band, 5, 50);
    ASSERT_TRUE(expected);
    ASSERT_GT(expected->red(), 200) << "the band is light over white";

    struct Case {
        const char* board;
        std::function<std::optional<NodeID>(Tab&)> place;
    };
    const Case cases[] = {
        {"a dropped folder", [&](Tab& t) { return t.dropFolder(folder); }},
        {"a Pictures album", [&](Tab& t) { return t.placeAlbum(albumName); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        Tab t;
        const std::optional<NodeID> frame = c.place(t);
        ASSERT_TRUE(frame);
        EXPECT_EQ(t.settled(*frame, {"band"}), std::nullopt);
        const std::vector<std::uint8_t> stored = t.stored(*frame, "band");
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(stored[0], 0x89) << "stored as PNG, which keeps alpha";
        const std::optional<QColor> shown = overWhite(stored, 5, 50);
        ASSERT_TRUE(shown);
        for (const auto& [mine, theirs] : {std::pair{shown->red(), expected->red()},
                                           {shown->green(), expected->green()},
                                           {shown->blue(), expected->blue()}})
            EXPECT_NEAR(mine, theirs, 3) << "ours " << shown->name().toStdString() << ", ImageMagick's "
                                         << expected->name().toStdString();
        // The opaque half stays the picture's red.
        const std::optional<QColor> top = overWhite(stored, 5, 10);
        ASSERT_TRUE(top);
        EXPECT_NEAR(top->red(), 207, 3);
        EXPECT_NEAR(top->green(), 31, 3);
    }
    fs::remove_all(album);
}

// A folder with two sound pictures and damaged ones (a BMP cut short, and one whose header claims an
// absurd size): the sound pictures arrive and the damaged are named once, never "Couldn't read the
// board", when the board is placed, on "Try again", on the sync button and when the document is opened
// again; a picture added to the folder afterwards still arrives.
TEST(MoodboardPictures, APictureThatCannotBeReadIsNamedAndTheRestOfTheBoardSyncs) {
    const pw::Pattern blue = [](int, int) { return pw::RGBA8{30, 60, 200, 255}; };
    const pw::Bytes sound = pw::bmp({.width = 24, .height = 16, .pixels = pw::bmpRows(24, 16, 24, blue)});
    pw::Bytes cut = pw::bmp({.width = 64, .height = 64, .pixels = pw::bmpRows(64, 64, 24, blue)});
    cut.resize(cut.size() / 2);
    const pw::Bytes absurd =
        pw::bmp({.width = 1000000, .height = 1000000, .pixels = pw::bmpRows(8, 8, 24, blue)});

    struct Case {
        std::vector<std::pair<std::string, const pw::Bytes*>> damaged;
        std::string says;
    };
    const Case cases[] = {
        {{{"cut.bmp", &cut}}, "Couldn't read the picture \u201Ccut.bmp\u201D"},
        {{{"huge.bmp", &absurd}}, "Couldn't read the picture \u201Chuge.bmp\u201D"},
        {{{"cut.bmp", &cut}, {"huge.bmp", &absurd}}, "Couldn't read 2 pictures: cut.bmp, huge.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        QTemporaryDir temporary;
        const fs::path folder = fs::path(temporary.path().toStdString()) / "Scans";
        fs::create_directories(folder);
        write(folder / "a.bmp", sound);
        write(folder / "b.bmp", sound);
        for (const auto& [name, bytes] : c.damaged)
            write(folder / name, *bytes);

        std::optional<Document> saved;
        {
            Tab t;
            const std::optional<NodeID> frame = t.dropFolder(folder);
            ASSERT_TRUE(frame);
            EXPECT_EQ(t.settled(*frame, {"a", "b"}), c.says) << "when placed";

            // "Try again" from the board's menu.
            const auto menu = t.tab->contextMenu(Point{0, 0}, false);
            QAction* retry = item(*menu, QStringLiteral("Try again"));
            ASSERT_NE(retry, nullptr);
            retry->trigger();
            EXPECT_EQ(t.settled(*frame, {"a", "b"}), c.says) << "after Try again";

            // The inspector's sync button, with a new picture in the folder.
            write(folder / "c.bmp", sound);
            // The section is no QObject of its own kind to find by: the one shown, ready to sync.
            MoodboardSection* section = nullptr;
            ASSERT_TRUE(t.waitFor([&] {
                section = nullptr;
                for (QWidget* w : t.tab->rootWidget()->findChildren<QWidget*>())
                    if (auto* s = dynamic_cast<MoodboardSection*>(w);
                        s && s->isVisible() && s->syncButton().isEnabled())
                        section = s;
                return section != nullptr;
            })) << "no sync button to press";
            QTest::mouseClick(&section->syncButton(), Qt::LeftButton);
            EXPECT_EQ(t.settled(*frame, {"a", "b", "c"}), c.says) << "after the sync button";
            saved = DocumentFile::document(DocumentFile::containerData(t.editor().document()));
        }

        // The document opened again syncs its board on opening.
        write(folder / "d.bmp", sound);
        Tab reopened(std::move(*saved));
        const std::vector<NodeID> top =
            reopened.editor().document().children(reopened.editor().currentPage());
        ASSERT_EQ(top.size(), 1u);
        EXPECT_EQ(reopened.settled(top.front(), {"a", "b", "c", "d"}), c.says) << "after opening again";
    }
}

// The folder dialog that a board whose folder is gone offers from its menu opens where the program's
// other picture dialogs open, not in the process's working folder, and the folder chosen there is the
// board's.
TEST(MoodboardPictures, TheFolderDialogOfAMissingFolderOpensWhereThePictureDialogsOpen) {
    QTemporaryDir temporary;
    const fs::path folder = fs::path(temporary.path().toStdString()) / "Gone";
    const fs::path other = fs::path(temporary.path().toStdString()) / "Found";
    fs::create_directories(folder);
    fs::create_directories(other);
    const pw::Pattern blue = [](int, int) { return pw::RGBA8{30, 60, 200, 255}; };
    write(folder / "a.bmp", pw::bmp({.width = 8, .height = 8, .pixels = pw::bmpRows(8, 8, 24, blue)}));
    write(other / "b.bmp", pw::bmp({.width = 8, .height = 8, .pixels = pw::bmpRows(8, 8, 24, blue)}));
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));

    Tab t;
    const std::optional<NodeID> frame = t.dropFolder(folder);
    ASSERT_TRUE(frame);
    EXPECT_EQ(t.settled(*frame, {"a"}), std::nullopt);
    fs::remove_all(folder);
    const std::string missing(message(MoodboardError::folderMissing));
    ASSERT_TRUE(t.waitFor([&] {
        const std::optional<MoodboardStatus> status = t.syncer().status(*frame);
        return status && status->failure == missing;
    })) << "the board never noticed its folder went";

    const QString expected = DialogFolders::start(DialogFolders::Kind::pictures);
    QString opened;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !opened.isEmpty())
            return;
        opened = dialog->directory().absolutePath();
        dialog->selectFile(QString::fromStdString(other.string()));
        static_cast<QDialog*>(dialog)->accept();
    });
    watch.start(0);
    const auto menu = t.tab->contextMenu(Point{0, 0}, false);
    QAction* choose = item(*menu, QStringLiteral("Choose another folder\u2026"));
    ASSERT_NE(choose, nullptr);
    choose->trigger();
    watch.stop();
    EXPECT_EQ(opened.toStdString(), QDir(expected).absolutePath().toStdString());
    EXPECT_NE(opened, QDir::currentPath()) << "the process's working folder";
    EXPECT_EQ(t.settled(*frame, {"b"}), std::nullopt) << "the chosen folder is the board's";
    EXPECT_EQ(DialogFolders::start(DialogFolders::Kind::pictures).toStdString(),
              QDir(QString::fromStdString(other.string())).absolutePath().toStdString())
        << "the next picture dialog opens where this one was answered";
}

} // namespace
} // namespace pelto::moodboardpicturestest
