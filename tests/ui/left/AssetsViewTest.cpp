// The Assets tab: the snapshot's groups, the search (however accents were typed), the empty states, a click
// inserting an instance at the view's centre, the drag text, the context menu's "Go to main component" across
// pages, and the 0.4-second throttle on a fake clock.

#include "LeftFixture.h"

#include "ui/controls/MenuPanel.h"
#include "ui/left/AssetsView.h"
#include "ui/left/LeftPanel.h"
#include "ui/thumbnails/ThumbnailStore.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>

namespace pelto::test {
namespace {

AssetsSnapshot snapshotOf(std::vector<std::pair<std::string, std::string>> groupAndName) {
    AssetsSnapshot snapshot;
    std::uint64_t id = 1;
    for (auto& [group, name] : groupAndName) {
        snapshot.items.push_back({NodeID{id++}, name, group, Size{10, 10}});
    }
    return snapshot;
}

std::vector<std::string> flat(const std::vector<AssetGroup>& groups) {
    std::vector<std::string> out;
    for (const AssetGroup& g : groups) {
        std::string line = "[" + g.name + "]";
        for (const auto& item : g.items) {
            line += " " + item.name;
        }
        out.push_back(line);
    }
    return out;
}

TEST(AssetsViewTest, GroupsAndSearch) {
    const AssetsSnapshot snapshot = snapshotOf(
        {{"A", "x"}, {"B", "y"}, {"", "Card"}, {"A", "z"}, {"Icons / Arrow", "Left"}, {"", "Chip"}});
    struct Case {
        const char* query;
        std::vector<std::string> groups;
    };
    const Case cases[] = {
        {"", {"[A] x z", "[B] y", "[] Card Chip", "[Icons / Arrow] Left"}},
        {"   ", {"[A] x z", "[B] y", "[] Card Chip", "[Icons / Arrow] Left"}},
        {" ARROW ", {"[Icons / Arrow] Left"}},
        {"ca", {"[] Card"}},
        {"c", {"[] Card Chip", "[Icons / Arrow] Left"}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(flat(assetGroups(snapshot, c.query)), c.groups) << c.query;
    }
}

struct AssetsFixture : LeftFixture {
    MenuPanel::Session menus{clock};
    NodeID set, variant, arrow, card, far, otherPage;
    std::unique_ptr<AssetsView> view;

    AssetsFixture() {
        set = add(NodeKind::componentSet, page, "Button/Primary");
        variant = add(NodeKind::component, set, "State=Hover");
        arrow = add(NodeKind::component, page, "Icons / Arrow / Left");
        card = add(NodeKind::component, page, "Card");
        otherPage = doc.addPage("Library");
        far = add(NodeKind::component, otherPage, "Far/Badge");
        start();
        editor().setViewSize(Size{800, 600});
        view = std::make_unique<AssetsView>(editor(), menus);
        view->resize(280, 500);
        view->show();
        turn();
    }
};

TEST(AssetsViewTest, SnapshotNamesAndHeadings) {
    AssetsFixture f;
    std::vector<std::string> rows;
    for (const auto& item : f.view->snapshot().items) {
        rows.push_back(item.group + " | " + item.name);
    }
    // Page by page, in the tree order of the component walk.
    EXPECT_EQ(rows, (std::vector<std::string>{" | Card", "Icons / Arrow | Left",
                                              "Button / Primary | State=Hover", "Far | Badge"}));
}

TEST(AssetsViewTest, EmptyStates) {
    {
        LeftFixture f;
        f.add(NodeKind::frame, f.page, "Plain");
        f.start();
        MenuPanel::Session menus(f.clock);
        AssetsView view(f.editor(), menus);
        view.show();
        EXPECT_TRUE(view.showsEmptyState());
        EXPECT_EQ(view.emptyTitle().text(), QStringLiteral("No local components"));
        EXPECT_FALSE(view.emptyHint().isHidden());
        view.searchField().setText(QStringLiteral("x"));
        EXPECT_EQ(view.emptyTitle().text(), QStringLiteral("No local components"));
    }
    AssetsFixture f;
    EXPECT_FALSE(f.view->showsEmptyState());
    f.view->searchField().setText(QStringLiteral("nothing like it"));
    EXPECT_TRUE(f.view->showsEmptyState());
    EXPECT_EQ(f.view->emptyTitle().text(), QStringLiteral("No results"));
    EXPECT_TRUE(f.view->emptyHint().isHidden());
}

TEST(AssetsViewTest, TheSearchFindsANameHoweverItsAccentsWereTyped) {
    // A name's accent may be one character or a letter and a combining mark: a search typed into the
    // field either way, in either case, lists the component; an accent still counts.
    LeftFixture f;
    const NodeID resume = f.add(NodeKind::component, f.page, "Re\u0301sume\u0301 \U0001F4C4 / Card");
    const NodeID cafe = f.add(NodeKind::component, f.page, "Caf\u00E9");
    f.start();
    MenuPanel::Session menus(f.clock);
    AssetsView view(f.editor(), menus);
    view.resize(280, 500);
    view.show();
    turn();
    struct Row {
        const char* what;
        std::vector<const char*> keys; // the text of each key press
        bool resumeShown;
        bool cafeShown;
    };
    const Row rows[] = {
        {"accented letters for a letter and a mark", {"r", "\u00E9", "s", "u", "m", "\u00E9"}, true, false},
        {"capitals with a mark for an accented letter", {"C", "A", "F", "E", "\u0301"}, false, true},
        {"a group heading typed with accented capitals",
         {"\u00C9", "S", "U", "M", "\u00C9", " "},
         true,
         false},
        {"no accent where the name has one", {"c", "a", "f", "e"}, false, false},
    };
    for (const Row& row : rows) {
        view.searchField().clear();
        view.searchField().setFocus();
        for (const char* text : row.keys) {
            QTest::sendKeyEvent(QTest::Click, &view.searchField(), Qt::Key_unknown, QString::fromUtf8(text),
                                Qt::NoModifier);
        }
        turn();
        EXPECT_EQ(view.grid().cellRect(resume).has_value(), row.resumeShown) << row.what;
        EXPECT_EQ(view.grid().cellRect(cafe).has_value(), row.cafeShown) << row.what;
    }
}

TEST(AssetsViewTest, ClickInsertsAnInstanceAtTheViewCentre) {
    AssetsFixture f;
    const auto cell = f.view->grid().cellRect(f.card);
    ASSERT_TRUE(cell);
    QTest::mouseClick(&f.view->grid(), Qt::LeftButton, {}, cell->center().toPoint());
    turn();
    EXPECT_EQ(f.lastStep(), "Insert instance");
    ASSERT_EQ(f.editor().selection().size(), 1u);
    const Node& instance = f.n(f.editor().selection().front());
    EXPECT_EQ(instance.kind, NodeKind::instance);
    EXPECT_EQ(instance.componentID, f.card);
    const Rect bounds = f.editor().document().absoluteBounds(instance.id);
    const Viewport& view = f.editor().viewport();
    const Point centre{view.origin.x + 400 / view.zoom, view.origin.y + 300 / view.zoom};
    EXPECT_NEAR(bounds.midX(), centre.x, 1);
    EXPECT_NEAR(bounds.midY(), centre.y, 1);
}

TEST(AssetsViewTest, DragTextAndHover) {
    AssetsFixture f;
    const auto data = AssetsView::dragData(NodeID{4294967297});
    EXPECT_EQ(data->text(), QStringLiteral("pelto-component:4294967297"));
    const QPoint first = f.view->grid().cellRect(f.variant)->center().toPoint();
    const QPoint second = f.view->grid().cellRect(f.arrow)->center().toPoint();
    QTest::mouseMove(&f.view->grid(), first);
    EXPECT_EQ(f.view->grid().hovered(), f.variant);
    QTest::mouseMove(&f.view->grid(), second);
    EXPECT_EQ(f.view->grid().hovered(), f.arrow);
}

TEST(AssetsViewTest, GoToMainComponentAcrossPages) {
    AssetsFixture f;
    auto menu = f.view->contextMenu(f.far);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Insert instance"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Go to main component"));
    menu->actions()[1]->trigger();
    EXPECT_EQ(f.editor().currentPage(), f.otherPage);
    EXPECT_EQ(f.editor().selection(), std::vector<NodeID>{f.far});
    menu = f.view->contextMenu(f.far);
    menu->actions()[1]->trigger();
    EXPECT_EQ(f.editor().currentPage(), f.otherPage) << "already there: it only selects and zooms";
}

TEST(AssetsViewTest, RenamesShowAtMostAThrottleLater) {
    AssetsFixture f;
    const auto cardName = [&] {
        for (const auto& item : f.view->snapshot().items) {
            if (item.id == f.card) {
                return item.name;
            }
        }
        return std::string();
    };
    f.clock->advance(1);
    f.editor().update("Rename", std::vector<NodeID>{f.card}, [](Node& n) { n.name = "Tile"; });
    turn();
    f.clock->runDue();
    EXPECT_EQ(cardName(), "Tile") << "the first change after a quiet spell is shown at once";
    f.editor().update("Rename", std::vector<NodeID>{f.card}, [](Node& n) { n.name = "Tile 2"; });
    turn();
    f.clock->advance(0.2);
    EXPECT_EQ(cardName(), "Tile");
    f.clock->advance(0.2);
    EXPECT_EQ(cardName(), "Tile 2");
}

TEST(AssetsViewTest, ThumbnailsReplaceTheIconWhenTheyArrive) {
    AssetsFixture f;
    f.view->grid().repaint();
    ThumbnailStore& store = f.view->thumbnails();
    EXPECT_GE(store.renderCount(), 4u) << "the visible cells asked for their pictures";
    store.waitUntilIdle();
    turn();
    EXPECT_EQ(store.pendingCount(), 0u);
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    f.view->grab().save(QStringLiteral(PELTO_UI_PICTURES "/assets.png"));
}

TEST(AssetsViewTest, LeavingTheTabDropsTheViewAndItsPictures) {
    LeftPanel::storeTab(LeftPanel::Tab::layers);
    AssetsFixture f;
    LeftPanel panel(f.editor(), f.menus, {});
    EXPECT_FALSE(panel.assets());
    LeftPanel::storeTab(LeftPanel::Tab::assets);
    ASSERT_TRUE(panel.assets());
    LeftPanel::storeTab(LeftPanel::Tab::layers);
    EXPECT_FALSE(panel.assets());
}

} // namespace
} // namespace pelto::test
