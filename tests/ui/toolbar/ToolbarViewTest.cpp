// The toolbar as a person uses it: group buttons that follow the editor's tool and remember the tool
// last picked in their flyout, the view-only state, the flyouts and the actions menu built from the
// selection, and "Image/video…" with a dialog the test answers.

#include "ToolbarFixture.h"

#include "ui/controls/MenuPanel.h"
#include "ui/toolbar/ToolbarButtons.h"
#include "ui/toolbar/ToolbarView.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>


namespace pelto::test {
namespace {

struct ToolbarHarness {
    ToolbarFixture f;
    std::unique_ptr<MenuPanel::Session> menus;
    std::unique_ptr<QWidget> window;
    ToolbarView* bar = nullptr;

    ToolbarView& open(ToolbarView::Options options = {}) {
        Editor& e = f.ed ? *f.ed : f.start();
        menus = std::make_unique<MenuPanel::Session>(f.clock);
        window = std::make_unique<QWidget>();
        window->resize(800, 200);
        bar = new ToolbarView(e, *menus, std::move(options), window.get());
        bar->move(20, 20);
        window->show();
        settle(*f.clock);
        return *bar;
    }
    ~ToolbarHarness() {
        if (menus)
            menus->closeAll();
        window.reset();
    }
    Editor& editor() { return *f.ed; }
    void click(QWidget& w) {
        QTest::mouseClick(&w, Qt::LeftButton, {}, w.rect().center());
        settle(*f.clock);
    }
};

std::vector<QString> titles(const std::vector<std::optional<DarkMenu::Item>>& items) {
    std::vector<QString> out;
    for (const auto& item : items)
        out.push_back(item ? item->title : QStringLiteral("—"));
    return out;
}

const DarkMenu::Item& itemTitled(const std::vector<std::optional<DarkMenu::Item>>& items,
                                 const QString& title) {
    for (const auto& item : items) {
        if (item && item->title == title)
            return *item;
    }
    throw std::runtime_error("no item " + title.toStdString());
}

TEST(ToolbarViewTest, GroupsShowTheirFirstToolAndFollowTheEditor) {
    ToolbarHarness h;
    ToolbarView& bar = h.open();
    h.editor().setTool(Tool::comment);
    settle(*h.f.clock);
    const Tool firsts[] = {Tool::move, Tool::frame, Tool::rectangle, Tool::pen, Tool::text, Tool::comment};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(bar.shownTool(i), firsts[i]) << i;
        EXPECT_EQ(bar.groupButton(i).isOn(), i == 5) << i;
    }
    EXPECT_EQ(bar.groupButton(4).glyph(), QStringLiteral("T"));
    EXPECT_EQ(bar.groupButton(0).glyph(), QString());
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(bar.chevron(i), nullptr) << i;
    EXPECT_EQ(bar.chevron(4), nullptr);
    EXPECT_EQ(bar.chevron(5), nullptr);
    EXPECT_EQ(bar.groupButton(0).toolTip(), QStringLiteral("Move  V"));
    EXPECT_FALSE(bar.viewOnlyLabel().isVisible());

    h.click(bar.groupButton(2));
    EXPECT_EQ(h.editor().tool(), Tool::rectangle);
    EXPECT_TRUE(bar.groupButton(2).isOn());
    EXPECT_FALSE(bar.groupButton(5).isOn());
}

TEST(ToolbarViewTest, FlyoutPickIsRemembered) {
    ToolbarHarness h;
    ToolbarView& bar = h.open();
    h.click(*bar.chevron(0));
    ASSERT_NE(bar.openMenu(), nullptr);
    EXPECT_TRUE(h.menus->isOpen());
    h.menus->closeAll();

    std::vector<std::optional<DarkMenu::Item>> items = bar.flyoutItems(0);
    EXPECT_EQ(titles(items), (std::vector<QString>{"Move", "Hand tool", "Scale"}));
    EXPECT_TRUE(items[0]->checked);
    items[1]->action();
    settle(*h.f.clock);
    EXPECT_EQ(h.editor().tool(), Tool::hand);
    EXPECT_EQ(bar.groupButton(0).symbol(), QStringLiteral("hand-5-finger"));

    h.editor().setTool(Tool::frame);
    settle(*h.f.clock);
    EXPECT_TRUE(bar.groupButton(1).isOn());
    EXPECT_FALSE(bar.groupButton(0).isOn());
    EXPECT_EQ(bar.shownTool(0), Tool::hand) << "the group keeps the tool picked in its flyout";
    h.click(bar.groupButton(0));
    EXPECT_EQ(h.editor().tool(), Tool::hand);
}

TEST(ToolbarViewTest, OnlyTheShapesFlyoutHasImageVideo) {
    ToolbarHarness h;
    ToolbarView& bar = h.open();
    EXPECT_EQ(titles(bar.flyoutItems(2)), (std::vector<QString>{"Rectangle", "Line", "Arrow", "Ellipse",
                                                                "Polygon", "Star", "Image/video…"}));
    EXPECT_EQ(itemTitled(bar.flyoutItems(2), "Image/video…").shortcut, QStringLiteral("⇧⌘K"));
    for (const int group : {0, 1, 3}) {
        const auto list = titles(bar.flyoutItems(group));
        EXPECT_EQ(std::count(list.begin(), list.end(), QStringLiteral("Image/video…")), 0) << group;
    }
}

TEST(ToolbarViewTest, ViewOnly) {
    ToolbarHarness h;
    h.f.start().setCanEdit(false);
    ToolbarView& bar = h.open();
    EXPECT_TRUE(bar.viewOnlyLabel().isVisible());
    EXPECT_LT(bar.viewOnlyLabel().geometry().right(), bar.groupButton(0).mapTo(&bar, QPoint(0, 0)).x())
        << "the label comes first";
    EXPECT_TRUE(bar.groupButton(0).isEnabled());
    EXPECT_TRUE(bar.chevron(0)->isEnabled());
    const QString names[] = {"", "Frame", "Rectangle", "Pen", "Text", "Comment"};
    for (int i = 1; i < 6; ++i) {
        EXPECT_FALSE(bar.groupButton(i).isEnabled()) << i;
        EXPECT_EQ(bar.groupButton(i).toolTip(), names[i] + QStringLiteral(": this file is view only"));
        if (bar.chevron(i)) {
            EXPECT_DOUBLE_EQ(bar.chevron(i)->drawnOpacity(), 0.45);
        }
    }
    const auto flyout = bar.flyoutItems(0);
    EXPECT_TRUE(itemTitled(flyout, "Move").enabled);
    EXPECT_TRUE(itemTitled(flyout, "Hand tool").enabled);
    EXPECT_FALSE(itemTitled(flyout, "Scale").enabled);
    EXPECT_FALSE(itemTitled(bar.flyoutItems(2), "Image/video…").enabled);
    EXPECT_FALSE(bar.actionsButton().isEnabled());
    EXPECT_EQ(bar.actionsButton().toolTip(), QStringLiteral("Actions: this file is view only"));

    const int narrow = bar.sizeHint().width();
    h.editor().setCanEdit(true);
    settle(*h.f.clock);
    EXPECT_FALSE(bar.viewOnlyLabel().isVisible());
    EXPECT_LT(bar.sizeHint().width(), narrow);
    EXPECT_EQ(bar.size(), bar.sizeHint());
    EXPECT_EQ(bar.actionsButton().toolTip(), QStringLiteral("Actions"));
}

TEST(ToolbarViewTest, ActionsMenuFollowsTheSelection) {
    ToolbarHarness h;
    const NodeID c1 = h.f.add(NodeKind::component);
    const NodeID c2 = h.f.add(NodeKind::component);
    const NodeID text = h.f.add(NodeKind::text);
    const NodeID frame = h.f.add(NodeKind::frame);
    Editor& e = h.f.start();
    const auto itemsFor = [&](const std::vector<NodeID>& selection) {
        e.select(selection);
        return ToolbarView::actionsItems(e, ToolbarSnapshot::make(e));
    };

    auto items = itemsFor({});
    EXPECT_EQ(titles(items),
              (std::vector<QString>{"Create component", "Use as mask", "—", "Union selection",
                                    "Subtract selection", "Intersect selection", "Exclude selection", "—",
                                    "Flatten", "Outline stroke", "—", "Add auto layout", "Tidy up"}));
    for (const auto& item : items) {
        EXPECT_TRUE(!item || !item->enabled) << (item ? item->title.toStdString() : "");
    }

    items = itemsFor({c1, c2});
    EXPECT_EQ(items[0]->title, QStringLiteral("Combine as variants"));
    EXPECT_EQ(items[0]->shortcut, QString());
    items = itemsFor({c1});
    EXPECT_EQ(items[0]->title, QStringLiteral("Create component"));
    EXPECT_EQ(items[0]->shortcut, QStringLiteral("⌥⌘K"));
    EXPECT_FALSE(itemTitled(items, "Tidy up").enabled) << "tidy up needs two layers";

    items = itemsFor({text});
    for (const char* off : {"Union selection", "Subtract selection", "Intersect selection",
                            "Exclude selection", "Flatten", "Outline stroke"})
        EXPECT_FALSE(itemTitled(items, off).enabled) << off;
    EXPECT_TRUE(itemTitled(items, "Use as mask").enabled);
    EXPECT_TRUE(itemTitled(items, "Add auto layout").enabled);

    items = itemsFor({text, frame});
    EXPECT_TRUE(itemTitled(items, "Tidy up").enabled);
    for (const auto& item : items) {
        EXPECT_TRUE(!item || !item->checked);
    }

    // The menu's commands run on the editor as named steps.
    items = itemsFor({frame});
    const std::size_t before = e.undoStack().size();
    itemTitled(items, "Add auto layout").action();
    EXPECT_EQ(e.undoStack().size(), before + 1);
}

TEST(ToolbarViewTest, ActionsButtonOpensItsMenu) {
    ToolbarHarness h;
    ToolbarView& bar = h.open();
    h.click(bar.actionsButton());
    ASSERT_NE(bar.openMenu(), nullptr);
    EXPECT_TRUE(h.menus->isOpen());
    EXPECT_EQ(bar.openMenu()->actions().size(), 13);
}

TEST(ToolbarViewTest, ImageVideoRunsTheWindowsPlaceImageWhileTheFileIsEditable) {
    ToolbarHarness h;
    h.f.start();
    int ran = 0;
    ToolbarView& bar = h.open({.placeImages = [&] { ++ran; }});
    itemTitled(bar.flyoutItems(2), "Image/video…").action();
    EXPECT_EQ(ran, 1);
    h.editor().setCanEdit(false);
    settle(*h.f.clock);
    itemTitled(bar.flyoutItems(2), "Image/video…").action();
    EXPECT_EQ(ran, 1) << "a view-only file places nothing";
}

} // namespace
} // namespace pelto::test
