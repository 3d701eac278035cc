// The pick list: filtering, grouping and headings as pure functions on tables, and the view's heights,
// empty texts, footer and clicks.

#include "ui/controls/PickList.h"
#include "ui/controls/FormTextField.h"
#include "ui/controls/OverlayChrome.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace picklisttest {

using namespace pelto;

PickItem item(const char* id, const char* group = "", const char* subtitle = "") {
    return {.id = QString::fromUtf8(id),
            .title = QString::fromUtf8(id).toUpper(),
            .subtitle = QString::fromUtf8(subtitle),
            .group = QString::fromUtf8(group)};
}

std::vector<QString> ids(const std::vector<PickItem>& items) {
    std::vector<QString> out;
    for (const PickItem& i : items) {
        out.push_back(i.id);
    }
    return out;
}

std::vector<QString> list(std::initializer_list<const char*> names) {
    std::vector<QString> out;
    for (const char* n : names) {
        out.push_back(QString::fromUtf8(n));
    }
    return out;
}

TEST(PickList, FilterMatchesTitleSubtitleAndGroupIgnoringCase) {
    const std::vector<PickItem> items = {item("red", "Brand"), item("blue", "", "primary"),
                                         item("gray", "Neutral")};
    struct Case {
        const char* query;
        std::vector<QString> kept;
    };
    const Case cases[] = {
        {"   ", list({"red", "blue", "gray"})},
        {" \tbr ", list({"red"})},
        {"BRAND", list({"red"})},
        {"PRIM", list({"blue"})},
        {"e", list({"red", "blue", "gray"})},
        {"zz", {}},
        {"\nred", {}}, // line breaks are not stripped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ids(PickList::filter(items, QString::fromUtf8(c.query))), c.kept) << c.query;
    }
}

TEST(PickList, GroupsKeepFirstAppearanceAndHeadingsNeedMoreThanOneGroup) {
    struct Case {
        std::vector<PickItem> items;
        std::vector<QString> order;
        std::vector<std::size_t> headings;
    };
    const Case cases[] = {
        {{item("a1", "A"), item("b1", "B"), item("a2", "A")}, list({"a1", "a2", "b1"}), {0, 2}},
        {{item("a1", "A"), item("a2", "A")}, list({"a1", "a2"}), {}},
        {{item("a1", "A"), item("u"), item("a2", "A")}, list({"u", "a1", "a2"}), {1}},
        {{item("u"), item("v")}, list({"u", "v"}), {}},
    };
    for (const Case& c : cases) {
        const std::vector<PickItem> g = PickList::grouped(c.items);
        EXPECT_EQ(ids(g), c.order);
        std::vector<std::size_t> headings;
        for (std::size_t i = 0; i < g.size(); ++i) {
            if (PickList::heading(i, g, PickList::isGrouped(g))) {
                headings.push_back(i);
            }
        }
        EXPECT_EQ(headings, c.headings);
    }
    EXPECT_EQ(PickList::listHeight(3, 2), 160);
    EXPECT_EQ(PickList::listHeight(20, 0), 320);
}

struct Fixture {
    QWidget window;
    PickList* pick;
    std::vector<QString> picks;
    int footerRuns = 0;

    explicit Fixture(std::vector<PickItem> items, std::optional<QString> footer = std::nullopt,
                     QString initialQuery = {}) {
        window.setGeometry(0, 0, 240, 500);
        PickList::Options options{.title = QStringLiteral("Search"),
                                  .items = std::move(items),
                                  .emptyText = QStringLiteral("No matching tokens in this file"),
                                  .initialQuery = std::move(initialQuery),
                                  .onPick = [this](const QString& id) { picks.push_back(id); }};
        if (footer) {
            options.footer = std::make_pair(*footer, std::function<void()>([this] { ++footerRuns; }));
        }
        pick = new PickList(std::move(options), &window);
        pick->setGeometry(0, 0, 240, 500);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

TEST(PickList, HeightsHeadingsAndClicks) {
    Fixture f({item("a1", "A"), item("b1", "B"), item("a2", "A")});
    EXPECT_EQ(f.pick->scrollArea().height(), 160);
    const std::vector<QRect> headings = f.pick->headingRects();
    ASSERT_EQ(headings.size(), 2u);
    EXPECT_EQ(headings[0].top(), 8);
    EXPECT_EQ(headings[0].height(), 32);
    const std::optional<QRect> row = f.pick->rowRect(QStringLiteral("b1"));
    ASSERT_TRUE(row);
    QWidget* rows = const_cast<QWidget*>(&f.pick->rowsView());
    QTest::mouseMove(rows, row->center());
    EXPECT_EQ(f.pick->hovered(), std::optional<QString>(QStringLiteral("b1")));
    QTest::mouseClick(rows, Qt::LeftButton, {}, row->center());
    QTest::mouseClick(rows, Qt::LeftButton, {}, headings[0].center()); // headings choose nothing
    EXPECT_EQ(f.picks, list({"b1"}));

    std::vector<PickItem> many;
    for (int i = 0; i < 20; ++i) {
        many.push_back({.id = QString::number(i), .title = QString::number(i)});
    }
    Fixture tall(many);
    EXPECT_EQ(tall.pick->scrollArea().height(), 320);
    EXPECT_GT(tall.pick->rowsView().height(), 320) << "it scrolls";
}

TEST(PickList, TypingFiltersAndEmptyTextsDiffer) {
    Fixture f({item("red"), item("blue")});
    EXPECT_TRUE(f.pick->searchRow().field().hasFocus()) << "the search field takes the focus";
    QTest::keyClicks(&f.pick->searchRow().field(), QStringLiteral("zz"));
    EXPECT_EQ(f.pick->query(), QStringLiteral("zz"));
    EXPECT_EQ(f.pick->shownEmptyText(), QStringLiteral("No results"));
    EXPECT_FALSE(f.pick->scrollArea().isVisible());
    QTest::keyClick(&f.pick->searchRow().field(), Qt::Key_Return);
    EXPECT_TRUE(f.picks.empty()) << "no keyboard choice";

    Fixture none({}, std::nullopt, QStringLiteral("query"));
    EXPECT_EQ(none.pick->query(), QStringLiteral("query")) << "the initial query fills an empty one";
    EXPECT_EQ(none.pick->shownEmptyText(), QStringLiteral("No matching tokens in this file"));
}

TEST(PickList, TypingFindsATitleHoweverItsAccentsWereWritten) {
    // A token or font name may hold an accent as one character or as a letter and a combining mark: a
    // query typed either way, in either case, lists it; an accent still counts.
    const PickItem resume{.id = QStringLiteral("resume"),
                          .title = QString::fromUtf8("Re\u0301sume\u0301 \U0001F4C4 blue")};
    const PickItem cafe{.id = QStringLiteral("cafe"), .title = QString::fromUtf8("Caf\u00E9 brown")};
    struct Row {
        const char* what;
        std::vector<const char*> keys; // the text of each key press
        std::vector<QString> shown;
    };
    const Row rows[] = {
        {"accented letters for a letter and a mark",
         {"r", "\u00E9", "s", "u", "m", "\u00E9"},
         list({"resume"})},
        {"capitals with a mark for an accented letter", {"C", "A", "F", "E", "\u0301"}, list({"cafe"})},
        {"no accent where the name has one", {"c", "a", "f", "e"}, {}},
    };
    for (const Row& row : rows) {
        Fixture f({resume, cafe});
        for (const char* text : row.keys) {
            QTest::sendKeyEvent(QTest::Click, &f.pick->searchRow().field(), Qt::Key_unknown,
                                QString::fromUtf8(text), Qt::NoModifier);
        }
        std::vector<QString> shown;
        for (const char* id : {"resume", "cafe"}) {
            if (f.pick->rowRect(QString::fromUtf8(id))) {
                shown.push_back(QString::fromUtf8(id));
            }
        }
        EXPECT_EQ(shown, row.shown) << row.what;
    }
}

TEST(PickList, TheFooterIconFollowsItsTitle) {
    Fixture detach({item("a")}, QStringLiteral("Detach token"));
    EXPECT_EQ(detach.pick->footerIcon(), QStringLiteral("broken-chain-link-1"));
    ASSERT_NE(detach.pick->footerButton(), nullptr);
    QTest::mouseClick(detach.pick->footerButton(), Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_EQ(detach.footerRuns, 1);
    Fixture create({item("a")}, QStringLiteral("Create token"));
    EXPECT_EQ(create.pick->footerIcon(), QStringLiteral("plus-large"));
    Fixture bare({item("a")});
    EXPECT_EQ(bare.pick->footerButton(), nullptr);
}

} // namespace picklisttest
