// The moodboard items of a tab's canvas menu on the real controller: the picture folders of the
// Pictures folder as albums, the chosen one placed as a moodboard at the click, and "Sync moodboard"
// and "Stop syncing" acting on the chosen moodboards of that tab.

#include "app/canvas/CanvasView.h"
#include "app/windows/EditorWindowController.h"

#include "WindowTestSupport.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "moodboards/MoodboardFetching.h"
#include "moodboards/MoodboardSyncer.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

namespace pelto {
namespace {

struct MoodboardMenuFixture : ::testing::Test {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<windowtest::NullRenderer> renderer = std::make_shared<windowtest::NullRenderer>();
    windowtest::DroppingExecutor executor;
    QString album;

    void SetUp() override {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        album = pictures + QStringLiteral("/Menu test album");
        QDir().mkpath(album);
        QFile picture(album + QStringLiteral("/a.png"));
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.write("not read by the menu");
    }
    void TearDown() override { QDir(album).removeRecursively(); }

    std::unique_ptr<EditorWindowController> make() {
        auto controller = std::make_unique<EditorWindowController>(
            std::make_unique<Editor>(Document(), clock), renderer, executor, clock);
        controller->rootWidget()->resize(1200, 800);
        controller->rootWidget()->show();
        return controller;
    }
};

QAction* item(const QMenu& menu, const QString& title) {
    for (QAction* a : menu.actions()) {
        if (a->text() == title)
            return a;
    }
    return nullptr;
}

TEST_F(MoodboardMenuFixture, AChosenAlbumBecomesAMoodboardAtTheClick) {
    auto tab = make();
    const auto menu = tab->contextMenu(Point{500, 400}, true);
    QAction* place = item(*menu, QStringLiteral("Place Photos album"));
    ASSERT_NE(place, nullptr);
    ASSERT_NE(place->menu(), nullptr);
    QAction* choice = item(*place->menu(), QStringLiteral("Menu test album"));
    ASSERT_NE(choice, nullptr);
    choice->trigger();
    Editor& editor = tab->editor();
    ASSERT_EQ(editor.selection().size(), 1u);
    const Node* frame = editor.document().find(editor.selection().front());
    ASSERT_TRUE(frame != nullptr && frame->moodboard);
    EXPECT_EQ((*frame->moodboard)->link, MoodboardLink::photos("Menu test album", std::nullopt));
    EXPECT_EQ(editor.undoName(), "Add moodboard");
    // Centred on the click.
    EXPECT_EQ(frame->transform.translation(), (Point{500 - 800, 400 - 152}));
}

TEST_F(MoodboardMenuFixture, SyncAndStopSyncingActOnTheChosenMoodboard) {
    auto tab = make();
    Editor& editor = tab->editor();
    ASSERT_TRUE(tab->canvas().placeHooks.insertMoodboard);
    const std::optional<NodeID> frame = tab->canvas().placeHooks.insertMoodboard(
        MoodboardLink(MoodboardService::arena, "walls"), Point{0, 0}, std::nullopt);
    ASSERT_TRUE(frame);
    auto* syncer = dynamic_cast<MoodboardSyncer*>(editor.moodboards());
    ASSERT_NE(syncer, nullptr);
    EXPECT_TRUE(syncer->isSyncing(*frame));
    {
        const auto menu = tab->contextMenu(Point{0, 0}, false);
        QAction* sync = item(*menu, QStringLiteral("Sync moodboard"));
        ASSERT_NE(sync, nullptr);
        EXPECT_FALSE(sync->isEnabled()) << "it syncs already";
    }
    syncer->cancel(*frame);
    {
        const auto menu = tab->contextMenu(Point{0, 0}, false);
        QAction* sync = item(*menu, QStringLiteral("Sync moodboard"));
        ASSERT_TRUE(sync != nullptr && sync->isEnabled());
        sync->trigger();
        EXPECT_TRUE(syncer->isSyncing(*frame));
        QAction* stop = item(*menu, QStringLiteral("Stop syncing"));
        ASSERT_NE(stop, nullptr);
        stop->trigger();
    }
    EXPECT_EQ(editor.undoName(), "Stop syncing moodboard");
    EXPECT_FALSE(editor.document().find(*frame)->moodboard);
    EXPECT_FALSE(syncer->isSyncing(*frame));
}

TEST_F(MoodboardMenuFixture, AFailedBoardOffersItsPageAndItsRecovery) {
    auto tab = make();
    Editor& editor = tab->editor();
    std::vector<QUrl> opened;
    tab->openURL = [&](const QUrl& url) { opened.push_back(url); };
    auto* syncer = dynamic_cast<MoodboardSyncer*>(editor.moodboards());
    ASSERT_NE(syncer, nullptr);

    // A web board that failed for a passing reason: its page, and "Try again", which syncs.
    const std::optional<NodeID> web = tab->canvas().placeHooks.insertMoodboard(
        MoodboardLink(MoodboardService::arena, "walls"), Point{0, 0}, std::nullopt);
    ASSERT_TRUE(web);
    syncer->cancel(*web);
    syncer->set(*web, MoodboardStatus{.failure = std::string(message(MoodboardError::offline))});
    {
        const auto menu = tab->contextMenu(Point{0, 0}, false);
        QAction* open = item(*menu, QStringLiteral("Open on Are.na"));
        ASSERT_NE(open, nullptr);
        open->trigger();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened.front().scheme(), QStringLiteral("https"));
        QAction* retry = item(*menu, QStringLiteral("Try again"));
        ASSERT_NE(retry, nullptr);
        retry->trigger();
        EXPECT_TRUE(syncer->isSyncing(*web));
    }
    syncer->cancel(*web);

    // A picture album that is gone: "Choose album" lists the albums, and the chosen one is linked.
    const std::optional<NodeID> photos = tab->canvas().placeHooks.insertMoodboard(
        MoodboardLink::photos("Gone album", std::nullopt), Point{0, 2000}, std::nullopt);
    ASSERT_TRUE(photos);
    syncer->cancel(*photos);
    syncer->set(*photos, MoodboardStatus{.failure = std::string(message(MoodboardError::albumMissing))});
    const auto menu = tab->contextMenu(Point{0, 2000}, false);
    EXPECT_EQ(item(*menu, QStringLiteral("Choose another album\u2026")), nullptr) << "the submenu instead";
    QAction* choose = item(*menu, QStringLiteral("Choose album"));
    ASSERT_TRUE(choose != nullptr && choose->menu() != nullptr);
    QAction* album = item(*choose->menu(), QStringLiteral("Menu test album"));
    ASSERT_NE(album, nullptr);
    album->trigger();
    EXPECT_EQ((*editor.document().find(*photos)->moodboard)->link,
              MoodboardLink::photos("Menu test album", std::nullopt));

    // Without access to the pictures the offer is to use them here, not an album list.
    syncer->cancel(*photos);
    syncer->set(*photos, MoodboardStatus{.failure = std::string(message(MoodboardError::photosNoAccess))});
    const auto denied = tab->contextMenu(Point{0, 2000}, false);
    EXPECT_EQ(item(*denied, QStringLiteral("Choose album")), nullptr);
    EXPECT_NE(item(*denied, QStringLiteral("Use this album on this computer")), nullptr);
}

} // namespace
} // namespace pelto
