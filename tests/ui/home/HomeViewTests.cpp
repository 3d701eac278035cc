// Home's views offscreen: the click catcher, menus, header, sidebar, empty states, the grid's columns
// and its pictures, through real event routing where a person's input matters.

#include "HomeViewsFixture.h"

#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"
#include "editor/PeerColors.h"
#include "services/DocumentCache.h"
#include "services/StorageLocation.h"
#include "services/UserProfile.h"
#include "ui/TextRecorder.h"
#include "ui/foundation/DSColor.h"
#include "ui/home/HomeBars.h"
#include "ui/home/HomeItemActions.h"
#include "ui/home/HomeItemsView.h"
#include "ui/home/HomeSidebar.h"
#include "ui/home/HomeSnapshot.h"
#include "ui/home/HomeThumbnails.h"
#include "ui/home/HomeView.h"

#include <QLineEdit>
#include <QMimeData>
#include <QTest>

namespace fs = std::filesystem;

namespace pelto::test {
namespace {

TEST(HomeClickCatcher, HeldClicksDragsAndDoubleClicks) {
    struct Case {
        const char* name;
        bool selected;
        bool draggable;
        Qt::KeyboardModifiers modifiers;
        double move;
        int clicksAtDown, clicksAtUp;
        bool drags;
    };
    const Case cases[] = {
        {"unselected acts at once", false, true, Qt::NoModifier, 0, 1, 1, false},
        {"selected waits for the release", true, true, Qt::NoModifier, 0, 0, 1, false},
        {"shift acts at once", true, true, Qt::ShiftModifier, 0, 1, 1, false},
        {"undraggable acts at once", true, false, Qt::NoModifier, 0, 1, 1, false},
        {"3.9 points is no drag", true, true, Qt::NoModifier, 3.9, 0, 1, false},
        {"4 points drags, no click", true, true, Qt::NoModifier, 4, 0, 0, true},
        {"ctrl is held like a plain click", true, true, Qt::ControlModifier, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        HomeClickCatcher catcher;
        std::vector<Qt::KeyboardModifiers> clicks;
        HomeClickCatcher::Handlers h;
        h.onClick = [&](Qt::KeyboardModifiers m) { clicks.push_back(m); };
        h.selected = c.selected;
        if (c.draggable) {
            h.drag = [] { return std::vector<std::string>{"/a.pelt"}; };
        }
        catcher.setHandlers(h);
        catcher.mouseDown({10, 10}, 1, c.modifiers);
        EXPECT_EQ(static_cast<int>(clicks.size()), c.clicksAtDown) << c.name;
        const auto drag = c.move > 0 ? catcher.mouseDragged({10 + c.move, 10}) : std::nullopt;
        EXPECT_EQ(drag.has_value(), c.drags) << c.name;
        catcher.mouseUp();
        ASSERT_EQ(static_cast<int>(clicks.size()), c.clicksAtUp) << c.name;
        if (!clicks.empty()) {
            EXPECT_EQ(clicks.back(), c.modifiers) << c.name << ": the modifiers of the press";
        }
    }
    HomeClickCatcher catcher;
    int doubles = 0;
    HomeClickCatcher::Handlers h;
    h.onDoubleClick = [&] { ++doubles; };
    catcher.setHandlers(h);
    catcher.mouseDown({0, 0}, 2, Qt::NoModifier);
    catcher.mouseDown({0, 0}, 3, Qt::NoModifier);
    EXPECT_EQ(doubles, 2);
}

TEST(HomeClickCatcher, OnlyHomeDragsAreTaken) {
    HomeClickCatcher catcher;
    std::vector<bool> targeted;
    std::vector<std::string> performed;
    HomeClickCatcher::Handlers h;
    h.drop = HomeClickCatcher::Drop{[](const std::vector<std::string>& p) { return p; },
                                    [&](const std::vector<std::string>& p) { performed = p; },
                                    [&](bool on) { targeted.push_back(on); }};
    catcher.setHandlers(h);
    EXPECT_FALSE(catcher.dragEntered({"/x.pelt"}, false));
    EXPECT_FALSE(catcher.performDrop());
    EXPECT_TRUE(performed.empty());
    EXPECT_TRUE(catcher.dragEntered({"/x.pelt"}, true));
    EXPECT_TRUE(catcher.performDrop());
    EXPECT_EQ(performed, std::vector<std::string>{"/x.pelt"});
    EXPECT_EQ(targeted, (std::vector<bool>{false, false, true, false}));
}

TEST(HomeMenu, SeparatorsOnlyBetweenItems) {
    using E = HomeMenu::Entries;
    const HomeMenu::Item a{"A", false, true, {}}, b{"B", true, false, {}};
    EXPECT_EQ(HomeMenu::describe(E{std::nullopt, a, std::nullopt, std::nullopt, b, std::nullopt}),
              (std::vector<std::string>{"A", "-", "B (off) (on)"}));
    EXPECT_TRUE(HomeMenu::describe(E{std::nullopt, std::nullopt}).empty());
}

TEST(HomeGrid, ColumnsFollowTheInnerWidth) {
    const struct {
        double width;
        int columns;
    } cases[] = {{431, 1}, {432, 2}, {207, 1}, {655, 2}, {656, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(HomeGrid::columns(c.width), c.columns) << c.width;
    }
}

TEST_F(HomeViews, TheProfileRowShowsTheApplicationsProfile) {
    HomeStore& s = makeStore();
    // The application's profile knows its user, so its avatar takes that user's collaborator colour.
    UserProfile profile(*settings, root / "profile");
    profile.setUser("someone");
    s.profile = &profile;
    HomeSidebar sidebar(s);
    sidebar.resize(HomeSidebar::sidebarWidth, 600);
    const auto n = static_cast<int>(DS::Color::peers.size());
    const DSColor& expected =
        DS::Color::peers[static_cast<std::size_t>(((PeerColors::preferred("someone") % n) + n) % n)];
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        QImage grab(sidebar.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        grab.setDevicePixelRatio(ratio);
        grab.fill(Qt::transparent);
        sidebar.render(&grab);
        // Inside the 24 pt avatar at (16, 16), left of its initial.
        const QColor shown = grab.pixelColor((QPointF(20, 28) * ratio).toPoint());
        const QColor wanted = expected.resolve(appearanceOf(sidebar.palette()));
        EXPECT_NEAR(shown.red(), wanted.red(), 3);
        EXPECT_NEAR(shown.green(), wanted.green(), 3);
        EXPECT_NEAR(shown.blue(), wanted.blue(), 3);
    }
}

TEST_F(HomeViews, ClickSelectionRules) {
    for (const char* n : {"a", "b", "c", "d"}) {
        touch(drafts / (std::string(n) + ".pelt"));
    }
    HomeStore& s = makeStore();
    s.setFolderSort(HomeSort::name);
    s.navigate(HomeLocation::drafts());
    settle();
    const auto& items = s.items();
    ASSERT_EQ(items.size(), 4u);
    const auto path = [&](int i) { return items[static_cast<std::size_t>(i)].path; };
    HomeItemActions::click(items[2], Qt::ShiftModifier, s);
    EXPECT_EQ(s.selection(), std::set<std::string>{path(2)});
    HomeItemActions::click(items[0], Qt::ShiftModifier, s);
    EXPECT_EQ(s.selection(), (std::set<std::string>{path(0), path(1), path(2)}));
    HomeItemActions::click(items[1], Qt::ControlModifier | Qt::ShiftModifier, s);
    EXPECT_EQ(s.selection(), (std::set<std::string>{path(0), path(2)}));
    HomeItemActions::click(items[3], Qt::NoModifier, s);
    EXPECT_EQ(s.selection(), std::set<std::string>{path(3)});
}

TEST_F(HomeViews, ItemMenus) {
    touch(drafts / "Plan.pelt");
    touch(drafts / "Other.pelt");
    touch(root / "Added/x.pelt");
    HomeStore& s = makeStore();
    s.addFolder((root / "Added").string());
    s.navigate(HomeLocation::drafts());
    settle();
    using V = std::vector<std::string>;
    const V file{"Open",
                 "Open in new tab",
                 "Show in File Manager",
                 "-",
                 "Duplicate",
                 "Rename…",
                 "Star",
                 "-",
                 "Move to Cloud Folder (off)",
                 "-",
                 "Move to Trash"};
    EXPECT_EQ(HomeMenu::describe(HomeItemActions::menu(itemAt(drafts / "Plan.pelt"), s)), file);

    // Right-clicking one of two selected items acts on both: no rename.
    s.setSelection({(drafts / "Plan.pelt").string(), (drafts / "Other.pelt").string()});
    const V both = HomeMenu::describe(HomeItemActions::menu(itemAt(drafts / "Plan.pelt"), s));
    EXPECT_EQ(both[5], "Rename… (off)");
    EXPECT_EQ(s.selection().size(), 2u);

    s.navigate(HomeLocation::allFolders());
    settle();
    EXPECT_EQ(HomeMenu::describe(HomeItemActions::menu(itemAt(drafts), s)),
              (V{"Open", "Show in File Manager", "-", "Rename… (off)", "Star"}));
    EXPECT_EQ(HomeMenu::describe(HomeItemActions::menu(itemAt(root / "Added"), s)),
              (V{"Open", "Show in File Manager", "-", "Rename…", "Star", "-", "Remove from sidebar"}));

    s.moveToTrash({itemAt(drafts / "Plan.pelt")});
    s.navigate(HomeLocation::trash());
    settle();
    ASSERT_EQ(s.items().size(), 1u);
    EXPECT_EQ(HomeMenu::describe(HomeItemActions::menu(s.items()[0], s)),
              (V{"Restore", "Show in File Manager", "-", "Remove from list", "Delete permanently…"}));
    EXPECT_FALSE(HomeItemActions::canDrag(s.items()[0], s));
    EXPECT_FALSE(HomeItemActions::drop(s.items()[0], s, {}));

    s.navigate(HomeLocation::recents());
    settle();
    s.noteOpened((drafts / "Other.pelt").string());
    clock->advance(1);
    settle();
    const V recent = HomeMenu::describe(HomeItemActions::menu(itemAt(drafts / "Other.pelt"), s));
    EXPECT_EQ(recent[recent.size() - 2], "Remove from recents");
}

TEST_F(HomeViews, AllFoldersNamesTheStorageFolderByItsPlaceAndRenamesItByItsOwnName) {
    const fs::path local = FileStorage::localFolder();
    touch(local / "x.pelt");
    HomeStore& s = makeStore();
    s.addFolder(local.string());
    s.navigate(HomeLocation::allFolders());
    settle();
    const auto listed = std::find_if(s.items().begin(), s.items().end(),
                                     [&local](const HomeItem& item) { return item.path == local.string(); });
    ASSERT_NE(listed, s.items().end());
    const HomeItem folder = *listed;
    EXPECT_EQ(folder.name, "Pelto (this computer)");
    std::string offered;
    s.hooks.prompt = [&offered](const std::string&, const std::string& value,
                                const std::string&) -> std::optional<std::string> {
        offered = value;
        return value; // accepted unchanged: nothing is renamed
    };
    for (const auto& entry : HomeItemActions::menu(folder, s))
        if (entry && entry->title == "Rename\u2026")
            entry->action();
    EXPECT_EQ(offered, "Pelto");
    EXPECT_TRUE(fs::exists(local / "x.pelt")) << "the folder kept its name";
    EXPECT_TRUE(alerts.empty());
    fs::remove_all(local);
}

TEST_F(HomeViews, TextsOfCardsRowsAndEmptyStates) {
    HomeStore& s = makeStore();
    HomeItem folder;
    folder.kind = HomeItem::Kind::folder;
    folder.fileCount = 1;
    EXPECT_EQ(HomeItemActions::subtitle(folder, 0), "1 file");
    folder.fileCount.reset();
    EXPECT_EQ(HomeItemActions::subtitle(folder, 0), "0 files");
    HomeItem file;
    file.path = (drafts / "Sub/a.pelt").string();
    file.modified = 1000;
    EXPECT_EQ(HomeItemActions::subtitle(file, 1010), "Edited just now");
    EXPECT_EQ(HomeItemActions::dateText(file, s, 1010), "Just now");
    EXPECT_EQ(HomeItemActions::location(file, s), (drafts / "Sub").string()) << "outside the home folder";
    file.path = QDir::homePath().toStdString() + "/Work/x/a.pelt";
    EXPECT_EQ(HomeItemActions::location(file, s), "~/Work/x");
    file.path = (drafts / "a.pelt").string();
    EXPECT_EQ(HomeItemActions::location(file, s), "Drafts");

    const struct {
        HomeLocation location;
        std::string search;
        std::string title;
        std::string button;
        std::string buttonSymbol = {};
    } cases[] = {
        {HomeLocation::folder("/nothing"), "", "This folder is empty", "Create"},
        {HomeLocation::recents(), " card ", "No results for “card”", ""},
        {HomeLocation::recents(), "   ", "No recent files", "Create"},
        {HomeLocation::drafts(), "", "No drafts yet", "Create"},
        {HomeLocation::allFolders(), "", "No folders yet", "Add folder…", "folder-add-right"},
        {HomeLocation::trash(), "", "Trash is empty", ""},
    };
    for (const auto& c : cases) {
        s.navigate(c.location);
        s.setSearchText(c.search);
        const auto state = HomeItemActions::emptyState(s);
        EXPECT_EQ(state.title, c.title);
        EXPECT_EQ(state.button, c.button);
        EXPECT_EQ(state.buttonSymbol, c.buttonSymbol) << c.title;
        s.setSearchText("");
    }
    s.navigate(HomeLocation::trash());
    EXPECT_EQ(HomeItemActions::dateTitle(s), "Deleted");
    s.navigate(HomeLocation::drafts());
    s.setFolderSort(HomeSort::created);
    EXPECT_EQ(HomeItemActions::dateTitle(s), "Created");
    settle();
}

TEST_F(HomeViews, HeaderSidebarAndTopBarThroughRealClicks) {
    fs::create_directories(root / "Added/Inner");
    HomeStore& s = makeStore();
    s.addFolder((root / "Added").string());
    HomeView view(s, nullptr, nullptr);
    view.resize(1280, 800);
    view.show();
    settle();
    HomeHeader& header = view.header();
    std::vector<std::vector<std::string>> menus;
    header.menuShown = [&](const std::vector<std::string>& entries) { menus.push_back(entries); };
    EXPECT_EQ(header.height(), 44);
    EXPECT_TRUE(header.spotRect("Recently viewed"));
    EXPECT_EQ(header.sortMenu(),
              (std::vector<std::string>{"Last viewed (on)", "Name", "Last modified", "Created"}));

    // A click on "Drafts" in the sidebar, through the window system's routing.
    const QRectF drafts = *view.sidebar().spotRect("Drafts");
    QTest::mouseClick(&view.sidebar(), Qt::LeftButton, {}, drafts.center().toPoint());
    settle();
    EXPECT_EQ(s.location(), HomeLocation::drafts());
    EXPECT_EQ(header.height(), 64);
    EXPECT_FALSE(header.spotRect("Add folder…"));
    EXPECT_EQ(header.sortMenu(), (std::vector<std::string>{"Name", "Last modified (on)", "Created"}));
    QTest::mouseClick(&header, Qt::LeftButton, {}, header.spotRect("Folder menu")->center().toPoint());
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus.back(), (std::vector<std::string>{"Show in File Manager", "Star"}));

    s.navigate(HomeLocation::allFolders());
    settle();
    EXPECT_TRUE(header.spotRect("Add folder…"));
    s.navigate(HomeLocation::folder((root / "Added/Inner").string()));
    settle();
    (void)header.folderMenu((root / "Added").string());
    EXPECT_EQ(menus.back(), (std::vector<std::string>{"Show in File Manager", "Rename…", "Star", "-",
                                                      "Remove from sidebar"}));

    // Back, then Forward, through the top bar.
    HomeTopBar& bar = view.topBar();
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.spotRect("Back")->center().toPoint());
    settle();
    EXPECT_EQ(s.location(), HomeLocation::allFolders());
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.spotRect("Forward")->center().toPoint());
    settle();
    EXPECT_EQ(s.location(), HomeLocation::folder((root / "Added/Inner").string()));
    EXPECT_TRUE(bar.spotRect("All folders"));
    EXPECT_TRUE(bar.spotRect("Added"));

    // The sidebar: a single space removes every highlight; Escape empties the field and lets go.
    HomeSidebar& sidebar = view.sidebar();
    s.navigate(HomeLocation::trash());
    settle();
    auto highlighted = [&] {
        std::vector<std::string> out;
        for (const auto& [title, on] : sidebar.rows()) {
            if (on) {
                out.push_back(title);
            }
        }
        return out;
    };
    EXPECT_EQ(highlighted(), std::vector<std::string>{"Trash"});
    sidebar.searchField().setFocus();
    QTest::keyClick(&sidebar.searchField(), Qt::Key_Space);
    EXPECT_EQ(s.searchText(), " ");
    EXPECT_TRUE(highlighted().empty());
    QTest::keyClick(&sidebar.searchField(), Qt::Key_Escape);
    EXPECT_EQ(s.searchText(), "");
    EXPECT_EQ(highlighted(), std::vector<std::string>{"Trash"});
    EXPECT_TRUE(sidebar.starredOpen());
    QTest::mouseClick(&sidebar, Qt::LeftButton, {}, sidebar.spotRect("Starred")->center().toPoint());
    EXPECT_FALSE(sidebar.starredOpen());
    clock->advance(1);
    settle();
}

TEST_F(HomeViews, FileNamesDrawOnOneLineWithTheirControlsVisible) {
    touch(drafts / "rtl\u202Etxt.exe.pelt");
    touch(drafts / "two\nlines.pelt");
    HomeStore& s = makeStore();
    s.setFolderSort(HomeSort::name);
    s.navigate(HomeLocation::drafts());
    settle();
    HomeView view(s, nullptr, nullptr, [](const std::string&, bool) {});
    view.resize(1280, 800);
    view.show();
    settle();
    ASSERT_EQ(s.items().size(), 2u);
    for (const HomeViewMode mode : {HomeViewMode::grid, HomeViewMode::list}) {
        s.setViewMode(mode);
        settle();
        QWidget* shown = mode == HomeViewMode::grid ? static_cast<QWidget*>(view.grid().viewport())
                                                    : static_cast<QWidget*>(view.list().viewport());
        ASSERT_TRUE(shown->isVisible()) << int(mode);
        TextRecorder recorder(shown->size());
        shown->render(&recorder);
        const QString drawn = recorder.joined();
        EXPECT_TRUE(drawn.contains(QStringLiteral("rtl<U+202E>txt.exe"))) << int(mode) << drawn.toStdString();
        EXPECT_TRUE(drawn.contains(QStringLiteral("two\u240Alines"))) << int(mode) << drawn.toStdString();
        EXPECT_FALSE(drawn.contains(QChar(0x202E))) << int(mode);
        EXPECT_FALSE(drawn.contains(QChar(u'\n'))) << int(mode);
    }
}

TEST_F(HomeViews, GridClicksAndAForeignDragIsRefused) {
    touch(drafts / "a.pelt");
    touch(drafts / "b.pelt");
    fs::create_directories(drafts / "Folder");
    HomeStore& s = makeStore();
    s.navigate(HomeLocation::drafts());
    settle();
    std::vector<std::string> opened;
    HomeView view(s, nullptr, nullptr, [&](const std::string& p, bool) { opened.push_back(p); });
    view.resize(1280, 800);
    view.show();
    settle();
    HomeGrid& grid = view.grid();
    ASSERT_EQ(s.items().size(), 3u);
    const QPoint first = grid.itemRect(1).center().toPoint();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, first);
    EXPECT_EQ(s.selection(), std::set<std::string>{s.items()[1].path});
    // A click on the space between cards clears the selection.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(10, grid.viewport()->height() - 10));
    EXPECT_TRUE(s.selection().empty());
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, first);
    EXPECT_EQ(opened, std::vector<std::string>{s.items()[1].path});
    // The folder's card is entered, not opened.
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, grid.itemRect(0).center().toPoint());
    EXPECT_EQ(s.location(), HomeLocation::folder((drafts / "Folder").string()));
    EXPECT_EQ(opened.size(), 1u);
    s.goBack();
    settle();

    // A file drag from elsewhere (no Home mark of this process) is not taken, even over a folder.
    QMimeData foreign;
    foreign.setUrls({QUrl::fromLocalFile(QString::fromStdString((root / "x.pelt").string()))});
    QDragEnterEvent enter(grid.itemRect(0).center().toPoint(), Qt::CopyAction | Qt::MoveAction, &foreign,
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QMimeData forged;
    forged.setUrls(foreign.urls());
    forged.setData(HomeItemsView::homeDragType(), "1");
    QDragEnterEvent forgedEnter(grid.itemRect(0).center().toPoint(), Qt::MoveAction, &forged, Qt::LeftButton,
                                Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &forgedEnter);
    EXPECT_FALSE(forgedEnter.isAccepted()) << "another process's mark is not ours";
}

TEST_F(HomeViews, FolderDropsFollowTheMoveRules) {
    fs::create_directories(drafts / "A/b");
    fs::create_directories(drafts / "C");
    touch(drafts / "f.pelt");
    HomeStore& s = makeStore();
    std::vector<std::string> moved;
    HomeMoveDestination to;
    s.moveHandler = [&](const std::vector<std::string>& paths, const HomeMoveDestination& d) {
        moved = paths;
        to = d;
    };
    const std::string a = (drafts / "A").string(), b = (drafts / "A/b").string(), c = (drafts / "C").string(),
                      f = (drafts / "f.pelt").string();
    const struct {
        std::string folder;
        std::vector<std::string> dragged;
        std::vector<std::string> accepted;
    } cases[] = {
        {c, {f, a}, {f, a}},
        {a, {a}, {}},                          // onto itself
        {b, {a}, {}},                          // into its own sub-folder
        {drafts.string(), {f}, {}},            // already there
        {(drafts / "Gone").string(), {f}, {}}, // vanished
        {c, {drafts.string()}, {}},            // a root never moves
    };
    for (const auto& cs : cases) {
        const auto drop = HomeItemActions::folderDrop(cs.folder, s, {});
        EXPECT_EQ(drop.accepts(cs.dragged), cs.accepted) << cs.folder;
    }
    HomeClickCatcher catcher;
    HomeClickCatcher::Handlers h;
    h.drop = HomeItemActions::folderDrop(c, s, {});
    catcher.setHandlers(h);
    ASSERT_TRUE(catcher.dragEntered({f}, true));
    EXPECT_TRUE(catcher.performDrop());
    EXPECT_EQ(moved, std::vector<std::string>{f});
    EXPECT_EQ(to, (HomeMoveDestination{HomeMoveDestination::Kind::folder, c}));
}

TEST_F(HomeViews, ListRowsThroughRealClicks) {
    touch(drafts / "a.pelt");
    touch(drafts / "b.pelt");
    HomeStore& s = makeStore();
    s.setFolderSort(HomeSort::name);
    s.navigate(HomeLocation::drafts());
    s.setViewMode(HomeViewMode::list);
    settle();
    HomeView view(s, nullptr, nullptr);
    view.resize(1280, 800);
    view.show();
    settle();
    HomeList& list = view.list();
    ASSERT_TRUE(list.isVisible());
    EXPECT_FALSE(view.grid().isVisible());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.itemRect(0).center().toPoint());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      list.itemRect(1).center().toPoint());
    EXPECT_EQ(s.selection(),
              (std::set<std::string>{(drafts / "a.pelt").string(), (drafts / "b.pelt").string()}));
    // A press on a selected row waits for the release; a click on the header row selects nothing.
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, list.itemRect(1).center().toPoint());
    EXPECT_EQ(s.selection().size(), 2u);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, list.itemRect(1).center().toPoint());
    EXPECT_EQ(s.selection(), std::set<std::string>{(drafts / "b.pelt").string()});
    EXPECT_FALSE(list.itemAt(QPoint(400, 10)));
}

TEST_F(HomeViews, OnlyAShownHomePrewarmsItsFirstFiles) {
    writeSample(drafts / "Landing Page.pelt", 0);
    HomeStore& s = makeStore();
    s.navigate(HomeLocation::drafts());
    settle();
    DocumentCache cache(clock);
    HomeView view(s, nullptr, &cache);
    view.resize(1280, 800);
    settle();
    view.grid().refresh();
    cache.waitUntilIdle();
    const fs::path file = s.items().at(0).path;
    EXPECT_FALSE(cache.isReady(file)) << "a hidden Home decodes nothing";

    view.show();
    settle();
    cache.waitUntilIdle();
    EXPECT_TRUE(cache.isReady(file));
}

TEST_F(HomeViews, CardPicturesAreTheThumbnailRenderAtRatio1And2) {
    writeSample(drafts / "Landing Page.pelt", 0);
    HomeStore& s = makeStore();
    makeThumbnails();
    s.navigate(HomeLocation::drafts());
    settle();
    HomeView view(s, thumbnails.get(), nullptr, {}, {}, nullptr, nullptr, clock);
    view.resize(1280, 800);
    view.show();
    settle();
    (void)view.grid().grab();
    runRenders();
    const HomeItem item = s.items().at(0);
    const QRectF card = view.grid().itemRect(0);
    const double pictureHeight = card.height() - HomeGrid::footerHeight - 1;
    const QPointF middle(card.center().x(), card.top() + pictureHeight / 2);
    const auto pixel = [&](double ratio) {
        QImage grab(view.grid().viewport()->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        grab.setDevicePixelRatio(ratio);
        grab.fill(Qt::transparent);
        view.grid().viewport()->render(&grab);
        return grab.pixelColor((middle * ratio).toPoint());
    };
    // A rendered picture fades in over the field colour for 0.15 s: it starts as the bare field and has
    // not arrived at its own colour halfway through.
    const QColor field = DS::Color::field.resolve(appearanceOf(view.palette()));
    EXPECT_NEAR(pixel(1).red(), field.red(), 3);
    clock->advance(0.05);
    const QColor halfway = pixel(1);
    EXPECT_GT(std::abs(halfway.red() - field.red()), 3);
    clock->advance(0.11);
    const auto shown = view.grid().shownPicture(item);
    ASSERT_TRUE(shown);
    const auto rendered = HomeThumbnails::render(HomeFiles::readDocument(item.path));
    ASSERT_TRUE(rendered);
    EXPECT_EQ(shown->convertToFormat(QImage::Format_ARGB32_Premultiplied), *rendered);

    // Once faded in, the card's picture area shows the render scaled to fit: compare the middle of both.
    const QColor expected = rendered->pixelColor(rendered->width() / 2, rendered->height() / 2);
    EXPECT_GT(std::abs(halfway.red() - expected.red()), 3);
    for (const double ratio : {1.0, 2.0}) {
        const QColor got = pixel(ratio);
        EXPECT_NEAR(got.red(), expected.red(), 3) << ratio;
        EXPECT_NEAR(got.green(), expected.green(), 3) << ratio;
        EXPECT_NEAR(got.blue(), expected.blue(), 3) << ratio;
    }
}

TEST_F(HomeViews, SnapshotWritesSixteenPicturesAndLeavesNothingBehind) {
    const fs::path out = root / "out/new";
    fs::create_directories(root / "tmp");
    settings->set("PeltoHomeFolders", SettingArray{"/mine"});
    const auto before = settings->keys();
    const auto failures = HomeSnapshot::render(out, QSize(1280, 800), root / "tmp");
    EXPECT_TRUE(failures.empty());
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
        EXPECT_EQ(QImage(QString::fromStdString(entry.path().string())).size(), QSize(1280, 800));
        ++count;
    }
    EXPECT_EQ(count, 16u);
    EXPECT_TRUE(fs::exists(out / "home-notice-dark.png"));
    EXPECT_TRUE(fs::is_empty(root / "tmp"));
    EXPECT_EQ(settings->keys(), before);

    // No place for the throw-away settings: the run fails and draws nothing, rather than draw over the
    // user's own settings.
    touch(root / "blocked");
    const auto refused = HomeSnapshot::render(root / "out2", QSize(1280, 800), root / "blocked/tmp");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused.front().find("throw-away settings"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(root / "out2"));
}

TEST_F(HomeViews, SearchFindsANameHoweverItsAccentsWereTyped) {
    // An accent is one character or a letter and a combining mark, as the keyboard, the file manager
    // or another computer wrote it: a search typed either way, in either case, finds the file. An
    // accent still counts: "resume" does not find "résumé".
    touch(drafts / "Re\u0301sume\u0301 draft \U0001F4C4.pelt");
    touch(drafts / "Caf\u00E9 menu.pelt");
    const std::string resume = "Re\u0301sume\u0301 draft \U0001F4C4";
    const std::string cafe = "Caf\u00E9 menu";
    HomeStore& s = makeStore();
    HomeView view(s, nullptr, nullptr);
    view.resize(1280, 800);
    view.show();
    settle();
    struct Row {
        const char* what;
        std::vector<QString> keys; // the text of each key press, as the keyboard gives it
        std::vector<std::string> found;
    };
    const auto keys = [](std::initializer_list<const char*> texts) {
        std::vector<QString> out;
        for (const char* t : texts) {
            out.push_back(QString::fromUtf8(t));
        }
        return out;
    };
    const Row rows[] = {
        {"accented letters for a letter and a mark",
         keys({"r", "\u00E9", "s", "u", "m", "\u00E9"}),
         {resume}},
        {"capitals with marks for accented letters", keys({"C", "A", "F", "E", "\u0301"}), {cafe}},
        {"capitals with marks for a letter and a mark", keys({"R", "E", "\u0301", "S"}), {resume}},
        {"accented capitals", keys({"\u00C9", "S", "U", "M", "\u00C9"}), {resume}},
        {"no accent where the name has one", keys({"r", "e", "s", "u", "m", "e"}), {}},
        {"no accent on a last letter that has one in the name", keys({"c", "a", "f", "e", " "}), {}},
    };
    QLineEdit& field = view.sidebar().searchField();
    for (const Row& row : rows) {
        field.setFocus();
        QTest::keyClick(&field, Qt::Key_Escape); // an empty field to start from
        for (const QString& text : row.keys) {
            QTest::sendKeyEvent(QTest::Click, &field, Qt::Key_unknown, text, Qt::NoModifier);
        }
        clock->advance(1);
        settle();
        EXPECT_EQ(names(), row.found) << row.what;
    }
}

} // namespace
} // namespace pelto::test
