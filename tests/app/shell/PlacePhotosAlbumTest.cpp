// File › Place Photos album in the real menu bar: the picture folders of the Pictures folder, read
// again each time the menu opens, and the chosen album placed as a moodboard in the front document.

#include "ShellTestSupport.h"

#include "app/canvas/CanvasView.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/WindowShell.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStandardPaths>

namespace pelto {
namespace {

struct PlaceAlbumFixture : shelltest::ShellApp {
    QString album;
    PlaceAlbumFixture() {
        start();
        album = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) +
                QStringLiteral("/Shell album");
    }
    ~PlaceAlbumFixture() override { QDir(album).removeRecursively(); }

    QMenu& albums() const {
        QMenu* file = bar->menu(QStringLiteral("File"));
        EXPECT_NE(file, nullptr);
        for (QAction* a : file->actions())
            if (a->text() == QStringLiteral("Place Photos album") && a->menu())
                return *a->menu();
        ADD_FAILURE() << "no Place Photos album";
        return *file;
    }
};

QAction* titled(QMenu& menu, const QString& title) {
    for (QAction* a : menu.actions())
        if (a->text() == title)
            return a;
    return nullptr;
}

TEST_F(PlaceAlbumFixture, AnAlbumMadeSinceShowsAndIsPlacedInTheFrontDocument) {
    EditorWindowController& tab = app->shell().newDocument();
    QMenu& menu = albums();
    Q_EMIT menu.aboutToShow();
    EXPECT_EQ(titled(menu, QStringLiteral("Shell album")), nullptr);

    QDir().mkpath(album);
    QFile picture(album + QStringLiteral("/a.jpg"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("listed by name only");
    picture.close();
    Q_EMIT menu.aboutToShow();
    QAction* item = titled(menu, QStringLiteral("Shell album"));
    ASSERT_NE(item, nullptr);
    item->trigger();

    Editor& editor = tab.editor();
    ASSERT_EQ(editor.selection().size(), 1u);
    const Node* frame = editor.document().find(editor.selection().front());
    ASSERT_TRUE(frame != nullptr && frame->moodboard);
    EXPECT_EQ((*frame->moodboard)->link, MoodboardLink::photos("Shell album", std::nullopt));
    EXPECT_EQ(editor.undoName(), "Add moodboard");
}

} // namespace
} // namespace pelto
