// The zoom control: its label follows the editor's zoom, the menu's entries and their states come
// from the snapshot of the moment, and each switch inverts what the editor (or the stored
// preference) holds.

#include "ToolbarFixture.h"

#include "ui/controls/MenuPanel.h"
#include "ui/toolbar/ZoomMenu.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace pelto::test {
namespace {

const DarkMenu::Item& titled(const std::vector<std::optional<DarkMenu::Item>>& items, const char* title) {
    for (const auto& item : items) {
        if (item && item->title == QString::fromUtf8(title))
            return *item;
    }
    throw std::runtime_error(std::string("no item ") + title);
}

struct ZoomHarness {
    ToolbarFixture f;
    bool snapToGuides = true;
    std::unique_ptr<MenuPanel::Session> menus;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ZoomMenu* zoom = nullptr;

    ZoomHarness() {
        Editor& e = f.start();
        e.setViewSize(Size{800, 600});
        menus = std::make_unique<MenuPanel::Session>(f.clock);
        zoom = new ZoomMenu(e, *menus,
                            {.snapToLayoutGrids = [this] { return snapToGuides; },
                             .setSnapToLayoutGrids = [this](bool on) { snapToGuides = on; }},
                            window.get());
        window->resize(300, 200);
        window->show();
        settle(*f.clock);
    }
    ~ZoomHarness() {
        menus->closeAll();
        window.reset();
    }
    std::vector<std::optional<DarkMenu::Item>> items() { return zoom->items(ToolbarSnapshot::make(*f.ed)); }
};

TEST(ZoomMenuTest, LabelFollowsTheZoom) {
    ZoomHarness h;
    EXPECT_EQ(h.zoom->label(), QStringLiteral("100%"));
    titled(h.items(), "Zoom in").action();
    settle(*h.f.clock);
    EXPECT_EQ(h.zoom->label(), QStringLiteral("200%"));
    titled(h.items(), "Zoom to 100%").action();
    titled(h.items(), "Zoom out").action();
    settle(*h.f.clock);
    EXPECT_EQ(h.zoom->label(), QStringLiteral("50%"));
    EXPECT_EQ(h.zoom->toolTip(), QStringLiteral("Zoom and view options"));
}

TEST(ZoomMenuTest, EntriesAndSwitches) {
    ZoomHarness h;
    auto items = h.items();
    for (const auto& item : items) {
        if (item) {
            EXPECT_EQ(item->enabled, item->title != QStringLiteral("Zoom to selection"))
                << item->title.toStdString();
        }
    }
    EXPECT_EQ(items.size(), 15u);
    EXPECT_FALSE(items[7].has_value()) << "one separator after the zoom commands";

    const bool grid = h.f.ed->showPixelGrid();
    EXPECT_EQ(titled(items, "Pixel grid").checked, grid);
    titled(items, "Pixel grid").action();
    EXPECT_EQ(h.f.ed->showPixelGrid(), !grid);
    settle(*h.f.clock);
    EXPECT_EQ(titled(h.zoom->items(h.zoom->snapshot()), "Pixel grid").checked, !grid);

    // A stale menu still inverts what the editor holds now.
    titled(items, "Outlines").action();
    titled(items, "Outlines").action();
    EXPECT_FALSE(h.f.ed->outlineMode());

    EXPECT_TRUE(titled(items, "Snap to layout guides").checked);
    titled(items, "Snap to layout guides").action();
    EXPECT_FALSE(h.snapToGuides);
}

TEST(ZoomMenuTest, ClickOpensTheMenu) {
    ZoomHarness h;
    QTest::mouseClick(h.zoom, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_NE(h.zoom->openMenu(), nullptr);
    EXPECT_TRUE(h.menus->isOpen());
}

} // namespace
} // namespace pelto::test
