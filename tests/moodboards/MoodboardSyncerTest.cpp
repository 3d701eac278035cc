// The syncer with a fake fetcher that answers only when told and the editor's fake clock: batches and
// statuses, the add/remove/reorder plan, names and links, undo steps, waiting for the user, re-runs,
// cancelling and the delayed syncs of watched folders.

#include "LoopbackServer.h"
#include "MoodboardFixtures.h"

#include "core/document/moodboard/MoodboardOperations.h"
#include "core/document/tree/Document.h"
#include "core/document/tree/ImageAsset.h"
#include "core/model/Node.h"
#include "core/model/Paint.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "moodboards/MoodboardItems.h"
#include "moodboards/MoodboardLocalAccess.h"
#include "moodboards/MoodboardSyncer.h"
#include "moodboards/MoodboardWebFetcher.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace moodboardstest {
using namespace pelto;

namespace {

class FakeFetcher final : public MoodboardFetching {
public:
    std::map<std::string, MoodboardResult<MoodboardBoard>> boards; ///< by the link's board
    std::map<std::string, MoodboardResult<MoodboardBytes>> images; ///< by address; others unreadable
    int boardCalls = 0;
    int imageCalls = 0;

    void board(const MoodboardLink& link, QObject*,
               std::function<void(MoodboardResult<MoodboardBoard>)> done) override {
        ++boardCalls;
        const auto it = boards.find(link.board);
        MoodboardResult<MoodboardBoard> result =
            it == boards.end() ? MoodboardResult<MoodboardBoard>(MoodboardError::notFound) : it->second;
        pending_.push_back([done = std::move(done), result] { done(result); });
    }
    void image(const std::string& url, const MoodboardLink&, QObject*,
               std::function<void(MoodboardResult<MoodboardBytes>)> done) override {
        ++imageCalls;
        const auto it = images.find(url);
        MoodboardResult<MoodboardBytes> result =
            it == images.end() ? MoodboardResult<MoodboardBytes>(MoodboardError::unreadable) : it->second;
        pending_.push_back([done = std::move(done), result] { done(result); });
    }
    int faviconCalls = 0;
    void favicon(MoodboardService, QObject*,
                 std::function<void(MoodboardResult<MoodboardBytes>)> done) override {
        ++faviconCalls;
        pending_.push_back([done = std::move(done)] { done(MoodboardBytes{1, 2, 3}); });
    }
    /// Answers every request made so far; false when there was none.
    bool answer() {
        std::vector<std::function<void()>> now;
        now.swap(pending_);
        for (auto& f : now)
            f();
        return !now.empty();
    }

private:
    std::vector<std::function<void()>> pending_;
};

MoodboardBoard makeBoard(const std::vector<std::string>& ids, bool complete, std::string title = "Board") {
    MoodboardBoard board;
    board.link = MoodboardLink(MoodboardService::arena, "board");
    board.title = std::move(title);
    board.complete = complete;
    for (const std::string& id : ids)
        board.items.push_back({id, "Item " + id, "https://example.test/" + id, "img:" + id});
    return board;
}

struct Fixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Editor editor{Document(), clock};
    std::shared_ptr<FakeFetcher> fetcher = std::make_shared<FakeFetcher>();
    MoodboardSyncer syncer{editor, fetcher};
    NodeID page = editor.document().pages().front();
    std::vector<std::string> labels; ///< every status change of the watched frame; "-" when cleared
    NodeID watched;

    Fixture() {
        QObject::connect(&syncer, &MoodboardSyncer::statusesChanged, [this] {
            const std::optional<MoodboardStatus> status = syncer.status(watched);
            const std::string label = status ? status->label() : "-";
            if (labels.empty() || labels.back() != label)
                labels.push_back(label);
        });
    }

    /// A moodboard frame (no auto layout) showing `present` in that order, having seen `seen` too.
    NodeID frame(const std::vector<std::string>& present, std::vector<std::string> seen = {},
                 MoodboardLink link = MoodboardLink(MoodboardService::arena, "board"),
                 std::string name = "Are.na board", std::string title = "") {
        NodeID made;
        editor.perform("Setup", [&](Document& doc) {
            MoodboardSource source(link, title, {}, 1, {});
            for (const std::string& id : present)
                seen.push_back(id);
            source.seen = seen;
            made = doc.create(NodeKind::frame, name, page, std::nullopt, [&](Node& n) {
                n.size = Size{1600, 304};
                n.moodboard = Cow<MoodboardSource>(source);
            });
            for (const std::string& id : present) {
                doc.create(NodeKind::rectangle, id, made, std::nullopt, [&](Node& n) {
                    n.size = Size{10, 10};
                    n.moodboardItem = MoodboardItemRef{id, "https://example.test/" + id, std::nullopt, false};
                });
            }
        });
        watched = made;
        return made;
    }

    void images(const std::vector<std::string>& ids) {
        for (const std::string& id : ids)
            fetcher->images["img:" + id] = png(30, 20, false);
    }

    /// Lets the colour workers finish and delivers their results, with what falls due now.
    void pump() {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        clock->runDue();
    }

    /// Runs due work, colour workers and answers requests until nothing is left to do now.
    void settle() {
        for (int i = 0; i < 40; ++i) {
            pump();
            (void)fetcher->answer();
        }
    }

    [[nodiscard]] std::vector<std::string> shown(NodeID f) const {
        std::vector<std::string> out;
        const Document& doc = editor.document();
        for (const NodeID child : *doc.node(f)->children) {
            const std::optional<Node> node = doc.node(child);
            out.push_back(node->moodboardItem ? node->moodboardItem->id : "(" + node->name + ")");
        }
        return out;
    }
};

std::vector<std::string> letters(std::string_view text) {
    std::vector<std::string> out;
    for (const char c : text)
        out.emplace_back(1, c);
    return out;
}

} // namespace

TEST(MoodboardSyncerTest, StatusLabels) {
    EXPECT_EQ((MoodboardStatus{0, 0, std::nullopt}.label()), "Loading\u2026");
    EXPECT_EQ((MoodboardStatus{6, 14, std::nullopt}.label()), "Loading 6 of 14");
    EXPECT_EQ((MoodboardStatus{0, 0, "No access to Pictures"}.label()), "No access to Pictures");
}

TEST(MoodboardSyncerTest, FourteenNewItemsArriveInBatchesOfSixSixAndTwo) {
    Fixture f;
    const std::vector<std::string> ids = letters("ABCDEFGHIJKLMN");
    f.fetcher->boards["board"] = makeBoard(ids, true);
    f.images(ids);
    const NodeID frame = f.frame({});
    f.syncer.sync(frame);
    f.settle();
    EXPECT_EQ(f.labels, (std::vector<std::string>{"Loading\u2026", "Loading 0 of 14", "Loading 6 of 14",
                                                  "Loading 12 of 14", "Loading 14 of 14", "-"}));
    EXPECT_EQ(f.shown(frame), ids);
    EXPECT_EQ(f.fetcher->imageCalls, 14);
    EXPECT_FALSE(f.syncer.isSyncing(frame));
    // Synced again with nothing new: straight from loading to no status, and no write.
    f.labels.clear();
    const Document before = f.editor.document();
    f.syncer.sync(frame);
    f.settle();
    EXPECT_EQ(f.labels, (std::vector<std::string>{"Loading\u2026", "-"}));
    EXPECT_EQ(f.shown(frame), ids);
}

TEST(MoodboardSyncerTest, PlansAddsRemovalsAndPlacesInBoardOrder) {
    struct Case {
        const char* name;
        std::string present;  ///< the frame's items in child order
        std::string seenOnly; ///< taken in before, no longer shown
        std::string board;
        bool complete;
        std::string after;
    };
    const Case cases[] = {
        {"fills in board order", "AD", "", "ABCD", true, "ABCD"},
        {"places after the earlier item wherever the user put it", "DA", "", "ABCD", true, "DABC"},
        {"an item gone from a whole board is removed", "ABX", "", "AB", true, "AB"},
        {"a partial listing removes nothing", "ABX", "", "AB", false, "ABX"},
        {"a deleted item stays deleted", "A", "B", "ABC", true, "AC"},
        {"an empty whole board empties the frame", "AB", "", "", true, ""},
        {"an item listed twice is added once", "", "", "ABA", true, "AB"},
        {"new items go first when nothing earlier is shown", "C", "", "ABC", true, "ABC"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.fetcher->boards["board"] = makeBoard(letters(c.board), c.complete);
        f.images(letters(c.board));
        const NodeID frame = f.frame(letters(c.present), letters(c.seenOnly));
        f.syncer.sync(frame);
        f.settle();
        EXPECT_EQ(f.shown(frame), letters(c.after)) << c.name;
        EXPECT_EQ(f.syncer.status(frame), std::nullopt) << c.name;
        const MoodboardSource source = **f.editor.document().node(frame)->moodboard;
        EXPECT_EQ(source.boardOrder, letters(c.board)) << c.name;
    }
}

TEST(MoodboardSyncerTest, NamesFollowTheBoardOnlyWhileNotTheUsersOwn) {
    struct Case {
        const char* name;
        std::string frameName;
        std::string oldTitle;
        std::string after;
    };
    const Case cases[] = {
        {"placeholder", "Are.na board", "", "New title"},
        {"previous title", "Old title", "Old title", "New title"},
        {"the user's own name", "Mine", "Old title", "Mine"},
        {"empty previous title never matches", "", "", ""},
    };
    for (const Case& c : cases) {
        Fixture f;
        MoodboardBoard board = makeBoard({"A"}, true, "New title");
        board.items[0].link = "https://example.test/moved";
        f.fetcher->boards["board"] = board;
        const NodeID frame =
            f.frame({"A"}, {}, MoodboardLink(MoodboardService::arena, "board"), c.frameName, c.oldTitle);
        const NodeID item = (*f.editor.document().node(frame)->children)[0];
        f.syncer.sync(frame);
        f.settle();
        EXPECT_EQ(f.editor.document().node(frame)->name, c.after) << c.name;
        EXPECT_EQ((*f.editor.document().node(frame)->moodboard)->title, "New title") << c.name;
        // The item's link follows the board; its size does not.
        EXPECT_EQ(f.editor.document().node(item)->moodboardItem->link, "https://example.test/moved")
            << c.name;
        EXPECT_EQ(f.editor.document().node(item)->size, (Size{10, 10})) << c.name;
    }
}

TEST(MoodboardSyncerTest, FailedDownloadsAndFetches) {
    struct Case {
        const char* name;
        MoodboardResult<MoodboardBoard> board;
        std::vector<std::string> images;
        std::optional<std::string> status;
        std::size_t shown;
    };
    const Case cases[] = {
        {"every download fails", makeBoard({"A", "B"}, false), {}, "Couldn't read the board", 1},
        {"one download succeeds", makeBoard({"A", "B", "C"}, false), {"C"}, std::nullopt, 2},
        {"offline keeps what the frame has",
         MoodboardError::offline,
         {},
         "Offline \u2013 showing saved images",
         1},
        {"not found", MoodboardError::notFound, {}, "Board not found or private", 1},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.fetcher->boards["board"] = c.board;
        f.images(c.images);
        const NodeID frame = f.frame({"X"});
        f.syncer.sync(frame);
        f.settle();
        const std::optional<MoodboardStatus> status = f.syncer.status(frame);
        EXPECT_EQ(status ? std::optional(status->label()) : std::nullopt, c.status) << c.name;
        // A partial board never removes X; a failed fetch writes nothing.
        EXPECT_EQ(f.shown(frame).size(), c.shown) << c.name;
    }
}

TEST(MoodboardSyncerTest, ImagesArriveInsideTheInsertingStepAndLeaveWithItsUndo) {
    Fixture f;
    const std::vector<std::string> ids = letters("ABCDEFGH");
    f.fetcher->boards["board"] = makeBoard(ids, true);
    f.images(ids);
    NodeID frame;
    const std::optional<std::int64_t> step =
        f.editor.perform("Add moodboard", std::nullopt, [&](Document& doc) {
            frame = doc.create(NodeKind::frame, "Are.na board", f.page, std::nullopt, [&](Node& n) {
                n.size = Size{1600, 304};
                n.moodboard = Cow<MoodboardSource>(
                    MoodboardSource(MoodboardLink(MoodboardService::arena, "board"), "", {}, 0, {}));
            });
        });
    ASSERT_TRUE(step);
    f.syncer.sync(frame, step);
    f.settle();
    EXPECT_EQ(f.shown(frame), ids);
    EXPECT_EQ(f.editor.document().node(frame)->corners, CornerRadii::all(8));
    f.editor.undo();
    EXPECT_FALSE(f.editor.document().contains(frame));
}

TEST(MoodboardSyncerTest, AStepTheUserMakesMeanwhileLeavesLaterImagesUntracked) {
    Fixture f;
    const std::vector<std::string> ids = letters("ABCDEFGH");
    f.fetcher->boards["board"] = makeBoard(ids, true);
    f.images(ids);
    NodeID frame;
    const std::optional<std::int64_t> step =
        f.editor.perform("Add moodboard", std::nullopt, [&](Document& doc) {
            frame = doc.create(NodeKind::frame, "Are.na board", f.page, std::nullopt, [&](Node& n) {
                n.moodboard = Cow<MoodboardSource>(
                    MoodboardSource(MoodboardLink(MoodboardService::arena, "board"), "", {}, 1, {}));
            });
        });
    f.syncer.sync(frame, step);
    // Fetch, first write and the first batch's downloads.
    f.clock->runDue();
    f.fetcher->answer();
    f.clock->runDue();
    f.fetcher->answer();
    f.pump();
    ASSERT_EQ(f.shown(frame).size(), 6u);
    NodeID other;
    f.editor.perform("Other", [&](Document& doc) { other = doc.create(NodeKind::rectangle, "R", f.page); });
    f.settle();
    EXPECT_EQ(f.shown(frame), ids);
    // Undo takes the user's step, then "Add moodboard" with the six placed inside it; the last two
    // belong to no step and go with their frame.
    f.editor.undo();
    EXPECT_FALSE(f.editor.document().contains(other));
    EXPECT_EQ(f.shown(frame), ids);
    f.editor.undo();
    EXPECT_FALSE(f.editor.document().contains(frame));
}

TEST(MoodboardSyncerTest, PlacingWaitsWhileTheUserDrags) {
    Fixture f;
    f.fetcher->boards["board"] = makeBoard({"A"}, true);
    f.images({"A"});
    const NodeID frame = f.frame({});
    f.syncer.sync(frame);
    f.clock->runDue();
    f.fetcher->answer(); // the board
    f.clock->runDue();
    // The user starts a drag while the picture downloads.
    f.editor.edit([&](Document& doc) { doc.mutate(frame, [](Node& n) { n.setX(5); }); });
    ASSERT_TRUE(f.editor.isEditing());
    f.fetcher->answer(); // the picture
    f.pump();
    f.clock->advance(0.5);
    EXPECT_TRUE(f.shown(frame).empty());
    EXPECT_TRUE(f.syncer.isSyncing(frame));
    (void)f.editor.commit("Move", false);
    f.clock->advance(0.1);
    EXPECT_EQ(f.shown(frame), (std::vector<std::string>{"A"}));
    f.settle(); // the colour pass that ends the run
    EXPECT_FALSE(f.syncer.isSyncing(frame));
}

TEST(MoodboardSyncerTest, RequestsWhileRunningGiveOneRerunAndCancelDropsTheOldRun) {
    Fixture f;
    f.fetcher->boards["board"] = makeBoard({"A"}, true);
    f.images({"A"});
    const NodeID frame = f.frame({});
    f.syncer.sync(frame);
    f.syncer.sync(frame);
    f.syncer.sync(frame);
    f.syncer.sync(frame);
    f.settle();
    EXPECT_EQ(f.fetcher->boardCalls, 2);
    EXPECT_TRUE(f.syncer.isIdle());

    // Cancelled and started again at once (as relinking does): the old answer is dropped.
    Fixture g;
    g.fetcher->boards["board"] = makeBoard({"A"}, true);
    g.images({"A"});
    const NodeID other = g.frame({});
    g.syncer.sync(other);
    g.clock->runDue(); // the first run asks for the board
    g.syncer.cancel(other);
    EXPECT_EQ(g.syncer.status(other), std::nullopt);
    g.syncer.sync(other);
    g.settle();
    EXPECT_EQ(g.fetcher->boardCalls, 2);
    EXPECT_EQ(g.fetcher->imageCalls, 1);
    EXPECT_EQ(g.shown(other), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(g.syncer.isIdle());
}

TEST(MoodboardSyncerTest, ViewOnlyDocumentsSyncOnlyWebBoards) {
    Fixture f;
    TempFolder folder;
    f.fetcher->boards["board"] = makeBoard({}, true);
    const NodeID web = f.frame({});
    const NodeID local =
        f.frame({}, {}, MoodboardLink::folder(folder.path().string(), std::nullopt), "Folder");
    f.editor.setCanEdit(false);
    f.syncer.syncAll();
    EXPECT_TRUE(f.syncer.isSyncing(web));
    EXPECT_FALSE(f.syncer.isSyncing(local));
    EXPECT_EQ(f.syncer.status(local), std::nullopt);
}

TEST(MoodboardSyncerTest, AWatchedFolderSyncsOnceAfterABurstAndOnceMoreLater) {
    Fixture f;
    TempFolder folder;
    const MoodboardLink link = MoodboardLink::folder(folder.path().string(), std::nullopt);
    MoodboardBoard board;
    board.link = link;
    board.title = "Folder";
    board.complete = true;
    f.fetcher->boards[link.board] = board;
    const NodeID frame = f.frame({}, {}, link, "Folder");
    f.syncer.sync(frame);
    f.settle();
    ASSERT_TRUE(f.syncer.isWatching(frame));
    ASSERT_EQ(f.fetcher->boardCalls, 1);

    for (int i = 0; i < 10; ++i) {
        f.syncer.localChanged(frame);
        f.clock->advance(0.03);
    }
    // The last change came at 0.27; nothing before 0.67.
    f.clock->advance(0.35);
    f.settle();
    EXPECT_EQ(f.fetcher->boardCalls, 1);
    f.clock->advance(0.06);
    f.settle();
    EXPECT_EQ(f.fetcher->boardCalls, 2);
    f.clock->advance(2.9);
    f.settle();
    EXPECT_EQ(f.fetcher->boardCalls, 2);
    f.clock->advance(0.2);
    f.settle();
    EXPECT_EQ(f.fetcher->boardCalls, 3);
    f.clock->advance(10);
    f.settle();
    EXPECT_EQ(f.fetcher->boardCalls, 3);

    // A folder that fails stops being watched.
    f.fetcher->boards[link.board] = MoodboardError::folderMissing;
    f.syncer.sync(frame);
    f.settle();
    EXPECT_FALSE(f.syncer.isWatching(frame));
    EXPECT_EQ(f.syncer.status(frame)->label(), "Folder not found on this computer");
}

TEST(MoodboardSyncerTest, AFileWrittenIntoAWatchedFolderBringsTheDelayedSyncs) {
    Fixture f;
    TempFolder folder;
    const MoodboardLink link = MoodboardLink::folder(folder.path().string(), std::nullopt);
    MoodboardBoard board;
    board.link = link;
    board.complete = true;
    f.fetcher->boards[link.board] = board;
    const NodeID frame = f.frame({}, {}, link, "Folder");
    f.syncer.sync(frame);
    f.settle();
    ASSERT_TRUE(f.syncer.isWatching(frame));
    const std::size_t before = f.clock->pending();
    for (int i = 0; i < 5; ++i)
        write(folder.path() / ("new" + std::to_string(i) + ".png"), png(2, 2, false));
    ASSERT_TRUE(spinUntil([&] { return f.clock->pending() > before; }));
    QCoreApplication::processEvents();
    f.clock->advance(0.4);
    f.settle();
    EXPECT_EQ(f.fetcher->boardCalls, 2);
    f.clock->advance(3.0);
    f.settle();
    EXPECT_EQ(f.fetcher->boardCalls, 3);
}

TEST(MoodboardSyncerTest, AChangeBesideAWatchedFolderBringsNoSyncButItsRenameDoes) {
    Fixture f;
    TempFolder parent;
    const std::filesystem::path folder = parent.path() / "Board";
    std::filesystem::create_directories(folder);
    const MoodboardLink link = MoodboardLink::folder(folder.string(), std::nullopt);
    MoodboardBoard board;
    board.link = link;
    board.complete = true;
    f.fetcher->boards[link.board] = board;
    const NodeID frame = f.frame({}, {}, link, "Folder");
    f.syncer.sync(frame);
    f.settle();
    ASSERT_TRUE(f.syncer.isWatching(frame));
    const std::size_t before = f.clock->pending();
    // The kernel queues the change as the write returns: a few turns of the loop deliver it.
    write(parent.path() / "beside.png", png(2, 2, false));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(f.clock->pending(), before) << "a change beside the folder scheduled a sync";
    std::filesystem::rename(folder, parent.path() / "Renamed");
    ASSERT_TRUE(spinUntil([&] { return f.clock->pending() > before; }));
}

TEST(MoodboardSyncerTest, AMissingAlbumWaitsForTheNextChangeOfThePicturesFolder) {
    Fixture f;
    TempFolder pictures;
    f.syncer.setPicturesFolder(pictures.path().string());
    const MoodboardLink album = MoodboardLink::photos("Trips", std::nullopt);
    f.fetcher->boards["Trips"] = MoodboardError::albumMissing;
    const NodeID frame = f.frame({}, {}, album, "Pictures album");
    f.syncer.sync(frame);
    f.settle();
    EXPECT_EQ(f.syncer.status(frame)->label(), "Album not found on this computer");
    EXPECT_TRUE(f.syncer.isWaiting(frame));
    EXPECT_FALSE(f.syncer.isWatching(frame));

    // The album appears: one sync 0.4 s later finds it, and the frame is watched from then on.
    MoodboardBoard board;
    board.link = album;
    board.complete = true;
    f.fetcher->boards["Trips"] = board;
    std::filesystem::create_directories(pictures.path() / "Trips");
    f.syncer.localChanged(frame);
    f.clock->advance(0.4);
    f.settle();
    EXPECT_EQ(f.fetcher->boardCalls, 2);
    EXPECT_EQ(f.syncer.status(frame), std::nullopt);
    EXPECT_FALSE(f.syncer.isWaiting(frame));
    EXPECT_TRUE(f.syncer.isWatching(frame));
    f.clock->advance(5);
    f.settle();
    EXPECT_EQ(f.fetcher->boardCalls, 2);
}

TEST(MoodboardSyncerTest, UndoOfADeletedLocalMoodboardSyncsItAgain) {
    Fixture f;
    TempFolder folder;
    const MoodboardLink link = MoodboardLink::folder(folder.path().string(), std::nullopt);
    MoodboardBoard board;
    board.link = link;
    board.title = "Folder";
    board.complete = true;
    f.fetcher->boards[link.board] = board;
    const NodeID frame = f.frame({}, {}, link, "Folder");
    f.syncer.sync(frame);
    f.settle();
    ASSERT_TRUE(f.syncer.isWatching(frame));
    f.editor.perform("Delete", [&](Document& doc) { doc.remove(frame); });
    f.settle();
    EXPECT_FALSE(f.syncer.isWatching(frame));
    f.editor.undo();
    f.settle();
    // Brought back by undo, the frame is synced (and so watched) again.
    EXPECT_GE(f.fetcher->boardCalls, 2);
    EXPECT_TRUE(f.syncer.isWatching(frame));
}

TEST(MoodboardSyncerTest, LocalBoardsAreReadOnlyOnceLinkedHere) {
    Fixture f;
    TempFolder folder;
    auto access = std::make_shared<MoodboardLocalAccess>(QStringLiteral("testLinkedHere"));
    f.syncer.setLocalAccess(access);
    const MoodboardLink link = MoodboardLink::folder(folder.path().string(), std::nullopt);
    const MoodboardLink album = MoodboardLink::photos("Trips", std::nullopt);
    MoodboardBoard board;
    board.link = link;
    board.complete = true;
    f.fetcher->boards[link.board] = board;
    const NodeID frame = f.frame({"A"}, {}, link, "Folder");
    const NodeID albumFrame = f.frame({}, {}, album, "Pictures album");
    f.syncer.sync(frame);
    f.syncer.sync(albumFrame);
    f.settle();
    EXPECT_EQ(f.fetcher->boardCalls, 0);
    EXPECT_EQ(f.syncer.status(frame)->label(), "No access to this folder");
    EXPECT_EQ(f.syncer.status(albumFrame)->label(), "No access to Pictures");
    EXPECT_EQ(f.shown(frame), (std::vector<std::string>{"A"})); // the images stay

    access->allow(link);
    f.syncer.sync(frame);
    f.settle();
    EXPECT_EQ(f.fetcher->boardCalls, 1);
    EXPECT_EQ(f.syncer.status(frame), std::nullopt);
    EXPECT_TRUE(access->allowed(MoodboardLink(MoodboardService::arena, "x")));
}

TEST(MoodboardSyncerTest, NewItemsCarryTheirColoursAndMeetTheFilter) {
    Fixture f;
    f.fetcher->boards["board"] = makeBoard({"wide", "tall"}, true);
    f.fetcher->images["img:wide"] = solidPNG(1200, 800, 0xFFFF0000);
    f.fetcher->images["img:tall"] = solidPNG(800, 1200, 0xFFFF0000);
    const NodeID frame = f.frame({});
    f.editor.perform("Portrait only", [&](Document& doc) {
        doc.mutate(frame, [](Node& n) { n.moodboard->write().filter.shape = MoodboardShape::portrait; });
    });
    f.syncer.sync(frame);
    f.settle();
    ASSERT_EQ(f.shown(frame), (std::vector<std::string>{"wide", "tall"}));
    const std::vector<NodeID> children = *f.editor.document().node(frame)->children;
    const Node wide = *f.editor.document().node(children[0]);
    const Node tall = *f.editor.document().node(children[1]);
    EXPECT_EQ(wide.size, (Size{360, 240}));
    EXPECT_FALSE(wide.visible);
    EXPECT_TRUE(wide.moodboardItem->hiddenByFilter);
    EXPECT_TRUE(tall.visible);
    ASSERT_TRUE(tall.moodboardItem->colors);
    EXPECT_EQ(tall.moodboardItem->colors->leading(), MoodboardHue::red);
}

TEST(MoodboardSyncerTest, ItemsWithoutColoursAreReadAfterTheRunWithoutAnUndoStep) {
    for (const bool bySync : {true, false}) {
        Fixture f;
        f.fetcher->boards["board"] = makeBoard({"A", "B"}, true);
        const NodeID frame = f.frame({"A", "B"});
        f.editor.perform("Pictures", [&](Document& doc) {
            const std::string red = doc.addImage(solidPNG(20, 30, 0xFFFF0000))->hash();
            const std::string junk = doc.addImage({1, 2, 3})->hash();
            const std::vector<NodeID> children = *doc.node(frame)->children;
            doc.mutate(children[0], [&](Node& n) {
                n.fills = std::vector<Paint>{Paint::image(red, ImageScaleMode::fill)};
            });
            doc.mutate(children[1], [&](Node& n) {
                n.fills = std::vector<Paint>{Paint::image(junk, ImageScaleMode::fill)};
            });
        });
        const std::size_t steps = f.editor.undoStack().size();
        if (bySync)
            f.syncer.sync(frame);
        else
            f.syncer.readColors(frame);
        f.settle();
        const std::vector<NodeID> children = *f.editor.document().node(frame)->children;
        const Node a = *f.editor.document().node(children[0]);
        const Node b = *f.editor.document().node(children[1]);
        ASSERT_TRUE(a.moodboardItem->colors) << bySync;
        EXPECT_EQ(a.moodboardItem->colors->leading(), MoodboardHue::red) << bySync;
        EXPECT_FALSE(b.moodboardItem->colors) << bySync;
        EXPECT_EQ(f.editor.undoStack().size(), steps) << bySync;
        EXPECT_TRUE(f.syncer.readingColors().empty()) << bySync;
        EXPECT_TRUE(f.syncer.isIdle()) << bySync;
    }
}

TEST(MoodboardSyncerTest, AWebServicesIconIsFetchedOnceAndKept) {
    Fixture f;
    f.fetcher->boards["board"] = makeBoard({}, true);
    const NodeID frame = f.frame({});
    EXPECT_EQ(f.syncer.icon(MoodboardService::arena), std::nullopt);
    f.syncer.sync(frame);
    f.settle();
    f.syncer.sync(frame);
    f.settle();
    EXPECT_EQ(f.fetcher->faviconCalls, 1);
    EXPECT_EQ(f.syncer.icon(MoodboardService::arena), (MoodboardBytes{1, 2, 3}));
    f.syncer.requestIcon(MoodboardService::folder);
    EXPECT_EQ(f.fetcher->faviconCalls, 1);
}

TEST(MoodboardSyncerTest, AWebBoardPastedWithoutASyncStillGetsItsIcon) {
    Fixture f; // a frame arriving by a document change, as a paste brings it: nothing syncs it
    (void)f.frame({"a"}, {}, MoodboardLink(MoodboardService::pinterest, "u/b"), "Pinterest board");
    f.settle();
    EXPECT_FALSE(f.syncer.isSyncing(f.watched));
    EXPECT_EQ(f.fetcher->faviconCalls, 1);
    EXPECT_EQ(f.syncer.icon(MoodboardService::pinterest), (MoodboardBytes{1, 2, 3}));
}

TEST(MoodboardSyncerTest, LookUpdateOfOldFrames) {
    struct Case {
        const char* name;
        CornerRadii before;
        CornerRadii after;
    };
    const Case cases[] = {
        {"no radii get 8", CornerRadii::zero(), CornerRadii::all(8)},
        {"a radius the user set stays", CornerRadii{4, 0, 0, 0}, CornerRadii{4, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Fixture f; // no board: the fetch fails, the look is updated all the same
        const NodeID frame = f.frame({});
        f.editor.perform("Old", [&](Document& doc) {
            doc.mutate(frame, [&](Node& n) {
                n.corners = c.before;
                n.moodboard->write().lookVersion = 0;
            });
        });
        f.syncer.sync(frame);
        f.settle();
        EXPECT_EQ(f.editor.document().node(frame)->corners, c.after) << c.name;
        EXPECT_EQ((*f.editor.document().node(frame)->moodboard)->lookVersion, 1) << c.name;
        EXPECT_EQ(f.syncer.status(frame)->label(), "Board not found or private") << c.name;
    }
}

TEST(MoodboardSyncerTest, ClosingATabWhileAWebBoardLoadsDropsItsAnswers) {
    // The board and the service's home page are asked for and never answered: the tab closes meanwhile.
    LoopbackServer server;
    server.route("/v3/channels/board", {200, "", {}, false, true});
    server.route("/", {200, "", {}, false, true});
    QNetworkAccessManager network; // the application's, outliving the tab
    MoodboardWebFetcher::Settings settings;
    settings.arena = {server.base(), server.base()};
    auto fetcher = std::make_shared<MoodboardWebFetcher>(settings, &network);
    auto clock = std::make_shared<FakeClock>();
    Editor editor{Document(), clock};
    auto syncer = std::make_unique<MoodboardSyncer>(editor, fetcher);
    NodeID frame;
    editor.perform("Setup", [&](Document& doc) {
        frame = doc.create(
            NodeKind::frame, "Are.na board", editor.document().pages().front(), std::nullopt, [&](Node& n) {
                n.size = Size{1600, 304};
                n.moodboard = Cow<MoodboardSource>(
                    MoodboardSource(MoodboardLink(MoodboardService::arena, "board"), "", {}, 1, {}));
            });
    });
    syncer->sync(frame);
    syncer->requestIcon(MoodboardService::arena);
    ASSERT_TRUE(spinUntil([&] {
        clock->runDue();
        return server.seen().size() >= 2;
    }));
    EXPECT_TRUE(syncer->isSyncing(frame));
    syncer.reset();
    EXPECT_EQ(editor.moodboards(), nullptr);
    QCoreApplication::processEvents();
    clock->runDue();
}

} // namespace moodboardstest
