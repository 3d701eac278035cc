// The actions palette as a real widget on a window, driven through real key and mouse routing:
// typing filters, arrows and pages move the highlight, Return runs the command a turn after the palette
// has gone, a disabled command beeps and stays, Escape, a click outside and a second palette close it.

#include "ui/palette/ActionsPalette.h"

#include "ui/controls/KitStyle.h"
#include "ui/foundation/DSColor.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

namespace pelto::test {
namespace {

void turn() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct PaletteHarness {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    std::vector<std::string> ran;

    PaletteHarness() {
        window->resize(1000, 800);
        window->show();
        window->activateWindow();
        turn();
    }
    ~PaletteHarness() {
        if (ActionsPalette* open = ActionsPalette::current())
            open->dismiss();
        turn();
    }
    SearchItem item(std::string title, std::string path = "Object", bool enabled = true,
                    std::string shortcut = {}) {
        SearchItem it;
        it.id = title;
        it.title = title;
        it.detail = std::move(path);
        it.enabled = enabled;
        it.shortcut = std::move(shortcut);
        it.run = [this, title] { ran.push_back(title); };
        return it;
    }
    ActionsPalette& open(std::vector<SearchItem> items, ActionsPalette::Refresh refresh = {}) {
        ActionsPalette* palette = ActionsPalette::show(std::move(items), window.get(),
                                                       QStringLiteral("Search…"), std::move(refresh));
        turn();
        return *palette;
    }
    std::vector<std::string> shownTitles(const ActionsPalette& p) const {
        std::vector<std::string> out;
        for (const std::size_t i : p.shown())
            out.push_back(p.item(i).title);
        return out;
    }
};

TEST(ActionsPaletteTest, HeightsAndPlacement) {
    EXPECT_EQ(ActionsPalette::heightFor(0), 91);
    EXPECT_EQ(ActionsPalette::heightFor(1), 91);
    EXPECT_EQ(ActionsPalette::heightFor(12), 421);
    EXPECT_EQ(ActionsPalette::heightFor(40), 421);

    PaletteHarness h;
    std::vector<SearchItem> items;
    for (int i = 0; i < 20; ++i)
        items.push_back(h.item("Command " + std::to_string(i)));
    items.push_back(h.item("Group selection"));
    ActionsPalette& p = h.open(items);
    EXPECT_EQ(p.geometry(), QRect(230, 144, 540, 421));
    EXPECT_TRUE(p.field().hasFocus());
    QTest::keyClicks(&p.field(), "grou");
    EXPECT_EQ(h.shownTitles(p), (std::vector<std::string>{"Group selection"}));
    EXPECT_EQ(p.geometry(), QRect(230, 144, 540, 91)) << "the top edge stays while the list shrinks";
}

TEST(ActionsPaletteTest, KeysMoveTheHighlight) {
    PaletteHarness h;
    std::vector<SearchItem> items;
    for (int i = 0; i < 20; ++i)
        items.push_back(h.item("Command " + std::to_string(i)));
    ActionsPalette& p = h.open(items);
    QLineEdit& field = p.field();
    EXPECT_EQ(p.selectedRow(), 0);
    QTest::keyClick(&field, Qt::Key_Up);
    EXPECT_EQ(p.selectedRow(), 0);
    QTest::keyClick(&field, Qt::Key_PageDown);
    EXPECT_EQ(p.selectedRow(), 12);
    QTest::keyClick(&field, Qt::Key_PageDown);
    EXPECT_EQ(p.selectedRow(), 19);
    QTest::keyClick(&field, Qt::Key_Down);
    EXPECT_EQ(p.selectedRow(), 19);
    QTest::keyClick(&field, Qt::Key_PageUp);
    EXPECT_EQ(p.selectedRow(), 7);
    QTest::keyClick(&field, Qt::Key_Tab);
    EXPECT_TRUE(field.hasFocus()) << "Tab keeps the focus in the field";
    EXPECT_EQ(ActionsPalette::current(), &p);
}

TEST(ActionsPaletteTest, TheListScrollsWithTheApplicationsScrollerReadableOnTheDarkPanel) {
    const QString style = QApplication::style()->name();
    QApplication::setStyle(new KitStyle(QStyleFactory::create(style)));
    {
        PaletteHarness h;
        std::vector<SearchItem> items;
        for (int i = 0; i < 40; ++i)
            items.push_back(h.item("Command " + std::to_string(i)));
        ActionsPalette& p = h.open(items);
        auto* area = p.findChild<QScrollArea*>();
        ASSERT_NE(area, nullptr);
        QScrollBar* bar = area->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0);
        ASSERT_TRUE(bar->isVisible());
        QImage shown(p.size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::black);
        p.render(&shown);
        // The knob's middle, near the bar's top: the kit's light capsule over the dark panel, whatever
        // the application's own appearance.
        const QPoint knob = bar->mapTo(&p, QPoint(bar->width() / 2, 12));
        const QColor seen = shown.pixelColor(knob);
        EXPECT_GT(seen.lightness(), DS::Color::menu.resolve(Appearance::dark).lightness() + 30)
            << seen.name().toStdString();
    }
    QApplication::setStyle(QStyleFactory::create(style));
}

TEST(ActionsPaletteTest, TypingRanksAndReturnRunsAfterClosing) {
    PaletteHarness h;
    ActionsPalette& p = h.open({h.item("Ungroup"), h.item("Group selection", "Object", false),
                                h.item("Group selection"), h.item("Frame selection")});
    EXPECT_EQ(h.shownTitles(p),
              (std::vector<std::string>{"Ungroup", "Group selection", "Group selection", "Frame selection"}));
    EXPECT_EQ(p.selectedRow(), 0);
    QTest::keyClicks(&p.field(), "gro");
    EXPECT_EQ(h.shownTitles(p), (std::vector<std::string>{"Group selection", "Group selection", "Ungroup"}));
    EXPECT_TRUE(p.item(p.shown()[0]).enabled) << "the enabled twin ranks first";
    QPointer<ActionsPalette> watch(&p);
    QTest::keyClick(&p.field(), Qt::Key_Return);
    EXPECT_EQ(ActionsPalette::current(), nullptr);
    EXPECT_TRUE(h.ran.empty()) << "the command waits for the next turn";
    turn();
    EXPECT_EQ(h.ran, (std::vector<std::string>{"Group selection"}));
    EXPECT_TRUE(watch.isNull());
}

TEST(ActionsPaletteTest, DisabledRowsBeep) {
    PaletteHarness h;
    ActionsPalette& p = h.open({h.item("Undo", "Edit", false), h.item("Redo", "Edit", false)});
    EXPECT_EQ(p.selectedRow(), 0) << "with every entry disabled the first is highlighted";
    const int before = ActionsPalette::beepCount();
    QTest::keyClick(&p.field(), Qt::Key_Return);
    turn();
    EXPECT_EQ(ActionsPalette::beepCount(), before + 1);
    EXPECT_EQ(ActionsPalette::current(), &p);
    EXPECT_TRUE(h.ran.empty());

    QTest::keyClicks(&p.field(), "zzz");
    EXPECT_TRUE(p.shown().empty());
    EXPECT_EQ(p.height(), 91);
    QTest::keyClick(&p.field(), Qt::Key_Return);
    EXPECT_EQ(ActionsPalette::beepCount(), before + 1) << "nothing listed: Return does nothing";
}

TEST(ActionsPaletteTest, ClosingPaths) {
    PaletteHarness h;
    {
        ActionsPalette& p = h.open({h.item("Undo")});
        QTest::keyClick(&p.field(), Qt::Key_Escape);
        EXPECT_EQ(ActionsPalette::current(), nullptr);
    }
    {
        ActionsPalette& first = h.open({h.item("Undo")});
        QPointer<ActionsPalette> watch(&first);
        ActionsPalette& second = h.open({h.item("Redo")});
        EXPECT_EQ(ActionsPalette::current(), &second);
        EXPECT_TRUE(watch.isNull() || !watch->isVisible());
        // A click outside closes it and runs nothing.
        QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, QPoint(10, 10));
        turn();
        EXPECT_EQ(ActionsPalette::current(), nullptr);
    }
    EXPECT_TRUE(h.ran.empty());
}

TEST(ActionsPaletteTest, ClickRunsTheRowUnderIt) {
    PaletteHarness h;
    ActionsPalette& p = h.open({h.item("Undo"), h.item("Redo"), h.item("Cut")});
    QWidget* list = p.findChild<QWidget*>(QStringLiteral("paletteRows"));
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(40, ActionsPalette::rowHeight + 10));
    turn();
    EXPECT_EQ(h.ran, (std::vector<std::string>{"Redo"}));
    EXPECT_EQ(ActionsPalette::current(), nullptr);
}

TEST(ActionsPaletteTest, SwitchesKeepThePaletteOpen) {
    PaletteHarness h;
    bool on = false;
    const auto items = [&] {
        SearchItem grid = h.item("Pixel grid", "Settings");
        grid.keepsOpen = true;
        grid.isOn = on;
        grid.run = [&] { on = !on; };
        return std::vector<SearchItem>{h.item("Undo"), grid};
    };
    ActionsPalette& p = h.open(items(), items);
    QTest::keyClicks(&p.field(), "pix");
    QTest::keyClick(&p.field(), Qt::Key_Return);
    turn();
    EXPECT_TRUE(on);
    EXPECT_EQ(ActionsPalette::current(), &p);
    EXPECT_EQ(p.field().text(), QStringLiteral("pix"));
    ASSERT_EQ(p.shown().size(), 1u);
    EXPECT_EQ(p.item(p.shown()[0]).isOn, std::optional<bool>(true));
}

TEST(ActionsPaletteTest, ShortcutsShowAsThisPlatformsMenusDo) {
    EXPECT_EQ(ActionsPalette::displayShortcut("⌘Z"), QStringLiteral("Ctrl+Z"));
    EXPECT_EQ(ActionsPalette::displayShortcut("⇧⌘Z"), QStringLiteral("Ctrl+Shift+Z"));
    EXPECT_EQ(ActionsPalette::displayShortcut("⌥⌘⌫"), QStringLiteral("Ctrl+Alt+Backspace"));
    EXPECT_EQ(ActionsPalette::displayShortcut(""), QString());
}

} // namespace
} // namespace pelto::test
