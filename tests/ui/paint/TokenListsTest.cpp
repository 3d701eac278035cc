// The token lists of the paint editor in a real window: the alias picker's scrolling and highlight,
// and the Tokens tab following the document, driven by the pointer and the keyboard.

#include "ui/paint/PaintEditor.h"
#include "ui/paint/TokenAliasPicker.h"

#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/FormTextField.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/PickList.h"

#include <QApplication>
#include <QPointer>

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <map>

#include <gtest/gtest.h>

namespace tokenlists {

using namespace pelto;

struct Fixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Editor editor{Document(), clock};
    MenuPanel::Session menus{clock};
    QWidget window;
    std::string collection;
    std::vector<std::string> tokens;

    Fixture() {
        window.setGeometry(0, 0, 320, 900);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        editor.perform("Tokens", [&](Document& d) {
            collection = addCollection(d, "Theme");
            for (int i = 0; i < 40; ++i) {
                tokens.push_back(*addVariable(d, "Color " + std::to_string(i), collection,
                                              VariableType::color,
                                              VariableValue::makeColor({i / 40.0, 0, 0, 1})));
            }
        });
    }
    [[nodiscard]] std::string mode() const {
        return pelto::collection(editor.document(), collection)->defaultMode;
    }
};

/// The part of the list the scroll area shows, in the list's coordinates.
std::pair<int, int> seen(const TokenAliasPicker& picker) {
    const QScrollArea& scroll = picker.scrollArea();
    const int top = scroll.verticalScrollBar()->value();
    return {top, top + scroll.viewport()->height()};
}

TEST(TokenAliasPicker, OpensOnTheCurrentTokenAndFollowsThePointerAndKeys) {
    Fixture f;
    // Token 0 is the edited one; it aliases token 30, far below the first screenful.
    const std::string current = f.tokens[30];
    auto* picker = new TokenAliasPicker(
        f.editor, {.token = f.tokens[0], .mode = f.mode(), .current = current, .onPick = {}}, &f.window);
    picker->show();
    const int top = *picker->rowTop(current);
    // Once the scroll area has laid the list out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen(*picker).first > 0; }))
        << "the list scrolled to the current token";
    const auto [from, to] = seen(*picker);
    EXPECT_LE(std::abs((from + to) / 2 - (top + 16)), 1) << "the current token sits in the middle";

    // The pointer highlights the row under it, and the highlight is drawn.
    const std::string below = f.tokens[31];
    QWidget* viewport = picker->scrollArea().viewport();
    const QPoint inBelow(120, *picker->rowTop(below) - from + 16);
    const QColor before = viewport->grab().toImage().pixelColor(inBelow);
    QTest::mouseMove(viewport, inBelow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->keyed() == std::optional<std::string>(below); }))
        << "the row under the pointer is highlighted";
    EXPECT_NE(viewport->grab().toImage().pixelColor(inBelow), before) << "the hovered row is filled";

    // The arrow keys move the same highlight and bring its row into view with the least movement.
    FormTextField& search = picker->searchRow().field();
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(&search, Qt::Key_Down);
    }
    const int keyedTop = *picker->rowTop(f.tokens[39]);
    EXPECT_EQ(picker->keyed(), std::optional<std::string>(f.tokens[39]));
    EXPECT_EQ(seen(*picker).second, keyedTop + 32) << "scrolled just far enough to show the last row";
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(&search, Qt::Key_Up);
    }
    EXPECT_EQ(picker->keyed(), std::optional<std::string>(f.tokens[9]));
    EXPECT_EQ(seen(*picker).first, *picker->rowTop(f.tokens[9]));
}

/// The list's direct children: the views built so far.
int builtViews(const TokenAliasPicker& picker) {
    return int(
        picker.scrollArea().widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size());
}

TEST(TokenAliasPicker, RowsAreMadeAsTheyScrollIntoView) {
    Fixture f;
    std::vector<std::string> picked;
    auto* picker =
        new TokenAliasPicker(f.editor,
                             {.token = f.tokens[0],
                              .mode = f.mode(),
                              .current = std::nullopt,
                              .onPick = [&](const VariableValue& v) { picked.push_back(*v.aliasID()); }},
                             &f.window);
    picker->show();
    QApplication::processEvents();
    // 39 candidates in a 320 pt list: about one screenful of rows exists.
    EXPECT_LE(builtViews(*picker), 320 / 32 + 2);
    // Up from nothing keyed goes to the last row and scrolls to it: its row is made, and clicks.
    QTest::keyClick(&picker->searchRow().field(), Qt::Key_Up);
    ASSERT_EQ(picker->keyed(), std::optional<std::string>(f.tokens[39]));
    const auto [from, to] = seen(*picker);
    EXPECT_EQ(to, *picker->rowTop(f.tokens[39]) + 32);
    QWidget* viewport = picker->scrollArea().viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(120, *picker->rowTop(f.tokens[39]) - from + 16));
    EXPECT_EQ(picked, std::vector<std::string>{f.tokens[39]});
    EXPECT_LT(builtViews(*picker), 39) << "the rows between were never all made";
}

TEST(TokenAliasPicker, ARunWithoutFoldersAfterAFolderIsSeparatedByALine) {
    Fixture f;
    f.editor.perform("Folders", [&](Document& d) {
        for (int i = 1; i < 40; ++i) {
            removeVariable(d, f.tokens[std::size_t(i)]);
        }
        (void)addVariable(d, "Brand/Blue", f.collection, VariableType::color,
                          VariableValue::makeColor({0, 0, 1, 1}));
        (void)addVariable(d, "Plain", f.collection, VariableType::color,
                          VariableValue::makeColor({0, 1, 0, 1}));
    });
    auto* picker = new TokenAliasPicker(
        f.editor, {.token = f.tokens[0], .mode = f.mode(), .current = std::nullopt, .onPick = {}}, &f.window);
    picker->show();
    QApplication::processEvents();
    // Header "Brand" at 8, its row at 40, the separator row at 72, "Plain" at 104.
    EXPECT_EQ(picker->scrollArea().height(), 4 * 32 + 16);
    const QImage list = picker->scrollArea().viewport()->grab().toImage();
    const QColor blank = list.pixelColor(120, 72 + 4);
    EXPECT_NE(list.pixelColor(120, 72 + 16), blank) << "a line across the separator row";
    EXPECT_EQ(list.pixelColor(4, 72 + 16), blank) << "the line is inset";
}

TEST(TokenAliasPicker, AClickThatCommitsKeepsItsRowUntilTheNextTurn) {
    Fixture f;
    QPointer<QWidget> row;
    std::optional<bool> rowAfterCommit;
    auto* picker = new TokenAliasPicker(f.editor,
                                        {.token = f.tokens[0],
                                         .mode = f.mode(),
                                         .current = std::nullopt,
                                         .onPick =
                                             [&](const VariableValue& v) {
                                                 f.editor.perform("Alias", [&](Document& d) {
                                                     setVariableValue(d, f.tokens[0], f.mode(), v);
                                                 });
                                                 // Still inside the row's release.
                                                 rowAfterCommit = !row.isNull();
                                             }},
                                        &f.window);
    picker->show();
    QApplication::processEvents();
    QWidget* list = picker->scrollArea().widget();
    const QPoint inRow(120, *picker->rowTop(f.tokens[1]) + 16);
    row = list->childAt(inRow);
    ASSERT_FALSE(row.isNull());
    QTest::mouseClick(picker->scrollArea().viewport(), Qt::LeftButton, {}, inRow);
    const std::string* alias =
        f.editor.document().variables->at(f.tokens[0]).valuesByMode.at(f.mode()).aliasID();
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(*alias, f.tokens[1]);
    EXPECT_EQ(rowAfterCommit, std::optional<bool>(true))
        << "the clicked row outlives the commit of its own click";
    EXPECT_TRUE(QTest::qWaitFor([&] { return row.isNull(); })) << "the list is rebuilt on a later turn";
    EXPECT_NE(list->childAt(inRow), nullptr) << "and shows its rows again";
}

TEST(PaintEditor, TheTokensPageHeadsTokensWithoutAFolderAndKeepsItsOwnSizes) {
    std::vector<std::string> twenty;
    for (int i = 0; i < 20; ++i) {
        twenty.push_back("Folder " + std::to_string(i) + "/c");
    }
    const struct {
        const char* label;
        std::vector<std::string> names;
        std::size_t headings;
        int height;
    } cases[] = {
        // "Color tokens" over Base, then "Text" over Primary and Muted: (3 + 2) x 32 + 16.
        {"mixed", {"Text/Primary", "Base", "Text/Muted"}, 2, 176},
        {"twenty folders", twenty, 20, 360},
    };
    for (const auto& c : cases) {
        auto clock = std::make_shared<FakeClock>();
        Editor editor(Document(), clock);
        MenuPanel::Session menus(clock);
        std::map<std::string, std::string> ids;
        editor.perform("Tokens", [&](Document& d) {
            const std::string collection = addCollection(d, "Theme");
            for (const std::string& name : c.names) {
                ids[name] = *addVariable(d, name, collection, VariableType::color,
                                         VariableValue::makeColor({0, 0, 1, 1}));
            }
        });
        QWidget window;
        window.setGeometry(0, 0, 320, 900);
        window.show();
        PaintAccess access{.get = []() -> std::optional<Paint> {
                               return Paint::solid({1, 0, 0, 1}, 1);
                           },
                           .set = [](NumberEdit::Phase, const PaintAccess::Mutation&) {}};
        auto* pe = new PaintEditor(
            editor, menus, nullptr, nullptr,
            {.access = access, .allowsVariable = true, .initialTab = PaintEditor::Tab::libraries}, &window);
        pe->show();
        QApplication::processEvents();
        PickList& list = *pe->tokensPage();
        EXPECT_EQ(list.headingRects().size(), c.headings) << c.label;
        EXPECT_EQ(list.scrollArea().height(), c.height) << c.label;
        const std::string first = c.names.size() == 3 ? "Base" : c.names.front();
        const std::optional<QRect> row = list.rowRect(QString::fromStdString(ids[first]));
        ASSERT_TRUE(row) << c.label;
        EXPECT_EQ(row->height(), 32) << c.label;
        ASSERT_FALSE(list.headingRects().empty()) << c.label;
        EXPECT_EQ(list.headingRects().front().top(), 8)
            << c.label << ": the first row stands under a heading";
        EXPECT_EQ(row->top(), 8 + PickList::headingHeight) << c.label;
    }
}

// A token row's chip is a 16 point square; "No results" answers a query, the file's own empty text
// an empty one, whether or not the file has tokens.
TEST(PaintEditor, TheTokensPageShowsSquareChipsAndAnswersAQueryWithNoResults) {
    for (const bool withToken : {true, false}) {
        SCOPED_TRACE(withToken ? "a file with a token" : "a file without tokens");
        auto clock = std::make_shared<FakeClock>();
        Editor editor(Document(), clock);
        MenuPanel::Session menus(clock);
        std::string id;
        if (withToken)
            editor.perform("Tokens", [&](Document& d) {
                id = *addVariable(d, "Base", addCollection(d, "Theme"), VariableType::color,
                                  VariableValue::makeColor({1, 0, 0, 1}));
            });
        QWidget window;
        window.setGeometry(0, 0, 320, 900);
        window.show();
        PaintAccess access{.get = []() -> std::optional<Paint> { return Paint::solid({0, 0, 1, 1}, 1); },
                           .set = [](NumberEdit::Phase, const PaintAccess::Mutation&) {}};
        auto* pe = new PaintEditor(
            editor, menus, nullptr, nullptr,
            {.access = access, .allowsVariable = true, .initialTab = PaintEditor::Tab::libraries}, &window);
        pe->show();
        QApplication::processEvents();
        PickList& list = *pe->tokensPage();
        if (withToken) {
            const std::optional<QRect> row = list.rowRect(QString::fromStdString(id));
            ASSERT_TRUE(row);
            const QImage rows = const_cast<QWidget&>(list.rowsView()).grab().toImage();
            const int mid = row->center().y();
            // A corner pixel of the chip, inside its half-point outline: red on a square, panel on a circle.
            const QColor corner = rows.pixelColor(16 + 1, mid - 8 + 2);
            EXPECT_GT(corner.red(), 200) << "the chip's corner is filled";
            EXPECT_LT(corner.green(), 80);
            EXPECT_GT(rows.pixelColor(16 + 15, mid).red(), 200) << "16 points wide";
        } else {
            EXPECT_EQ(list.shownEmptyText(), QStringLiteral("No color tokens in this file."));
        }
        QTest::keyClicks(&list.searchRow().field(), QStringLiteral("zz"));
        EXPECT_EQ(list.shownEmptyText(), QStringLiteral("No results"));
    }
}

TEST(PaintEditor, TheTokensTabFollowsPicksAndNewTokens) {
    Fixture f;
    NodeID rect;
    f.editor.perform("Add", [&](Document& d) {
        rect = d.create(NodeKind::rectangle, std::nullopt, f.editor.currentPage(), std::nullopt, [](Node& n) {
            n.fills.write() = {Paint::solid({1, 0, 0, 1}, 1)};
        });
    });
    PaintAccess access{
        .get = [&]() -> std::optional<Paint> { return f.editor.document().find(rect)->fills->front(); },
        .set =
            [&](NumberEdit::Phase phase, const PaintAccess::Mutation& m) {
                f.editor.updateLive(std::vector<NodeID>{rect}, [&](Node& n) { m(n.fills.write()[0]); });
                if (phase == NumberEdit::Phase::commit) {
                    f.editor.commit("Fill", false);
                }
            }};
    auto* pe = new PaintEditor(
        f.editor, f.menus, nullptr, nullptr,
        {.access = access, .allowsVariable = true, .initialTab = PaintEditor::Tab::libraries}, &f.window);
    pe->show();
    pe->resize(pe->sizeHint());
    PickList& list = *pe->tokensPage();
    const auto checked = [&] {
        std::vector<QString> out;
        for (const PickItem& item : list.items()) {
            if (item.isSelected) {
                out.push_back(item.id);
            }
        }
        return out;
    };
    auto& rows = const_cast<QWidget&>(list.rowsView());
    for (const std::string& id : {f.tokens[1], f.tokens[2]}) {
        const QString qid = QString::fromStdString(id);
        const QRect row = *list.rowRect(qid);
        list.scrollArea().ensureVisible(row.center().x(), row.center().y());
        QTest::mouseClick(&rows, Qt::LeftButton, {}, row.center());
        EXPECT_EQ(f.editor.document().find(rect)->fills->front().colorVariable,
                  std::optional<std::string>(id));
        EXPECT_EQ(checked(), std::vector<QString>{qid}) << "the check moves to the picked token";
    }

    std::string added;
    f.editor.perform("Token", [&](Document& d) {
        added = *addVariable(d, "Added", f.collection, VariableType::color,
                             VariableValue::makeColor({0, 1, 0, 1}));
    });
    EXPECT_TRUE(list.rowRect(QString::fromStdString(added)).has_value()) << "a token made elsewhere appears";
}

} // namespace tokenlists
