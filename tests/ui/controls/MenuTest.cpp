// The custom-drawn menus: row layout, shortcut texts, placement at screen edges, and tracking through
// real event routing (keys, presses and releases, clicks outside, the submenu switch delay), with
// pictures in the light and dark appearance.

#include "ui/controls/ActionMenuItem.h"
#include "ui/controls/DarkMenu.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/MenuView.h"

#include "editor/EditorClock.h"
#include "ui/foundation/DSColor.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace menutest {

using namespace pelto;
using MenuPanel::MenuView;
using Kind = MenuView::Row::Kind;

TEST(MenuLayout, RowsCollapseSeparatorsAndKeepTheMinimumWidth) {
    const auto menu = DarkMenu::menu({std::nullopt, DarkMenu::Item::header("Arrange"),
                                      DarkMenu::Item{.title = "Bring forward"}, std::nullopt, std::nullopt,
                                      DarkMenu::Item{.title = "Send backward"}, std::nullopt});
    const MenuView view(*menu, 0, Appearance::light);
    const std::vector<std::pair<Kind, int>> expected = {
        {Kind::header, 24}, {Kind::item, 32}, {Kind::separator, 9}, {Kind::item, 32}};
    ASSERT_EQ(view.rows().size(), expected.size());
    int top = MenuPanel::inset;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(view.rows()[i].kind, expected[i].first) << i;
        EXPECT_EQ(view.rows()[i].height, expected[i].second) << i;
        EXPECT_EQ(view.rows()[i].top, top) << i;
        top += expected[i].second;
    }
    EXPECT_EQ(view.size(), QSize(192, top + MenuPanel::inset));
    EXPECT_EQ(view.textStart(), 16);

    const auto separators = DarkMenu::menu({std::nullopt, std::nullopt});
    const MenuView empty(*separators, 0, Appearance::light);
    EXPECT_TRUE(empty.rows().empty());
    EXPECT_EQ(empty.size(), QSize(192, 16));

    const MenuView wide(*menu, 260, Appearance::light);
    EXPECT_EQ(wide.width(), 260);
}

TEST(MenuLayout, AStateIndentsEveryTitleAndLongTitlesWiden) {
    const auto checked = DarkMenu::menu(
        {DarkMenu::Item{.title = "Snap to grid", .checked = true}, DarkMenu::Item{.title = "Rulers"}});
    EXPECT_EQ(MenuView(*checked, 0, Appearance::light).textStart(), 40);
    const auto mixed = DarkMenu::menu({DarkMenu::Item{.title = "Visible"}});
    mixed->actions().front()->setProperty("menuMixed", true);
    EXPECT_EQ(MenuPanel::stateOf(*mixed->actions().front()), MenuPanel::ItemState::mixed);
    EXPECT_EQ(MenuView(*mixed, 0, Appearance::light).textStart(), 40);

    const auto longTitle = DarkMenu::menu(
        {DarkMenu::Item{.title = QStringLiteral("A rather long layer name that a document might well hold"),
                        .shortcut = "⇧⌘Z"}});
    EXPECT_GT(MenuView(*longTitle, 0, Appearance::light).width(), 192);
}

TEST(MenuShortcuts, GlyphTextsReadAndShowInTheLinuxForm) {
    struct Case {
        const char* text;
        const char* key;
        Qt::KeyboardModifiers modifiers;
        const char* shown;
    };
    const Case cases[] = {
        {"⌘A", "a", Qt::ControlModifier, "Ctrl+A"},
        {"⇧⌘Z", "z", Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Z"},
        {"⌘⇧Z", "z", Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Z"},
        {"⌘↵", "\r", Qt::ControlModifier, "Ctrl+Return"},
        {"⇧⌘↵", "\r", Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Return"},
        {"Space", " ", {}, "Space"},
        {"space", " ", {}, "Space"},
        {"⌥⌘G", "g", Qt::ControlModifier | Qt::AltModifier, "Ctrl+Alt+G"},
        {"⌃⌫", "\u232B", Qt::MetaModifier, "Meta+Backspace"},
        {"⌘=", "=", Qt::ControlModifier, "Ctrl+="},
        {"", "", {}, ""},
    };
    for (const Case& c : cases) {
        const DarkMenu::KeyEquivalent key = DarkMenu::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(key.key, QString::fromUtf8(c.key)) << c.text;
        EXPECT_EQ(key.modifiers, c.modifiers) << c.text;
        QAction action;
        action.setShortcut(DarkMenu::sequence(key));
        EXPECT_EQ(MenuPanel::shortcutText(action).toStdString(), c.shown) << c.text;
    }
}

TEST(MenuPlacement, LevelsStayInsideTheScreen) {
    const QRect screen(0, 0, 1000, 800); // the area inside is 4 .. 996 by 4 .. 796
    struct Case {
        const char* name;
        QPoint at;
        QSize size;
        std::optional<QRect> avoid;
        QRect expected;
    };
    const Case cases[] = {
        {"fits", {100, 100}, {200, 300}, std::nullopt, {100, 100, 200, 300}},
        {"pushed left at the right edge", {900, 100}, {200, 300}, std::nullopt, {796, 100, 200, 300}},
        {"a submenu flips to its parent's left side",
         {900, 100},
         {200, 300},
         QRect(700, 80, 204, 300),
         {504, 100, 200, 300}},
        {"pushed up at the bottom", {100, 700}, {200, 300}, std::nullopt, {100, 496, 200, 300}},
        {"cut to the screen's height", {100, 100}, {200, 2000}, std::nullopt, {100, 4, 200, 792}},
        {"never left of the screen", {-50, 10}, {200, 100}, std::nullopt, {4, 10, 200, 100}},
        {"a flip that would leave the screen stops at its edge",
         {900, 100},
         {200, 100},
         QRect(50, 80, 204, 300),
         {4, 100, 200, 100}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MenuPanel::placeLevel(c.at, c.size, screen, c.avoid), c.expected) << c.name;
    }
}

// ---- Tracking through real event routing

struct Host : QWidget {
    int leftPresses = 0;
    int rightPresses = 0;
    Host() { setGeometry(0, 0, 640, 480); }
    void mousePressEvent(QMouseEvent* e) override {
        ++(e->button() == Qt::RightButton ? rightPresses : leftPresses);
    }
};

struct Fixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    MenuPanel::Session session{clock};
    Host host;
    std::vector<std::string> chosen;
    std::unique_ptr<QMenu> submenuA = DarkMenu::menu({DarkMenu::Item{.title = "Inside A"}});
    std::unique_ptr<QMenu> submenuB = DarkMenu::menu({DarkMenu::Item{.title = "Inside B"}});
    std::unique_ptr<QMenu> menu;

    Fixture() {
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        const auto note = [this](const char* what) { return [this, what] { chosen.emplace_back(what); }; };
        menu = DarkMenu::menu({DarkMenu::Item::header("Edit"),
                               DarkMenu::Item{.title = "Copy", .action = note("Copy")},
                               DarkMenu::Item{.title = "Paste", .enabled = false, .action = note("Paste")},
                               std::nullopt, DarkMenu::Item{.title = "Delete", .action = note("Delete")},
                               DarkMenu::Item{.title = "More A"}, DarkMenu::Item{.title = "More B"}});
        menu->actions()[5]->setMenu(submenuA.get());
        menu->actions()[6]->setMenu(submenuB.get());
    }
    MenuPanel::MenuWindow& root() { return *session.level(0); }
    /// The centre of row `index` of the level at `depth`, in that level's view.
    QPoint row(int index, int depth = 0) {
        const MenuView::Row& r = session.level(depth)->view().rows()[static_cast<std::size_t>(index)];
        return QPoint(60, r.top + r.height / 2);
    }
    void open() { session.popUp(*menu, nullptr, QPoint(40, 40), &host, 0); }
    void key(Qt::Key k) { QTest::keyClick(&host, k); }
};

TEST(MenuTracking, ArrowKeysWrapAroundTheEnabledItems) {
    Fixture f;
    f.open();
    ASSERT_TRUE(f.session.isOpen());
    EXPECT_FALSE(f.root().view().highlighted().has_value()) << "a menu opens with nothing highlighted";
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.root().view().highlightedItem()->text(), "Copy");
    f.key(Qt::Key_Down); // Paste is disabled
    EXPECT_EQ(f.root().view().highlightedItem()->text(), "Delete");
    f.key(Qt::Key_Up);
    f.key(Qt::Key_Up);
    EXPECT_EQ(f.root().view().highlightedItem()->text(), "More B") << "wraps from the first to the last";
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.root().view().highlightedItem()->text(), "Copy");
    f.session.closeAll();
    f.open();
    f.key(Qt::Key_Up);
    EXPECT_EQ(f.root().view().highlightedItem()->text(), "More B") << "up on a fresh menu picks the last";
}

TEST(MenuTracking, ReturnChoosesAfterTheMenuHasClosed) {
    Fixture f;
    f.open();
    f.key(Qt::Key_Down);
    f.key(Qt::Key_Return);
    EXPECT_FALSE(f.session.isOpen());
    EXPECT_TRUE(f.chosen.empty()) << "the action runs on the next turn";
    f.clock->runDue();
    EXPECT_EQ(f.chosen, std::vector<std::string>{"Copy"});
}

TEST(MenuTracking, ChoiceHappensOnReleaseAndNotOverDisabledRows) {
    Fixture f;
    f.open();
    MenuView& view = f.root().view();
    QTest::mousePress(&view, Qt::LeftButton, {}, f.row(1));
    EXPECT_TRUE(f.session.isOpen()) << "nothing happens on press";
    QTest::mouseRelease(&view, Qt::LeftButton, {}, f.row(2)); // released over the disabled Paste
    EXPECT_TRUE(f.session.isOpen());
    QTest::mouseRelease(&view, Qt::LeftButton, {}, f.row(0)); // over the header
    EXPECT_TRUE(f.session.isOpen());
    QTest::mousePress(&view, Qt::RightButton, {}, f.row(4));
    EXPECT_TRUE(f.session.isOpen());
    QTest::mouseRelease(&view, Qt::RightButton, {}, f.row(4)); // Delete, by the right button
    EXPECT_FALSE(f.session.isOpen());
    f.clock->runDue();
    EXPECT_EQ(f.chosen, std::vector<std::string>{"Delete"});
}

TEST(MenuTracking, ALeftClickOutsideIsSwallowedAndARightClickGoesOn) {
    Fixture f;
    f.open();
    QTest::mouseClick(&f.host, Qt::LeftButton, {}, QPoint(500, 400));
    EXPECT_FALSE(f.session.isOpen());
    EXPECT_EQ(f.host.leftPresses, 0);
    f.open();
    QTest::mouseClick(&f.host, Qt::RightButton, {}, QPoint(500, 400));
    EXPECT_FALSE(f.session.isOpen());
    EXPECT_EQ(f.host.rightPresses, 1);
    QTest::mouseClick(&f.host, Qt::LeftButton, {}, QPoint(500, 400));
    EXPECT_EQ(f.host.leftPresses, 1) << "with no menu open clicks pass";
}

TEST(MenuTracking, EscapeClosesAndKeysReachNothingElse) {
    Fixture f;
    int hostKeys = 0;
    QAction shortcut(&f.host);
    shortcut.setShortcut(QKeySequence(Qt::Key_D));
    f.host.addAction(&shortcut);
    QObject::connect(&shortcut, &QAction::triggered, [&hostKeys] { ++hostKeys; });
    f.open();
    f.key(Qt::Key_D);
    EXPECT_EQ(hostKeys, 0);
    f.key(Qt::Key_Escape);
    EXPECT_FALSE(f.session.isOpen());
    f.key(Qt::Key_D);
    EXPECT_EQ(hostKeys, 1);
}

TEST(MenuTracking, SubmenusOpenAtOnceAndSwitchAfterADelay) {
    Fixture f;
    f.open();
    MenuView& view = f.root().view();
    QTest::mouseMove(&view, f.row(5));
    ASSERT_TRUE(view.highlightedItem() != nullptr);
    ASSERT_EQ(f.session.levelCount(), 2) << "the first submenu opens at once";
    EXPECT_EQ(f.session.level(1)->view().rows()[0].item->text(), "Inside A");
    // Its first row lines up with the parent's row.
    EXPECT_EQ(f.session.level(1)->view().mapToGlobal(QPoint(0, f.session.level(1)->view().rows()[0].top)).y(),
              view.mapToGlobal(QPoint(0, view.rows()[5].top)).y());
    QTest::mouseMove(&view, f.row(6));
    EXPECT_EQ(f.session.level(1)->view().rows()[0].item->text(), "Inside A") << "switching waits";
    f.clock->advance(0.119);
    EXPECT_EQ(f.session.level(1)->view().rows()[0].item->text(), "Inside A");
    f.clock->advance(0.002);
    ASSERT_EQ(f.session.levelCount(), 2);
    EXPECT_EQ(f.session.level(1)->view().rows()[0].item->text(), "Inside B");

    // Back over A, then into the open submenu within the delay: B stays.
    QTest::mouseMove(&view, f.row(5));
    f.root().cancelPendingHover(); // what entering the submenu level does
    f.clock->advance(0.2);
    EXPECT_EQ(f.session.level(1)->view().rows()[0].item->text(), "Inside B");
    f.key(Qt::Key_Left);
    EXPECT_EQ(f.session.levelCount(), 1);
}

// ---- The level windows where nothing composites

TEST(MenuWindows, WithoutACompositorLevelsAreSquareAndFillEveryPixel) {
    // The offscreen platform shows nothing behind a window, as an X server without a compositing
    // manager does: clear pixels there show black, so no level may leave any.
    Fixture f;
    f.open();
    f.root().handleKey(Qt::Key_Up); // More B
    f.root().handleKey(Qt::Key_Right);
    ASSERT_EQ(f.session.levelCount(), 2);
    for (int depth = 0; depth < 2; ++depth) {
        MenuPanel::MenuWindow& level = *f.session.level(depth);
        EXPECT_EQ(level.corners(), MenuPanel::Corners::square) << depth;
        EXPECT_FALSE(level.testAttribute(Qt::WA_TranslucentBackground)) << depth;
        const QImage image = level.grab().toImage();
        const int w = image.width() - 1;
        const int h = image.height() - 1;
        for (const QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)}) {
            EXPECT_EQ(image.pixelColor(corner).rgba(), DS::Color::border.light().rgba())
                << "depth " << depth << " corner " << corner.x() << "," << corner.y();
        }
        EXPECT_EQ(image.pixelColor(3, 3).rgba(), DS::Color::panel.light().rgba()) << depth;
    }
}

// ---- Pictures

QRgb borderRgb(Appearance a) {
    return DS::Color::border.resolve(a).rgb();
}
QRgb panelRgb(Appearance a) {
    return DS::Color::panel.resolve(a).rgb();
}

TEST(MenuPictures, LightAndDarkMenusDrawTheirRows) {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    MenuPanel::Session session(clock);
    std::unique_ptr<QMenu> sub = DarkMenu::menu({DarkMenu::Item{.title = "Inside"}});
    const auto menu = DarkMenu::menu(
        {DarkMenu::Item::header("Layer"),
         DarkMenu::Item{.title = "Copy", .symbol = "square-behind-square-1", .shortcut = "⌘C"},
         DarkMenu::Item{.title = "Paste over selection", .shortcut = "⇧⌘V", .enabled = false}, std::nullopt,
         DarkMenu::Item{.title = "Show rulers", .shortcut = "⇧R", .checked = true},
         DarkMenu::Item{.title = "<b>Frame & 1</b>", .symbol = "hashtag"},
         DarkMenu::Item{.title = "Arrange"}});
    menu->actions().back()->setMenu(sub.get());
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    for (const auto& [appearance, name] :
         {std::pair{Appearance::light, "menu-light"}, std::pair{Appearance::dark, "menu-dark"}}) {
        for (const double scale : {1.0, 2.0}) {
            const QImage image = session.image(*menu, appearance, scale);
            const MenuView view(*menu, 0, appearance);
            ASSERT_EQ(image.deviceIndependentSize(), QSizeF(view.size())) << name;
            // The panel colour fills the middle of the background; the separator line is drawn in the
            // border colour across the row.
            const auto at = [&](double x, double y) {
                return image.pixelColor(static_cast<int>(x * scale), static_cast<int>(y * scale));
            };
            const MenuView::Row& separator = view.rows()[3];
            ASSERT_EQ(separator.kind, Kind::separator);
            EXPECT_EQ(at(view.width() - 12, separator.top + 4.5).rgb(), borderRgb(appearance)) << name;
            EXPECT_EQ(at(view.width() - 4, separator.top + 1).rgb(), panelRgb(appearance)) << name;
            image.save(QStringLiteral(PELTO_UI_PICTURES "/%1@%2x.png").arg(QLatin1String(name)).arg(scale));
        }
    }
}

} // namespace menutest
