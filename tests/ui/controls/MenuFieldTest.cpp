// Menu fields and icon menus: the menu each click builds, where it opens, and what a choice reports.

#include "ui/controls/MenuField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/MenuView.h"

#include "editor/EditorClock.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace menufieldtest {

using namespace pelto;

enum class Cap { none, round, square, arrow };

struct Fixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    MenuPanel::Session session{clock};
    QWidget window;
    std::vector<Cap> picks;
    MenuField<Cap>* field = nullptr;

    explicit Fixture(std::optional<Cap> selection, std::vector<MenuOption<Cap>> options = defaultOptions()) {
        window.setGeometry(100, 100, 400, 300);
        field = new MenuField<Cap>(session,
                                   {.title = QStringLiteral("Round"),
                                    .options = std::move(options),
                                    .selection = selection,
                                    .onSelect = [this](Cap c) { picks.push_back(c); }},
                                   &window);
        field->setGeometry(40, 40, 200, MenuFieldBase::fieldHeight);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    ~Fixture() { session.closeAll(); }
    static std::vector<MenuOption<Cap>> defaultOptions() {
        return {{Cap::none, QStringLiteral("None")},
                {Cap::round, QStringLiteral("Round")},
                {Cap::square, QStringLiteral("Square"), true},
                {Cap::arrow, QStringLiteral("Arrow")}};
    }
    std::vector<QString> checked() const {
        std::vector<QString> out;
        for (QAction* a : field->lastMenu()->actions()) {
            if (a->isChecked()) {
                out.push_back(a->text());
            }
        }
        return out;
    }
    /// The global top of the text of the row showing `title` in the open menu.
    QRect rowRect(const QString& title) const {
        MenuPanel::MenuWindow* level = session.level(0);
        for (const MenuPanel::MenuView::Row& row : level->view().rows()) {
            if (row.item && row.item->text() == title) {
                const QPoint topLeft = level->view().mapToGlobal(QPoint(0, row.top));
                return {topLeft, QSize(level->view().width(), row.height)};
            }
        }
        return {};
    }
};

TEST(MenuField, TheSelectedRowLiesOverTheFieldAndSeparatorsDoNotCount) {
    Fixture f(Cap::arrow);
    QTest::mouseClick(f.field, Qt::LeftButton, {}, QPoint(100, 16));
    ASSERT_TRUE(f.session.isOpen());
    EXPECT_EQ(f.checked(), std::vector<QString>{QStringLiteral("Arrow")});
    const QRect row = f.rowRect(QStringLiteral("Arrow"));
    const QPoint field = f.field->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(row.top(), field.y()) << "the fourth option is the fourth item despite the separator";
    EXPECT_EQ(row.height(), MenuFieldBase::fieldHeight);

    // Choosing reports the value once the menu has closed.
    const QRect square = f.rowRect(QStringLiteral("Square"));
    MenuPanel::MenuView& view = f.session.level(0)->view();
    const QPoint at = view.mapFromGlobal(square.center());
    QTest::mouseMove(&view, at);
    QTest::mouseClick(&view, Qt::LeftButton, {}, at);
    f.clock->runDue();
    EXPECT_EQ(f.picks, std::vector<Cap>{Cap::square});
}

TEST(MenuField, WithoutAMatchingSelectionTheMenuHangsBelow) {
    for (const std::optional<Cap> selection : {std::optional<Cap>(), std::optional<Cap>(Cap::arrow)}) {
        Fixture f(selection, {{Cap::none, QStringLiteral("None")}, {Cap::round, QStringLiteral("Round")}});
        QTest::mouseClick(f.field, Qt::LeftButton, {}, QPoint(100, 16));
        ASSERT_TRUE(f.session.isOpen());
        EXPECT_TRUE(f.checked().empty());
        const QRect none = f.rowRect(QStringLiteral("None"));
        const QPoint bottom = f.field->mapToGlobal(QPoint(0, f.field->height()));
        EXPECT_GT(none.top(), bottom.y()) << "below the field";
        EXPECT_GE(f.session.level(0)->view().width(), f.field->width()) << "at least as wide";
    }
}

TEST(MenuField, EqualValuesAreBothCheckedAndTheFirstLinesUp) {
    Fixture f(Cap::round, {{Cap::none, QStringLiteral("None")},
                           {Cap::round, QStringLiteral("Round")},
                           {Cap::round, QStringLiteral("Also round")}});
    QTest::mouseClick(f.field, Qt::LeftButton, {}, QPoint(100, 16));
    EXPECT_EQ(f.checked(), (std::vector<QString>{QStringLiteral("Round"), QStringLiteral("Also round")}));
    EXPECT_EQ(f.rowRect(QStringLiteral("Round")).top(), f.field->mapToGlobal(QPoint(0, 0)).y());
}

TEST(MenuField, DisabledFieldsIgnoreClicksAndPlainOnesStillTakeThem) {
    Fixture f(Cap::round);
    f.field->setOptions(
        {.title = QStringLiteral("Round"), .options = Fixture::defaultOptions(), .isEnabled = false});
    QTest::mouseClick(f.field, Qt::LeftButton, {}, QPoint(100, 16));
    EXPECT_FALSE(f.session.isOpen());
    f.field->setOptions(
        {.title = QStringLiteral("Mixed"), .options = Fixture::defaultOptions(), .plain = true});
    const QImage shot = f.field->grab().toImage();
    EXPECT_EQ(shot.pixelColor(2, 16), f.window.palette().color(QPalette::Window)) << "no background";
    QTest::mouseClick(f.field, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(f.session.isOpen());
    EXPECT_TRUE(f.checked().empty()) << "Mixed: nothing checked";
}

TEST(IconMenu, BuildsItsEntriesAtClickTimeAndHangsFourBelow) {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    MenuPanel::Session session(clock);
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    int builds = 0;
    auto* menu = new IconMenu(
        session, QStringLiteral("dot-grid-1x3-horizontal"), QStringLiteral("More"),
        [&] {
            ++builds;
            return std::vector<std::optional<DarkMenu::Item>>{
                DarkMenu::Item{.title = QStringLiteral("Flip")}};
        },
        &window);
    menu->move(300, 20);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(builds, 0);
    QTest::mouseClick(&menu->button(), Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(builds, 1);
    ASSERT_TRUE(session.isOpen());
    const MenuPanel::MenuView& view = session.level(0)->view();
    const QPoint viewTopRight = view.mapToGlobal(QPoint(view.width(), 0));
    const QPoint anchor = menu->mapToGlobal(QPoint(menu->width(), menu->height()));
    EXPECT_EQ(viewTopRight.x(), anchor.x()) << "right edges aligned";
    EXPECT_EQ(viewTopRight.y(), anchor.y() + 4);
    session.closeAll();

    menu->setMenuEnabled(false);
    QTest::mouseClick(&menu->button(), Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_FALSE(session.isOpen());
    EXPECT_EQ(builds, 1);
}

} // namespace menufieldtest
