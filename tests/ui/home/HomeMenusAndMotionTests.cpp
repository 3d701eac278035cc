// Home's drawn menus through real clicks, the Starred section's motion and the picture fade on the fake
// clock, the stacked picture of a drag of several items, and the place tags' tooltips.

#include "HomeViewsFixture.h"

#include "ui/controls/Cards.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/MenuView.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/home/HomeBars.h"
#include "ui/home/HomeItemActions.h"
#include "ui/home/HomeItemsView.h"
#include "ui/home/HomeSidebar.h"
#include "ui/home/HomeView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

namespace fs = std::filesystem;

namespace pelto::test {
namespace {

/// The titles of the open menu's rows as `HomeMenu::describe` gives them.
std::vector<std::string> openRows(MenuPanel::Session& menus) {
    std::vector<std::string> out;
    if (!menus.isOpen()) {
        return out;
    }
    for (const MenuPanel::MenuView::Row& row : menus.level(0)->view().rows()) {
        if (row.kind == MenuPanel::MenuView::Row::Kind::separator) {
            out.emplace_back("-");
        } else if (row.item) {
            out.push_back(row.item->text().replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString() +
                          (row.item->isEnabled() ? "" : " (off)") + (row.item->isChecked() ? " (on)" : ""));
        }
    }
    return out;
}

/// Clicks the open menu's row titled `title`.
void chooseRow(MenuPanel::Session& menus, const std::string& title) {
    MenuPanel::MenuView& view = menus.level(0)->view();
    for (const MenuPanel::MenuView::Row& row : view.rows()) {
        if (row.item && row.item->text().toStdString() == title) {
            const QPoint at(view.width() / 2, row.top + row.height / 2);
            QTest::mouseMove(&view, at);
            QTest::mouseClick(&view, Qt::LeftButton, {}, at);
            return;
        }
    }
    ADD_FAILURE() << "no row " << title;
}

TEST_F(HomeViews, ItemMenusOpenAsTheKitsDrawnMenuAndActAfterClosing) {
    touch(drafts / "Plan.pelt");
    HomeStore& s = makeStore();
    s.navigate(HomeLocation::drafts());
    settle();
    HomeView view(s, nullptr, nullptr, {}, {}, nullptr, nullptr, clock);
    view.resize(1280, 800);
    view.show();
    settle();
    HomeGrid& grid = view.grid();
    ASSERT_EQ(s.items().size(), 1u);
    const HomeItem item = s.items()[0];
    const QPoint at = grid.itemRect(0).center().toPoint();
    QContextMenuEvent right(QContextMenuEvent::Mouse, at, grid.viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid.viewport(), &right);
    MenuPanel::Session& menus = view.menus();
    ASSERT_TRUE(menus.isOpen()) << "the context menu is the kit's drawn menu";
    EXPECT_EQ(openRows(menus), HomeMenu::describe(HomeItemActions::menu(item, s)));
    EXPECT_EQ(menus.level(0)->geometry().topLeft(), grid.viewport()->mapToGlobal(at))
        << "its top-left corner at the pointer";
    EXPECT_EQ(s.selection(), std::set<std::string>{item.path});

    EXPECT_FALSE(s.isStarred(item));
    chooseRow(menus, "Star");
    EXPECT_FALSE(menus.isOpen());
    EXPECT_FALSE(s.isStarred(item)) << "the item acts only after the menu has gone";
    clock->runDue();
    EXPECT_TRUE(s.isStarred(item));

    // A right click on the empty space opens nothing.
    const QPoint empty(10, grid.viewport()->height() - 10);
    QContextMenuEvent none(QContextMenuEvent::Mouse, empty, grid.viewport()->mapToGlobal(empty));
    QApplication::sendEvent(grid.viewport(), &none);
    EXPECT_FALSE(menus.isOpen());
}

TEST_F(HomeViews, HeaderMenusOpenFourPointsUnderTheirControl) {
    touch(drafts / "b.pelt");
    touch(drafts / "a.pelt");
    HomeStore& s = makeStore();
    s.navigate(HomeLocation::drafts());
    settle();
    HomeView view(s, nullptr, nullptr, {}, {}, nullptr, nullptr, clock);
    // Narrow enough for the offscreen screen: a menu at its edge would be pushed inside.
    view.resize(760, 500);
    view.show();
    settle();
    HomeHeader& header = view.header();
    MenuPanel::Session& menus = view.menus();
    const struct {
        const char* control;
        std::vector<std::string> rows;
    } cases[] = {
        {"Folder menu", {"Show in File Manager", "Star"}},
        {"Last modified", {"Name", "Last modified (on)", "Created"}},
        {"All files", {"All files (on)", "Design files", "Folders"}},
    };
    for (const auto& c : cases) {
        const QRectF control = *header.spotRect(QString::fromUtf8(c.control));
        QTest::mouseClick(&header, Qt::LeftButton, {}, control.center().toPoint());
        ASSERT_TRUE(menus.isOpen()) << c.control;
        EXPECT_EQ(openRows(menus), c.rows) << c.control;
        EXPECT_EQ(menus.level(0)->geometry().topLeft(),
                  header.mapToGlobal(QPointF(control.left(), control.bottom() + 4).toPoint()))
            << c.control;
        menus.closeAll();
    }
    // The checked sort is drawn as on; choosing another sorts at once.
    QTest::mouseClick(&header, Qt::LeftButton, {}, header.spotRect("Last modified")->center().toPoint());
    const QMenu* shown = header.menus().shown();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->actions().at(1)->isChecked());
    chooseRow(menus, "Name");
    clock->runDue();
    settle();
    EXPECT_EQ(s.folderSort(), HomeSort::name);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(HomeViews, ALongTitleStopsShortOfTheControls) {
    const fs::path folder = root / std::string(120, 'W');
    fs::create_directories(folder);
    HomeStore& s = makeStore();
    s.navigate(HomeLocation::folder(folder.string()));
    settle();
    HomeView view(s, nullptr, nullptr, {}, {}, nullptr, nullptr, clock);
    for (const int width : {760, 1280}) {
        view.resize(width, 500);
        view.show();
        settle();
        HomeHeader& header = view.header();
        const QRectF button = *header.spotRect("Folder menu");
        EXPECT_LE(button.right() + 12, header.spotRect("All files")->left()) << width;
        // Drawn at both ratios: the title never reaches the filter pill.
        for (const double ratio : {1.0, 2.0}) {
            QImage grab(header.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            grab.setDevicePixelRatio(ratio);
            grab.fill(Qt::transparent);
            header.render(&grab);
            const QRectF gap(button.right() + 1, 0, header.spotRect("All files")->left() - button.right() - 2,
                             header.height());
            const QColor panel = grab.pixelColor(QPoint(2, 2) * ratio);
            for (int x = static_cast<int>(gap.left() * ratio); x < static_cast<int>(gap.right() * ratio);
                 ++x) {
                ASSERT_EQ(grab.pixelColor(x, static_cast<int>(header.height() / 2 * ratio)), panel)
                    << width << " " << ratio << " " << x;
            }
        }
    }
}

TEST_F(HomeViews, LongBreadcrumbsShareTheRoomBeforeCreate) {
    const std::string longName(60, 'L');
    const fs::path deep = root / "Added" / longName / "Short" / (longName + "2");
    fs::create_directories(deep);
    HomeStore& s = makeStore();
    s.addFolder((root / "Added").string());
    s.navigate(HomeLocation::folder(deep.string()));
    settle();
    HomeView view(s, nullptr, nullptr, {}, {}, nullptr, nullptr, clock);
    view.resize(900, 500);
    view.show();
    settle();
    HomeTopBar& bar = view.topBar();
    const QRectF create = *bar.spotRect("Create");
    const QRectF first = *bar.spotRect(QString::fromStdString(longName));
    const QRectF shortCrumb = *bar.spotRect("Short");
    double rightmost = 0;
    for (const auto& spot : bar.spots()) {
        if (spot.label != "Create") {
            rightmost = std::max(rightmost, spot.rect.right());
        }
    }
    EXPECT_GT(rightmost, first.right());
    EXPECT_LE(rightmost + 16, create.left() + 0.5) << "at least 16 points before Create";
    EXPECT_NEAR(shortCrumb.width(), QFontMetricsF(DS::Font::menu().font()).horizontalAdvance("Short"), 0.01)
        << "a short crumb keeps its width";
    EXPECT_LT(first.width(),
              QFontMetricsF(DS::Font::menu().font()).horizontalAdvance(QString::fromStdString(longName)));
    // A click on the cut crumb still goes there.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, first.center().toPoint());
    EXPECT_EQ(s.location(), HomeLocation::folder((root / "Added" / longName).string()));
}

TEST_F(HomeViews, SidebarRowMenusAreDrawnMenus) {
    fs::create_directories(root / "Kept");
    HomeStore& s = makeStore();
    s.setStarred((root / "Kept").string(), true, true);
    settle();
    HomeView view(s, nullptr, nullptr, {}, {}, nullptr, nullptr, clock);
    view.resize(1280, 800);
    view.show();
    settle();
    HomeSidebar& sidebar = view.sidebar();
    const QPoint at = sidebar.spotRect("Kept")->center().toPoint();
    QContextMenuEvent right(QContextMenuEvent::Mouse, at, sidebar.mapToGlobal(at));
    QApplication::sendEvent(&sidebar, &right);
    ASSERT_TRUE(view.menus().isOpen());
    EXPECT_EQ(openRows(view.menus()),
              (std::vector<std::string>{"Open", "Show in File Manager", "-", "Unstar"}));
    chooseRow(view.menus(), "Unstar");
    clock->runDue();
    EXPECT_TRUE(s.starredFolders().empty());
}

TEST_F(HomeViews, StarredSectionTurnsAndFadesOverATenthOfASecond) {
    HomeStore& s = makeStore();
    HomeView view(s, nullptr, nullptr, {}, {}, nullptr, nullptr, clock);
    view.resize(1280, 800);
    view.show();
    settle();
    HomeSidebar& sidebar = view.sidebar();
    const QRectF header = *sidebar.spotRect("Starred");
    // The hint under the open header, and the chevron's tip, sampled as the section closes.
    const QPoint hint(header.left() + 12, static_cast<int>(header.bottom() + 14));
    const auto hintInk = [&] {
        const QImage grab = sidebar.grab().toImage();
        int darkest = 255;
        for (int x = hint.x(); x < hint.x() + 120; ++x) {
            darkest = std::min(darkest, qGray(grab.pixel(x, hint.y())));
        }
        return darkest;
    };
    const int open = hintInk();
    QTest::mouseClick(&sidebar, Qt::LeftButton, {}, header.center().toPoint());
    EXPECT_FALSE(sidebar.starredOpen());
    EXPECT_DOUBLE_EQ(sidebar.starredProgress(), 0);
    EXPECT_EQ(hintInk(), open) << "nothing has moved yet";
    clock->advance(0.04);
    const double early = sidebar.starredProgress();
    EXPECT_GT(early, 0.04 / 0.12) << "ease-out runs ahead of the clock at first";
    EXPECT_LT(early, 1);
    const int fading = hintInk();
    EXPECT_GT(fading, open) << "the hint is fading";
    clock->advance(0.1);
    EXPECT_DOUBLE_EQ(sidebar.starredProgress(), 1);
    EXPECT_GT(hintInk(), fading);
    EXPECT_EQ(clock->pending(), 0u) << "the motion stops once it has arrived";
    // Opening again brings the hint back the same way.
    QTest::mouseClick(&sidebar, Qt::LeftButton, {}, header.center().toPoint());
    clock->advance(0.2);
    EXPECT_EQ(hintInk(), open);
}

TEST_F(HomeViews, ManyStarredFoldersScrollUnderThePlaces) {
    HomeStore& s = makeStore();
    for (int i = 0; i < 20; ++i) {
        const fs::path folder = root / ("Folder " + std::to_string(100 + i));
        fs::create_directories(folder);
        s.setStarred(folder.string(), true, true);
    }
    settle();
    HomeView view(s, nullptr, nullptr, {}, {}, nullptr, nullptr, clock);
    view.resize(1000, 600);
    view.show();
    settle();
    HomeSidebar& sidebar = view.sidebar();
    const auto visible = [&](const char* title) {
        const auto spot = sidebar.spotRect(QString::fromUtf8(title));
        return spot && spot->top() >= 0 && spot->bottom() <= sidebar.height();
    };
    ASSERT_TRUE(visible("Folder 100"));
    EXPECT_FALSE(visible("Folder 119"));
    const auto wheel = [&](QPointF at, int delta) {
        QWheelEvent event(at, sidebar.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&sidebar, &event);
    };
    // The wheel over the places moves nothing.
    wheel(sidebar.spotRect("Drafts")->center(), -120 * 20);
    EXPECT_FALSE(visible("Folder 119"));
    const QRectF trash = *sidebar.spotRect("Trash");
    wheel(QPointF(100, sidebar.height() - 20), -120 * 20);
    ASSERT_TRUE(visible("Folder 119")) << "scrolled to the end";
    EXPECT_EQ(sidebar.spotRect("Trash"), trash) << "the places stay where they are";
    EXPECT_FALSE(visible("Folder 100"));
    EXPECT_FALSE(sidebar.spotRect("Starred")) << "the header scrolled away with the rows";
    QTest::mouseClick(&sidebar, Qt::LeftButton, {}, sidebar.spotRect("Folder 119")->center().toPoint());
    EXPECT_EQ(s.location(), HomeLocation::folder((root / "Folder 119").string()));
    // A row half under the places takes clicks only on its visible part.
    wheel(QPointF(100, sidebar.height() - 20), 120);
    for (const auto& spot : sidebar.spots()) {
        if (spot.label.startsWith(QStringLiteral("Folder "))) {
            EXPECT_GE(spot.rect.top(), trash.bottom()) << spot.label.toStdString();
        }
    }
}

TEST_F(HomeViews, TheSearchFieldsTextsFollowTheAppearance) {
    HomeStore& s = makeStore();
    const QPalette before = QApplication::palette();
    for (const bool dark : {false, true}) {
        QPalette look;
        look.setColor(QPalette::Window, dark ? QColor(0x22, 0x22, 0x22) : QColor(Qt::white));
        look.setColor(QPalette::WindowText, dark ? QColor(0xF7, 0xF7, 0xF7) : QColor(0x22, 0x22, 0x22));
        QApplication::setPalette(look);
        HomeView view(s, nullptr, nullptr, {}, {}, nullptr, nullptr, clock);
        const QPalette field = view.sidebar().searchField().palette();
        const DSColor& prompt = DS::Color::textTertiary;
        const DSColor& text = DS::Color::text;
        EXPECT_EQ(field.color(QPalette::PlaceholderText), dark ? prompt.dark() : prompt.light()) << dark;
        EXPECT_EQ(field.color(QPalette::Text), dark ? text.dark() : text.light()) << dark;
    }
    QApplication::setPalette(before);
}

TEST(HomeDragImage, SeveralItemsStackUpToFourDeep) {
    const struct {
        std::size_t count;
        int offset;
    } cases[] = {{1, 0}, {2, 4}, {3, 8}, {4, 12}, {6, 12}};
    for (const double ratio : {1.0, 2.0}) {
        QPixmap card(QSize(40, 20) * ratio);
        card.setDevicePixelRatio(ratio);
        card.fill(Qt::red);
        for (const auto& c : cases) {
            const QPixmap stack = HomeItemsView::stackedDragImage(card, c.count);
            EXPECT_EQ(stack.devicePixelRatio(), ratio);
            EXPECT_EQ(stack.size(), (QSize(40 + c.offset, 20 + c.offset) * ratio)) << c.count;
            const QImage image = stack.toImage();
            const auto at = [&](int x, int y) { return image.pixelColor(QPoint(x, y) * ratio); };
            // The deepest copy's far corner, and the corners no copy covers.
            EXPECT_EQ(at(39 + c.offset, 19 + c.offset), QColor(Qt::red)) << c.count;
            if (c.offset > 0) {
                EXPECT_EQ(at(39 + c.offset, 0).alpha(), 0) << c.count;
                EXPECT_EQ(at(0, 19 + c.offset).alpha(), 0) << c.count;
            }
        }
    }
}

TEST_F(HomeViews, PlaceTagsSayWhereAFileLives) {
    touch(drafts / "Plan.pelt");
    HomeStore& s = makeStore();
    s.navigate(HomeLocation::drafts());
    settle();
    HomeView view(s, nullptr, nullptr, {}, {}, nullptr, nullptr, clock);
    view.resize(1280, 800);
    view.show();
    settle();
    HomeGrid& grid = view.grid();
    (void)grid.grab();
    const auto tag = HomeItemsView::placeTag(s.items().at(0));
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->title, "Local");
    const QRectF card = grid.itemRect(0);
    const QSizeF size = OverlayTag::sizeFor(tag->title, std::nullopt);
    const QPoint centre =
        QRectF(QPointF(card.right() - 8 - size.width(), card.top() + 8), size).center().toPoint();
    QHelpEvent help(QEvent::ToolTip, centre, grid.viewport()->mapToGlobal(centre));
    QApplication::sendEvent(grid.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), "Only on this computer");
    QToolTip::hideText();
    // The tag's dark capsule is drawn there in either appearance.
    const QImage grab = grid.viewport()->grab().toImage();
    EXPECT_LT(qGray(grab.pixel(centre.x() - static_cast<int>(size.width() / 2) + 3, centre.y())), 200);

    HomeItem cloud = s.items().at(0);
    cloud.place = HomeItem::Place::iCloud;
    EXPECT_EQ(HomeItemsView::placeTag(cloud)->help, "In the cloud folder");
    cloud.place.reset();
    EXPECT_FALSE(HomeItemsView::placeTag(cloud));
    HomeItem trashed = s.items().at(0);
    trashed.trash = HomeTrashRecord{};
    EXPECT_FALSE(HomeItemsView::placeTag(trashed));
}

// A file shared with others is not "Only on this computer": its card says it is shared, while a file
// beside it and a folder keep the tag of where they lie.
TEST_F(HomeViews, ASharedFileIsTaggedSharedNotLocal) {
    touch(drafts / "Plan.pelt");
    touch(drafts / "Alone.pelt");
    std::filesystem::create_directory(drafts / "Folder");
    HomeStore& s = makeStore();
    s.sharedFile = [](const std::string& path) { return path.find("Plan.pelt") != std::string::npos; };
    s.navigate(HomeLocation::drafts());
    settle();
    HomeView view(s, nullptr, nullptr, {}, {}, nullptr, nullptr, clock);
    view.resize(1280, 800);
    view.show();
    settle();
    HomeGrid& grid = view.grid();
    (void)grid.grab();
    ASSERT_EQ(s.items().size(), 3u);
    for (std::size_t i = 0; i < s.items().size(); ++i) {
        const HomeItem& item = s.items()[i];
        SCOPED_TRACE(item.name);
        const bool shared = item.name == "Plan";
        const QString title = shared ? QStringLiteral("Shared") : QStringLiteral("Local");
        const QRectF card = grid.itemRect(static_cast<int>(i));
        const QSizeF size = OverlayTag::sizeFor(title, std::nullopt);
        const QPoint centre =
            QRectF(QPointF(card.right() - 8 - size.width(), card.top() + 8), size).center().toPoint();
        QHelpEvent help(QEvent::ToolTip, centre, grid.viewport()->mapToGlobal(centre));
        QApplication::sendEvent(grid.viewport(), &help);
        EXPECT_EQ(QToolTip::text(), shared ? QStringLiteral("Shared with others through your sharing account")
                                           : QStringLiteral("Only on this computer"));
        QToolTip::hideText();
    }
}

} // namespace
} // namespace pelto::test
