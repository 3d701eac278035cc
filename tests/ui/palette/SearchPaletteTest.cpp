// The search palette as a real widget on a window, through real key and mouse routing: placement,
// typing (however accents were written), wrapping arrows, Tab between tabs, tab clicks, hover, clicks that
// run or (disabled) do nothing, the empty messages, and the ways it closes.

#include "ui/palette/SearchPalette.h"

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

void settleTurn() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct SearchHarness {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    std::vector<std::string> ran;

    SearchHarness() {
        window->resize(1000, 800);
        window->show();
        window->activateWindow();
        settleTurn();
    }
    ~SearchHarness() {
        if (SearchPalette* open = SearchPalette::current())
            open->dismiss();
        settleTurn();
    }
    SearchItem item(std::string id, SearchTab tab, std::string title, std::string group,
                    bool enabled = true) {
        SearchItem it;
        it.id = id;
        it.tab = tab;
        it.title = std::move(title);
        it.group = std::move(group);
        it.enabled = enabled;
        it.run = [this, id] { ran.push_back(id); };
        return it;
    }
    static SearchItem dragged(SearchItem it, std::string text) {
        it.drag = std::move(text);
        return it;
    }
    std::vector<SearchItem> items() {
        return {item("page-1", SearchTab::pages, "Cover", "Pages"),
                item("page-2", SearchTab::pages, "Page 2", "Pages"),
                dragged(item("asset-1", SearchTab::assets, "Button", "Buttons"), "pelto-component:7"),
                item("action-1", SearchTab::actions, "Undo", "Edit"),
                item("action-2", SearchTab::actions, "Redo", "Edit", false)};
    }
    SearchPalette& open(SearchTab tab = SearchTab::all) {
        SearchPalette* palette = SearchPalette::show([this] { return items(); }, window.get(), tab);
        settleTurn();
        return *palette;
    }
    std::string selectedId(SearchPalette& p) {
        const std::vector<SearchItem> flat = p.model().flat();
        const int s = p.model().selected();
        return s >= 0 && s < static_cast<int>(flat.size()) ? flat[static_cast<std::size_t>(s)].id : "";
    }
};

TEST(SearchPaletteTest, PlacementKeysAndTabs) {
    SearchHarness h;
    SearchPalette& p = h.open();
    EXPECT_EQ(p.geometry(), QRect(220, 128, 560, 480)) << "16 % of the window's height below its top";
    EXPECT_TRUE(p.field().hasFocus());
    EXPECT_EQ(h.selectedId(p), "page-1");
    QTest::keyClick(&p.field(), Qt::Key_Up);
    EXPECT_EQ(h.selectedId(p), "action-2") << "Up on the first row wraps to the last";
    QTest::keyClick(&p.field(), Qt::Key_Down);
    EXPECT_EQ(h.selectedId(p), "page-1");

    QTest::keyClick(&p.field(), Qt::Key_Tab);
    EXPECT_EQ(p.model().tab(), SearchTab::pages);
    QTest::keyClick(&p.field(), Qt::Key_Backtab);
    QTest::keyClick(&p.field(), Qt::Key_Backtab);
    EXPECT_EQ(p.model().tab(), SearchTab::actions);

    // A click on the "Assets" tab (all, pages, assets, actions).
    QTest::mouseClick(&p, Qt::LeftButton, {}, p.tabRect(2).center());
    EXPECT_EQ(p.model().tab(), SearchTab::assets);
    EXPECT_EQ(h.selectedId(p), "asset-1");
}

TEST(SearchPaletteTest, DisabledActionsRankBelowWhatCanRun) {
    SearchHarness h;
    const auto items = [&h] {
        return std::vector<SearchItem>{
            h.item("action-1", SearchTab::actions, "Distribute horizontal spacing", "Object", false),
            h.item("action-2", SearchTab::actions, "Distribute vertical spacing", "Object", false),
            h.item("asset-1", SearchTab::assets, "Primary", "Button"),
            h.item("asset-2", SearchTab::assets, "Secondary", "Button")};
    };
    SearchPalette* palette = SearchPalette::show(items, h.window.get(), SearchTab::all);
    settleTurn();
    QTest::keyClicks(&palette->field(), "but");
    std::vector<std::string> order;
    for (const SearchItem& item : palette->model().flat())
        order.push_back(item.id);
    EXPECT_EQ(order, (std::vector<std::string>{"asset-1", "asset-2", "action-1", "action-2"}))
        << "the components come before the disabled commands whose titles match better";
    EXPECT_EQ(h.selectedId(*palette), "asset-1") << "Return runs a component, not a disabled command";
}

TEST(SearchPaletteTest, TypingFindsANameHoweverItsAccentsWereWritten) {
    // A page or component name may hold an accent as one character or as a letter and a combining
    // mark: a query typed either way finds it.
    SearchHarness h;
    const auto items = [&h] {
        return std::vector<SearchItem>{
            h.item("page", SearchTab::pages, "Re\u0301sume\u0301 \U0001F4C4 notes", "Pages"),
            h.item("asset", SearchTab::assets, "Caf\u00E9 card", "Components")};
    };
    struct Row {
        const char* what;
        std::vector<const char*> keys; // the text of each key press
        std::vector<std::string> found;
    };
    const Row rows[] = {
        {"accented letters for a letter and a mark", {"r", "\u00E9", "s"}, {"page"}},
        {"a letter and a mark for an accented letter", {"C", "A", "F", "E", "\u0301"}, {"asset"}},
        {"accented capitals for the whole word",
         {"R", "\u00C9", "S", "U", "M", "\u00C9", " ", "n"},
         {"page"}},
    };
    for (const Row& row : rows) {
        SearchPalette* palette = SearchPalette::show(items, h.window.get(), SearchTab::all);
        settleTurn();
        for (const char* text : row.keys) {
            QTest::sendKeyEvent(QTest::Click, &palette->field(), Qt::Key_unknown, QString::fromUtf8(text),
                                Qt::NoModifier);
        }
        std::vector<std::string> found;
        for (const SearchItem& item : palette->model().flat())
            found.push_back(item.id);
        EXPECT_EQ(found, row.found) << row.what;
        palette->dismiss();
        settleTurn();
    }
}

TEST(SearchPaletteTest, TypingHoverAndRunning) {
    SearchHarness h;
    SearchPalette& p = h.open();
    QTest::keyClicks(&p.field(), "do");
    EXPECT_EQ(p.model().query(), "do");
    EXPECT_EQ(h.selectedId(p), "action-1");
    // Hover the second row of the one section ("Actions" heading, then Undo, Redo).
    QWidget& list = p.list();
    QTest::mouseMove(&list, QPoint(100, 36 + SearchPalette::rowHeight + 10));
    EXPECT_EQ(h.selectedId(p), "action-2");
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(100, 36 + SearchPalette::rowHeight + 10));
    settleTurn();
    EXPECT_TRUE(h.ran.empty()) << "a disabled row does nothing";
    EXPECT_EQ(SearchPalette::current(), &p);
    QTest::keyClick(&p.field(), Qt::Key_Up);
    QTest::keyClick(&p.field(), Qt::Key_Return);
    EXPECT_EQ(SearchPalette::current(), nullptr);
    EXPECT_TRUE(h.ran.empty()) << "the entry runs on the next turn, after the palette closed";
    settleTurn();
    EXPECT_EQ(h.ran, (std::vector<std::string>{"action-1"}));
}

TEST(SearchPaletteTest, AComponentRowRunsOnAClickAndIsDraggedOutOnADrag) {
    for (const bool drags : {false, true}) {
        SCOPED_TRACE(drags ? "dragged" : "clicked");
        SearchHarness h;
        SearchPalette& p = h.open(SearchTab::assets);
        std::vector<QString> dragged;
        p.performDrag = [&](const QString& text) {
            EXPECT_FALSE(p.isVisible()) << "the palette is out of the way of the drop";
            dragged.push_back(text);
        };
        QWidget& list = p.list();
        const QPoint row(100, 36 + 10);
        ASSERT_EQ(h.selectedId(p), "asset-1");
        QTest::mousePress(&list, Qt::LeftButton, {}, row);
        if (drags) {
            const QPoint away =
                list.mapTo(h.window.get(), row + QPoint(QApplication::startDragDistance() + 4, 0));
            QTest::mouseMove(&list, row + QPoint(QApplication::startDragDistance() + 4, 0));
            // The button comes up over the window: the palette is gone by then.
            QTest::mouseRelease(h.window.get(), Qt::LeftButton, {}, away);
        } else {
            QTest::mouseRelease(&list, Qt::LeftButton, {}, row);
        }
        settleTurn();
        EXPECT_EQ(SearchPalette::current(), nullptr) << "running and dropping both close it";
        if (drags) {
            EXPECT_EQ(dragged, (std::vector<QString>{QStringLiteral("pelto-component:7")}));
            EXPECT_TRUE(h.ran.empty()) << "a drag does not also insert at the centre";
        } else {
            EXPECT_TRUE(dragged.empty());
            EXPECT_EQ(h.ran, (std::vector<std::string>{"asset-1"}));
        }
    }
}

TEST(SearchPaletteTest, EmptyMessages) {
    SearchHarness h;
    SearchPalette& p = h.open(SearchTab::moodboards);
    EXPECT_EQ(p.emptyMessage(), QStringLiteral("Nothing here yet"));
    QTest::keyClicks(&p.field(), "  ");
    EXPECT_EQ(p.emptyMessage(), QStringLiteral("No results for “  ”"));
    QTest::keyClick(&p.field(), Qt::Key_Tab);
    EXPECT_EQ(p.model().tab(), SearchTab::moodboards) << "a tab without entries is not among the tabs";
}

TEST(SearchPaletteTest, ClosingPaths) {
    SearchHarness h;
    {
        SearchPalette& p = h.open();
        QTest::keyClick(&p.field(), Qt::Key_Escape);
        EXPECT_EQ(SearchPalette::current(), nullptr);
    }
    {
        SearchPalette& first = h.open();
        QPointer<SearchPalette> watch(&first);
        SearchPalette& second = h.open();
        EXPECT_EQ(SearchPalette::current(), &second);
        EXPECT_TRUE(watch.isNull());
        QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, QPoint(5, 5));
        settleTurn();
        EXPECT_EQ(SearchPalette::current(), nullptr);
    }
    EXPECT_TRUE(h.ran.empty());
}

TEST(SearchPaletteTest, ThumbnailsAreMadeOncePerEntry) {
    SearchHarness h;
    int asked = 0;
    const auto items = [&] {
        std::vector<SearchItem> list = h.items();
        list[2].image = [&asked]() -> std::optional<QImage> {
            ++asked;
            return std::nullopt; // a render that fails: the blank tile stays
        };
        return list;
    };
    SearchPalette* p = SearchPalette::show(items, h.window.get(), SearchTab::all);
    settleTurn();
    (void)p->grab();
    (void)p->grab();
    QTest::keyClick(&p->field(), Qt::Key_Down);
    (void)p->grab();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(p->thumbnailsMade(), 1);
}

TEST(SearchPaletteTest, OnlyRowsInViewMakeTheirThumbnails) {
    SearchHarness h;
    int asked = 0;
    const auto items = [&] {
        std::vector<SearchItem> list;
        for (int i = 0; i < 2000; ++i) {
            SearchItem it = h.item("asset-" + std::to_string(i), SearchTab::assets,
                                   "Button/" + std::to_string(i), "Components");
            it.image = [&asked]() -> std::optional<QImage> {
                ++asked;
                QImage picture(8, 8, QImage::Format_ARGB32_Premultiplied);
                picture.fill(Qt::red);
                return picture;
            };
            list.push_back(std::move(it));
        }
        return list;
    };
    // The assets tab lists every entry: far more rows than its list shows at once.
    SearchPalette* p = SearchPalette::show(items, h.window.get(), SearchTab::assets);
    settleTurn();
    auto* area = p->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    const int shown = area->viewport()->height();
    ASSERT_GT(area->widget()->height(), 20 * shown);
    // Rows wholly or partly in view, and one more for the section heading's room.
    const int inView = shown / SearchPalette::rowHeight + 3;
    p->repaint();
    settleTurn();
    EXPECT_GT(asked, 0);
    EXPECT_LE(asked, inView);
    EXPECT_EQ(p->thumbnailsMade(), asked);

    // Scrolled halfway down, the rows now in view make theirs; the ones passed over never do.
    const int first = asked;
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() / 2);
    p->repaint();
    settleTurn();
    EXPECT_GT(asked, first);
    EXPECT_LE(asked - first, inView);
    EXPECT_EQ(p->thumbnailsMade(), asked);
}

TEST(SearchPaletteTest, TheListScrollsWithTheApplicationsScrollerDarkOnTheLightPanel) {
    const QString style = QApplication::style()->name();
    QApplication::setStyle(new KitStyle(QStyleFactory::create(style)));
    {
        SearchHarness h;
        ASSERT_EQ(appearanceOf(h.window->palette()), Appearance::light);
        const auto items = [&] {
            std::vector<SearchItem> list;
            for (int i = 0; i < 200; ++i)
                list.push_back(h.item("page-" + std::to_string(i), SearchTab::pages,
                                      "Page " + std::to_string(i), "Pages"));
            return list;
        };
        SearchPalette* p = SearchPalette::show(items, h.window.get(), SearchTab::pages);
        settleTurn();
        auto* area = p->findChild<QScrollArea*>();
        ASSERT_NE(area, nullptr);
        QScrollBar* bar = area->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        QImage shown(p->size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::white);
        p->render(&shown);
        // The knob's middle near the bar's top: the kit's dark capsule, readable on the light panel.
        const QColor seen = shown.pixelColor(bar->mapTo(p, QPoint(bar->width() / 2, 12)));
        EXPECT_LT(seen.lightness(), DS::Color::panel.resolve(Appearance::light).lightness() - 30)
            << seen.name().toStdString();
    }
    QApplication::setStyle(QStyleFactory::create(style));
}

} // namespace
} // namespace pelto::test
