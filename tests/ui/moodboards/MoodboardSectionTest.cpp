// The moodboard section on a real editor and syncer, offscreen, through real event routing: every
// filter, the order and a finished search are one undo step each; keystrokes of the search collect
// until Return and Esc rolls them back; statuses and their recovery offers; Sync and Stop syncing;
// which selection shows which frame; what the icon opens.

#include "ui/moodboards/MoodboardSection.h"

#include "core/document/tree/Document.h"
#include "core/model/Node.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "moodboards/MoodboardCommands.h"
#include "moodboards/MoodboardItems.h"
#include "moodboards/MoodboardLocalAccess.h"
#include "moodboards/MoodboardSyncer.h"
#include "render/image/ImageCodec.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/MenuView.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/SwatchToggle.h"
#include "ui/controls/TextInput.h"
#include "ui/moodboards/MoodboardHueRow.h"
#include "ui/moodboards/MoodboardIcon.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace moodboarduitest {

using namespace pelto;

namespace {

/// Boards answer at once with `answer`; pictures never.
class AnsweringFetcher final : public MoodboardFetching {
public:
    std::optional<MoodboardError> answer;
    int boards = 0;
    void board(const MoodboardLink& link, QObject* context,
               std::function<void(MoodboardResult<MoodboardBoard>)> done) override {
        ++boards;
        if (!answer)
            return; // still loading
        QMetaObject::invokeMethod(
            context, [done, e = *answer] { done(e); }, Qt::QueuedConnection);
        (void)link;
    }
    void image(const std::string&, const MoodboardLink&, QObject*,
               std::function<void(MoodboardResult<MoodboardBytes>)>) override {}
};

MoodboardColors colorsOf(MoodboardHue hue, RGBA color, double lightness) {
    return MoodboardColors{{MoodboardSwatch{hue, 1.0, color}}, lightness};
}

struct Board {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Editor editor{Document(), clock};
    std::shared_ptr<AnsweringFetcher> fetcher = std::make_shared<AnsweringFetcher>();
    MoodboardSyncer syncer{editor, fetcher};
    QTemporaryDir settings;
    QWidget window;
    MoodboardSection* section = nullptr;
    NodeID frame;
    std::map<std::string, NodeID> items;
    std::vector<QUrl> opened;
    std::optional<std::string> folderAnswer;

    explicit Board(MoodboardLink link = MoodboardLink(MoodboardService::arena, "walls"),
                   std::string pictures = {}) {
        frame = *MoodboardCommands::insertMoodboard(editor, syncer, link, Point{0, 0});
        syncer.cancel(frame);
        struct Item {
            const char* name;
            Size size;
            MoodboardColors colors;
        };
        const Item list[] = {
            {"red dress", {100, 200}, colorsOf(MoodboardHue::red, {0.9, 0.1, 0.1, 1}, 0.6)},
            {"blue sea", {300, 100}, colorsOf(MoodboardHue::blue, {0.1, 0.2, 0.8, 1}, 0.2)},
            {"green leaf", {100, 100}, colorsOf(MoodboardHue::green, {0.1, 0.7, 0.2, 1}, 0.5)},
        };
        editor.perform("Items", [&](Document& doc) {
            for (const Item& item : list) {
                items[item.name] =
                    doc.create(NodeKind::rectangle, item.name, frame, std::nullopt, [&](Node& n) {
                        n.size = item.size;
                        n.moodboardItem = MoodboardItemRef{
                            item.name, "https://example.com/" + std::string(item.name), item.colors, false};
                    });
            }
            doc.mutate(frame, [](Node& n) {
                n.moodboard->write().boardOrder = {"red dress", "blue sea", "green leaf"};
            });
        });
        editor.select(std::vector<NodeID>{frame});
        window.setGeometry(0, 0, 240, 760);
        section = new MoodboardSection(editor,
                                       {.chooseFolder = [this](QWidget*) { return folderAnswer; },
                                        .openURL = [this](const QUrl& url) { opened.push_back(url); },
                                        .picturesRoot = pictures},
                                       &window);
        section->setGeometry(0, 0, 240, 760);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        settle();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            clock->advance(0.3);
        }
        QCoreApplication::processEvents();
    }
    [[nodiscard]] const MoodboardSource& source() const { return **editor.document().find(frame)->moodboard; }
    [[nodiscard]] std::vector<std::string> shown() const {
        std::vector<std::string> names;
        for (const NodeID child : *editor.document().find(frame)->children) {
            const Node* n = editor.document().find(child);
            if (n->visible)
                names.push_back(n->name);
        }
        return names;
    }
    void clickCell(SegmentStrip& strip, std::size_t index) {
        QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.cellRect(index).center().toPoint());
        settle();
    }
    void clickHue(MoodboardHue hue) {
        const std::optional<QRectF> chip = section->hueRow().chipRect(hue);
        ASSERT_TRUE(chip);
        QTest::mouseClick(&section->hueRow(), Qt::LeftButton, {}, chip->center().toPoint());
        settle();
    }
};

} // namespace

TEST(MoodboardSection, TheHueFilterIsTheKitsSwatchTogglesInAWrappingRow) {
    Board b;
    MoodboardHueRow& row = b.section->hueRow();
    SwatchToggle* red = row.swatch(MoodboardHue::red);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->size(), QSize(24, 24));
    EXPECT_FALSE(red->isOn());
    b.clickHue(MoodboardHue::red);
    EXPECT_EQ(row.swatch(MoodboardHue::red), red) << "a click keeps the swatch under the pointer";
    EXPECT_TRUE(red->isOn());
    EXPECT_FALSE(row.swatch(MoodboardHue::blue)->isOn());
    EXPECT_EQ(red->toolTip(), QStringLiteral("Red \u00B7 1 image"));

    // Narrower than three swatches, the row wraps onto a second line instead of widening the panel.
    row.resize(24 * 2 + MoodboardHueRow::spacing, row.heightForWidth(24 * 2 + MoodboardHueRow::spacing));
    row.layout()->activate();
    EXPECT_EQ(row.chipRect(MoodboardHue::red)->top(), 0);
    EXPECT_EQ(row.chipRect(MoodboardHue::blue)->top(), 24 + MoodboardHueRow::spacing);

    // In the section the row is as tall as its swatches: the caption below follows at once.
    row.updateGeometry();
    QApplication::processEvents();
    ASSERT_GT(row.width(), 24 * 3);
    EXPECT_EQ(row.height(), 24) << "one line of swatches, no more";
}

TEST(MoodboardSection, FiltersAndOrderAreOneUndoStepEach) {
    Board b;
    ASSERT_TRUE(b.section->isVisible());
    EXPECT_EQ(b.section->hueRow().hues(),
              (std::vector<MoodboardHue>{MoodboardHue::red, MoodboardHue::green, MoodboardHue::blue}));
    struct Case {
        const char* label;
        std::function<void(Board&)> click;
        const char* step;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"red hue", [](Board& x) { x.clickHue(MoodboardHue::red); }, "Filter moodboard", {"red dress"}},
        {"and blue",
         [](Board& x) { x.clickHue(MoodboardHue::blue); },
         "Filter moodboard",
         {"red dress", "blue sea"}},
        {"wide", [](Board& x) { x.clickCell(x.section->shapeStrip(), 2); }, "Filter moodboard", {"blue sea"}},
        {"any shape",
         [](Board& x) { x.clickCell(x.section->shapeStrip(), 0); },
         "Filter moodboard",
         {"red dress", "blue sea"}},
        {"light",
         [](Board& x) { x.clickCell(x.section->toneStrip(), 1); },
         "Filter moodboard",
         {"red dress"}},
        {"red off", [](Board& x) { x.clickHue(MoodboardHue::red); }, "Filter moodboard", {}},
        {"blue off",
         [](Board& x) { x.clickHue(MoodboardHue::blue); },
         "Filter moodboard",
         {"red dress", "green leaf"}},
        {"any tone",
         [](Board& x) { x.clickCell(x.section->toneStrip(), 0); },
         "Clear moodboard filter",
         {"red dress", "blue sea", "green leaf"}},
        {"by color",
         [](Board& x) { x.clickCell(x.section->orderStrip(), 1); },
         "Sort moodboard by color",
         {"red dress", "green leaf", "blue sea"}},
        {"like the board",
         [](Board& x) { x.clickCell(x.section->orderStrip(), 0); },
         "Sort moodboard like the board",
         {"red dress", "blue sea", "green leaf"}},
    };
    for (const Case& c : cases) {
        const std::size_t before = b.editor.undoStack().size();
        c.click(b);
        EXPECT_EQ(b.editor.undoStack().size(), before + 1) << c.label;
        EXPECT_EQ(b.editor.undoName(), c.step) << c.label;
        EXPECT_EQ(b.shown(), c.shown) << c.label;
    }
    // The same choice again records nothing.
    const std::size_t before = b.editor.undoStack().size();
    b.clickCell(b.section->orderStrip(), 0);
    b.clickCell(b.section->shapeStrip(), 0);
    EXPECT_EQ(b.editor.undoStack().size(), before);
    // Undo takes the order back, and the section shows it.
    b.editor.undo();
    b.settle();
    EXPECT_EQ(b.source().order, MoodboardOrder::color);
    EXPECT_EQ(b.section->orderStrip().selectedIndex(), std::optional<std::size_t>(1));
}

TEST(MoodboardSection, SearchCollectsKeystrokesUntilReturnAndEscRollsThemBack) {
    Board b;
    FieldTextField& field = b.section->searchInput().field();
    const std::size_t before = b.editor.undoStack().size();
    QTest::mouseClick(&field, Qt::LeftButton);
    QTest::keyClicks(&field, QStringLiteral("SEA"));
    b.settle();
    EXPECT_EQ(b.editor.undoStack().size(), before) << "nothing recorded while typing";
    EXPECT_EQ(b.shown(), (std::vector<std::string>{"blue sea"}));
    QTest::keyClick(&field, Qt::Key_Return);
    b.settle();
    ASSERT_EQ(b.editor.undoStack().size(), before + 1);
    EXPECT_EQ(b.editor.undoName(), "Search moodboard");
    EXPECT_EQ(b.source().filter.text, "SEA");
    b.editor.undo();
    b.settle();
    EXPECT_EQ(b.shown().size(), 3u);
    EXPECT_EQ(field.text(), QString());

    QTest::mouseClick(&field, Qt::LeftButton);
    QTest::keyClicks(&field, QStringLiteral("re"));
    b.settle();
    EXPECT_EQ(b.shown(), (std::vector<std::string>{"red dress", "green leaf"}));
    QTest::keyClick(&field, Qt::Key_Escape);
    b.settle();
    EXPECT_EQ(b.editor.undoStack().size(), before) << "cancelled: no step";
    EXPECT_EQ(b.source().filter.text, "");
    EXPECT_EQ(b.shown().size(), 3u);
    EXPECT_EQ(field.text(), QString());
    EXPECT_FALSE(b.syncer.searching());
}

TEST(MoodboardSection, AFilterClickedDuringASearchFinishesTheSearchFirst) {
    Board b;
    FieldTextField& field = b.section->searchInput().field();
    const std::size_t before = b.editor.undoStack().size();
    QTest::mouseClick(&field, Qt::LeftButton);
    QTest::keyClicks(&field, QStringLiteral("e"));
    b.settle();
    b.clickHue(MoodboardHue::green);
    ASSERT_EQ(b.editor.undoStack().size(), before + 2);
    EXPECT_EQ(b.editor.undoStack()[before].name, "Search moodboard");
    EXPECT_EQ(b.editor.undoName(), "Filter moodboard");
    EXPECT_EQ(b.source().filter.text, "e");
    EXPECT_EQ(b.shown(), (std::vector<std::string>{"green leaf"}));
}

TEST(MoodboardSection, StatusLineAndRecoveryOffers) {
    Board b;
    struct Case {
        const char* label;
        std::optional<MoodboardStatus> status;
        QString text;
        QString offer; // empty: no offer shown
    };
    const Case cases[] = {
        {"idle", std::nullopt, QStringLiteral("3 images"), {}},
        {"starting", MoodboardStatus{0, 0, std::nullopt}, QStringLiteral("Loading\u2026"), {}},
        {"counting", MoodboardStatus{6, 14, std::nullopt}, QStringLiteral("Loading 6 of 14"), {}},
        {"offline", MoodboardStatus{0, 0, std::string(message(MoodboardError::offline))},
         QStringLiteral("Offline \u2013 showing saved images"), QStringLiteral("Try again")},
        {"not a board",
         MoodboardStatus{0, 0, std::string(message(MoodboardError::notABoard))},
         QStringLiteral("Link is not a board"),
         {}},
    };
    for (const Case& c : cases) {
        b.syncer.set(b.frame, c.status);
        b.settle();
        EXPECT_EQ(b.section->statusLabel().text(), c.text) << c.label;
        EXPECT_EQ(b.section->recoveryButton().isVisible(), !c.offer.isEmpty()) << c.label;
        if (!c.offer.isEmpty()) {
            EXPECT_EQ(b.section->recoveryButton().title(), c.offer) << c.label;
        }
    }
    // "Try again" syncs the board.
    b.syncer.set(b.frame, MoodboardStatus{0, 0, std::string(message(MoodboardError::offline))});
    b.settle();
    const int boards = b.fetcher->boards;
    QTest::mouseClick(&b.section->recoveryButton(), Qt::LeftButton);
    b.settle();
    EXPECT_TRUE(b.syncer.isSyncing(b.frame));
    EXPECT_EQ(b.fetcher->boards, boards + 1);
    // A filter that hides some pictures is counted.
    b.syncer.cancel(b.frame);
    b.clickHue(MoodboardHue::red);
    EXPECT_EQ(b.section->statusLabel().text(), QStringLiteral("1 of 3 images shown"));
}

TEST(MoodboardSection, SyncButtonSyncsAndWaitsWhileTheBoardSyncs) {
    Board b;
    ASSERT_TRUE(b.section->syncButton().options().isEnabled);
    QTest::mouseClick(&b.section->syncButton(), Qt::LeftButton);
    b.settle();
    EXPECT_TRUE(b.syncer.isSyncing(b.frame));
    EXPECT_EQ(b.section->statusLabel().text(), QStringLiteral("Loading\u2026"));
    EXPECT_FALSE(b.section->syncButton().options().isEnabled);
    const int boards = b.fetcher->boards;
    QTest::mouseClick(&b.section->syncButton(), Qt::LeftButton);
    b.settle();
    EXPECT_EQ(b.fetcher->boards, boards) << "a disabled button starts nothing";
}

TEST(MoodboardSection, StopSyncingLeavesPlainLayersAndHidesTheSection) {
    Board b;
    QTest::mouseClick(&b.section->stopButton(), Qt::LeftButton);
    b.settle();
    EXPECT_EQ(b.editor.undoName(), "Stop syncing moodboard");
    EXPECT_FALSE(b.editor.document().find(b.frame)->moodboard);
    EXPECT_FALSE(b.section->isVisible());
    b.editor.undo();
    b.settle();
    EXPECT_TRUE(b.section->isVisible());
}

TEST(MoodboardSection, TheSelectionDecidesWhichMoodboardShows) {
    Board b;
    NodeID plain;
    b.editor.perform("Plain", [&](Document& doc) {
        plain = doc.create(NodeKind::rectangle, "plain", b.editor.currentPage(), std::nullopt);
    });
    struct Case {
        const char* label;
        std::vector<NodeID> selection;
        bool shown;
    };
    const Case cases[] = {
        {"the frame", {b.frame}, true},
        {"one item", {b.items["blue sea"]}, true},
        {"two items", {b.items["blue sea"], b.items["red dress"]}, true},
        {"frame and its item", {b.frame, b.items["red dress"]}, true},
        {"item and another layer", {b.items["red dress"], plain}, false},
        {"another layer", {plain}, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) {
        b.editor.select(c.selection);
        b.settle();
        EXPECT_EQ(b.section->isVisible(), c.shown) << c.label;
        if (c.shown) {
            EXPECT_EQ(b.section->record().frame, std::optional<NodeID>(b.frame)) << c.label;
        }
    }
}

TEST(MoodboardSection, IconOpensTheBoardsPage) {
    Board b;
    EXPECT_EQ(b.section->titleLabel().textFormat(), Qt::PlainText);
    QTest::mouseClick(&b.section->icon(), Qt::LeftButton);
    ASSERT_EQ(b.opened.size(), 1u);
    EXPECT_EQ(b.opened[0], QUrl(QStringLiteral("https://www.are.na/channel/walls")));
}

TEST(MoodboardSection, AMissingFolderOffersAnotherAndTheChoiceIsLinkedHere) {
    QTemporaryDir gone;
    const std::string missing = gone.path().toStdString() + "/moved-away";
    QTemporaryDir replacement;
    Board b(MoodboardLink::folder(missing, std::nullopt));
    auto access = std::make_shared<MoodboardLocalAccess>(QStringLiteral("moodboardUITestLinks"));
    b.syncer.setLocalAccess(access);
    b.syncer.set(b.frame, MoodboardStatus{0, 0, std::string(message(MoodboardError::folderMissing))});
    b.settle();
    ASSERT_TRUE(b.section->recoveryButton().isVisible());
    EXPECT_EQ(b.section->recoveryButton().title(), QStringLiteral("Choose another folder\u2026"));
    EXPECT_TRUE(b.section->otherSourceButton().isVisible());

    // Cancelling the folder dialog changes nothing.
    const std::size_t before = b.editor.undoStack().size();
    QTest::mouseClick(&b.section->recoveryButton(), Qt::LeftButton);
    b.settle();
    EXPECT_EQ(b.editor.undoStack().size(), before);

    b.folderAnswer = replacement.path().toStdString();
    QTest::mouseClick(&b.section->recoveryButton(), Qt::LeftButton);
    EXPECT_EQ(b.editor.undoName(), "Change moodboard folder");
    EXPECT_EQ(b.source().link.board, replacement.path().toStdString());
    EXPECT_TRUE(access->allowed(b.source().link));
}

TEST(MoodboardSection, AnotherAlbumIsChosenFromTheProgramsDrawnMenu) {
    QTemporaryDir pictures;
    QDir(pictures.path()).mkpath(QStringLiteral("Trips"));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(pictures.path() + QStringLiteral("/Trips/a.png")));
    Board b(MoodboardLink(MoodboardService::photos, "Gone"), pictures.path().toStdString());
    ASSERT_TRUE(b.section->otherSourceButton().isVisible());
    QTest::mouseClick(&b.section->otherSourceButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no stock Qt menu";
    MenuPanel::MenuWindow* level = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<MenuPanel::MenuWindow*>(widget); w && w->isVisible())
            level = w;
    ASSERT_NE(level, nullptr);
    const MenuPanel::MenuView::Row* trips = nullptr;
    for (const MenuPanel::MenuView::Row& row : level->view().rows())
        if (row.item && row.item->text() == QStringLiteral("Trips"))
            trips = &row;
    ASSERT_NE(trips, nullptr);
    const QPoint at(40, trips->top + trips->height / 2);
    QTest::mousePress(&level->view(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(&level->view(), Qt::LeftButton, {}, at);
    b.settle();
    EXPECT_EQ(b.source().link.service, MoodboardService::photos);
    EXPECT_EQ(b.source().link.board, "Trips");
}

TEST(MoodboardSection, AFolderFromElsewhereIsReadOnlyAfterTheUserLinksItHere) {
    QTemporaryDir folder;
    Board b(MoodboardLink::folder(folder.path().toStdString(), std::nullopt));
    // The folder came in a document from elsewhere: nothing marks it as linked on this computer.
    b.syncer.cancel(b.frame);
    auto access = std::make_shared<MoodboardLocalAccess>(QStringLiteral("moodboardUITestElsewhere"));
    b.syncer.setLocalAccess(access);
    b.syncer.sync(b.frame);
    b.settle();
    ASSERT_EQ(b.section->statusLabel().text(), QStringLiteral("No access to this folder"));
    EXPECT_EQ(b.section->recoveryButton().title(), QStringLiteral("Use this folder on this computer"));
    EXPECT_TRUE(b.section->recoveryButton().toolTip().contains(folder.path().toHtmlEscaped()))
        << "the person sees which folder would be read";
    const int boards = b.fetcher->boards;
    QTest::mouseClick(&b.section->recoveryButton(), Qt::LeftButton);
    b.settle();
    EXPECT_TRUE(access->allowed(b.source().link));
    EXPECT_EQ(b.fetcher->boards, boards + 1) << "linked here, the folder is read";
}

TEST(MoodboardSection, ShowingABoardReadsTheColoursItsPicturesLack) {
    Board b;
    b.editor.select(std::vector<NodeID>{});
    b.settle();
    // A picture that came without colours: solid orange.
    const auto bitmap = Bitmap::create(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            bitmap->row32(y)[x] = 0xFFFF8C00;
    const std::vector<std::uint8_t> png = *ImageCodec::encodePNG(*bitmap);
    b.editor.perform("Picture", [&](Document& doc) {
        ASSERT_TRUE(addMoodboardItem({"orange", "orange", "", ""}, png, std::nullopt, b.frame, 3, doc));
    });
    std::vector<QString> seen;
    QObject::connect(&b.syncer, &MoodboardSyncer::readingColorsChanged, b.section,
                     [&] { seen.push_back(b.section->statusLabel().text()); });

    b.editor.select(std::vector<NodeID>{b.frame});
    QElapsedTimer guard;
    guard.start();
    while (!(b.section->record().palette.size() == 4 && b.syncer.readingColors().empty()) &&
           guard.elapsed() < 20000)
        b.settle();
    EXPECT_EQ(b.section->hueRow().hues(),
              (std::vector<MoodboardHue>{MoodboardHue::red, MoodboardHue::orange, MoodboardHue::green,
                                         MoodboardHue::blue}));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), QStringLiteral("Reading colors\u2026"));
    EXPECT_EQ(b.section->statusLabel().text(), QStringLiteral("4 images"));
    EXPECT_EQ(b.editor.undoName(), "Picture") << "the colours are no undo step of their own";
}

} // namespace moodboarduitest
