// The font picker over installed families: the list and its filters, the keyboard, clicks and the
// styles button; the weight field and its menu.

#include "ui/controls/FontPicker.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/FontWeights.h"
#include "ui/controls/FormTextField.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/NumberEdit.h"
#include "ui/controls/OverlayChrome.h"

#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include "editor/EditorClock.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace fontpickertest {

using namespace pelto;

std::vector<QString> names(std::initializer_list<const char*> list) {
    std::vector<QString> out;
    for (const char* n : list) {
        out.push_back(QString::fromUtf8(n));
    }
    return out;
}

const std::vector<QString> installed =
    names({"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif", "Inter", "Liberation Mono", "Liberation Sans",
           "Liberation Serif", "Noto Color Emoji"});

struct Fixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    MenuPanel::Session session{clock};
    QWidget window;
    FontPicker* picker = nullptr;
    std::vector<QString> picks;
    std::vector<std::pair<QString, QString>> stylePicks;
    int closes = 0;

    explicit Fixture(std::vector<QString> families, std::optional<QString> current = std::nullopt,
                     bool styles = false) {
        window.setGeometry(100, 100, 280, 600);
        FontPicker::Options options{.current = std::move(current),
                                    .title = QStringLiteral("Fonts"),
                                    .showsHeader = true,
                                    .families = std::move(families),
                                    .onPick = [this](const QString& f) { picks.push_back(f); },
                                    .close = [this] { ++closes; }};
        if (styles) {
            options.onPickStyle = [this](const QString& f, const QString& s) {
                stylePicks.emplace_back(f, s);
            };
        }
        picker = new FontPicker(session, std::move(options), &window);
        picker->setGeometry(0, 0, 280, 600);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    ~Fixture() { session.closeAll(); }

    void key(Qt::Key k) { QTest::keyClick(&picker->searchField(), k); }
    /// The centre of a family's row in the rows view.
    QPoint rowCentre(const QString& family) const { return picker->rowRect(family).value().center(); }
    QWidget* rows() const { return const_cast<QWidget*>(&picker->rowsView()); }
};

TEST(FontPicker, ListHeightsFollowTheRowsUpToTheCap) {
    EXPECT_EQ(FontPicker::listHeight(3), 112);
    EXPECT_EQ(FontPicker::listHeight(20), 384);
    EXPECT_EQ(FontPicker::listHeight(12), 384);
    EXPECT_EQ(FontPicker::listHeight(11), 368);
    Fixture three(names({"DejaVu Sans", "DejaVu Serif", "Inter"}));
    EXPECT_EQ(three.picker->scrollArea().height(), 112);
    std::vector<QString> twenty;
    for (int i = 0; i < 20; ++i) {
        twenty.push_back(QStringLiteral("Family %1").arg(i));
    }
    Fixture many(twenty);
    EXPECT_EQ(many.picker->scrollArea().height(), 384);
}

TEST(FontPicker, TheSearchAndKindFilterInTheCallersOrder) {
    Fixture f(installed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.picker->isSorted(); }));
    const struct {
        const char* query;
        FontKind kind;
        std::vector<QString> listed;
    } cases[] = {
        {"", FontKind::serif, names({"DejaVu Serif", "Liberation Serif"})},
        {"", FontKind::mono, names({"DejaVu Sans Mono", "Liberation Mono"})},
        {"", FontKind::symbols, names({"Noto Color Emoji"})},
        {"", FontKind::display, {}},
        {"  SANS ", FontKind::all, names({"DejaVu Sans", "DejaVu Sans Mono", "Liberation Sans"})},
        {"sans", FontKind::sans, names({"DejaVu Sans", "Liberation Sans"})},
        {"zzz", FontKind::all, {}},
    };
    for (const auto& c : cases) {
        f.picker->setKind(c.kind);
        f.picker->setQuery(QString::fromUtf8(c.query));
        EXPECT_EQ(f.picker->list(), c.listed) << c.query << " " << toString(c.kind).toStdString();
        EXPECT_EQ(f.picker->shownText(), c.listed.empty() ? QStringLiteral("No fonts found") : QString());
    }
}

TEST(FontPicker, OtherKindsWaitForTheSortingButAllListsAtOnce) {
    // A name no earlier picker of this process has classified; the answer reaches the picker only
    // through the event loop, which nothing turns before the checks of the unsorted state.
    static int run = 0;
    auto families = installed;
    families.push_back(QStringLiteral("Not Yet Sorted Family %1").arg(++run));
    MenuPanel::Session session(std::make_shared<FakeClock>());
    FontPicker picker(session, {.families = families});
    ASSERT_FALSE(picker.isSorted());
    EXPECT_EQ(picker.list().size(), families.size()) << "all lists every family before sorting";
    picker.setKind(FontKind::serif);
    EXPECT_EQ(picker.shownText(), QStringLiteral("Sorting fonts…"));
    EXPECT_TRUE(picker.scrollArea().isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker.isSorted(); }));
    EXPECT_EQ(picker.list(), names({"DejaVu Serif", "Liberation Serif"}));
    EXPECT_FALSE(picker.scrollArea().isHidden());
    EXPECT_EQ(picker.shownText(), QString());
}

TEST(FontPicker, ArrowsMoveTheHighlightWithoutWrapping) {
    {
        Fixture f(names({"DejaVu Sans", "DejaVu Serif", "Inter"}));
        f.key(Qt::Key_Down);
        EXPECT_EQ(f.picker->highlighted(), QStringLiteral("DejaVu Sans")) << "Down from nothing: first row";
        f.key(Qt::Key_Down);
        f.key(Qt::Key_Down);
        f.key(Qt::Key_Down);
        EXPECT_EQ(f.picker->highlighted(), QStringLiteral("Inter")) << "stops at the last row";
        QTest::keyClicks(&f.picker->searchField(), QStringLiteral("e"));
        EXPECT_EQ(f.picker->highlighted(), std::nullopt) << "typing clears the highlight";
    }
    {
        Fixture f(names({"DejaVu Sans", "DejaVu Serif", "Inter"}));
        f.key(Qt::Key_Up);
        EXPECT_EQ(f.picker->highlighted(), QStringLiteral("Inter")) << "Up from nothing: last row";
    }
    {
        Fixture f(names({"DejaVu Sans", "DejaVu Serif", "Inter"}), QStringLiteral("DejaVu Serif"));
        f.key(Qt::Key_Up);
        EXPECT_EQ(f.picker->highlighted(), QStringLiteral("DejaVu Sans")) << "moves from the current family";
    }
    {
        Fixture f({});
        f.key(Qt::Key_Down);
        EXPECT_EQ(f.picker->highlighted(), std::nullopt);
    }
}

TEST(FontPicker, ReturnPicksTheHighlightOrTheFirstMatchOrCloses) {
    const struct {
        const char* label;
        std::optional<QString> current;
        const char* typed;
        int downs;
        std::vector<QString> picks;
        int closes;
    } cases[] = {
        {"nothing to pick", std::nullopt, "", 0, {}, 1},
        {"highlight", std::nullopt, "", 2, names({"DejaVu Serif"}), 0},
        {"highlight is current", QStringLiteral("Inter"), "", 1, {}, 1},
        {"first match", std::nullopt, "ser", 0, names({"DejaVu Serif"}), 0},
        {"first match is current", QStringLiteral("Inter"), "int", 0, {}, 1},
        {"blank query", std::nullopt, "   ", 0, {}, 1},
        {"no match", std::nullopt, "zzz", 0, {}, 1},
    };
    for (const auto& c : cases) {
        Fixture f(names({"DejaVu Sans", "DejaVu Serif", "Inter"}), c.current);
        QTest::keyClicks(&f.picker->searchField(), QString::fromUtf8(c.typed));
        for (int i = 0; i < c.downs; ++i) {
            f.key(Qt::Key_Down);
        }
        f.key(Qt::Key_Return);
        EXPECT_EQ(f.picks, c.picks) << c.label;
        EXPECT_EQ(f.closes, c.closes) << c.label;
    }
}

TEST(FontPicker, HoverHighlightsAndAClickPicksOrCloses) {
    Fixture f(names({"DejaVu Sans", "DejaVu Serif", "Inter"}), QStringLiteral("Inter"));
    QTest::mouseMove(f.rows(), f.rowCentre(QStringLiteral("DejaVu Serif")));
    EXPECT_EQ(f.picker->highlighted(), QStringLiteral("DejaVu Serif"));
    QTest::mouseClick(f.rows(), Qt::LeftButton, {}, f.rowCentre(QStringLiteral("DejaVu Serif")));
    EXPECT_EQ(f.picks, names({"DejaVu Serif"}));
    QTest::mouseClick(f.rows(), Qt::LeftButton, {}, f.rowCentre(QStringLiteral("Inter")));
    EXPECT_EQ(f.closes, 1) << "a click on the current family closes";
    EXPECT_EQ(f.picks.size(), 1u);
}

TEST(FontPicker, TheCurrentFamilyFarDownIsCentredOnlyWithoutAQuery) {
    std::vector<QString> families;
    for (int i = 0; i < 60; ++i) {
        families.push_back(QStringLiteral("Family %1").arg(i, 2, 10, QLatin1Char('0')));
    }
    Fixture f(families, QStringLiteral("Family 40"));
    const QRect row = *f.picker->rowRect(QStringLiteral("Family 40"));
    const int viewport = f.picker->scrollArea().viewport()->height();
    EXPECT_EQ(f.picker->scrollArea().verticalScrollBar()->value(), row.center().y() - viewport / 2);

    QWidget window;
    MenuPanel::Session session(std::make_shared<FakeClock>());
    auto* searched =
        new FontPicker(session, {.current = QStringLiteral("Family 40"), .families = families}, &window);
    searched->setQuery(QStringLiteral("family"));
    searched->setGeometry(0, 0, 280, 600);
    window.show();
    EXPECT_EQ(searched->scrollArea().verticalScrollBar()->value(), 0);
}

TEST(FontPicker, TheCurrentRowListsItsStylesWhenTheCallerTakesThem) {
    {
        Fixture f(installed, QStringLiteral("Liberation Sans"));
        EXPECT_EQ(f.picker->stylesButton(), nullptr) << "no onPickStyle, no button";
    }
    Fixture f(installed, QStringLiteral("Liberation Sans"), true);
    FontStylesButton* button = f.picker->stylesButton();
    ASSERT_NE(button, nullptr);
    const QRect row = *f.picker->rowRect(QStringLiteral("Liberation Sans"));
    EXPECT_TRUE(row.contains(button->geometry())) << "on the current row";
    EXPECT_EQ(button->toolTip(), QStringLiteral("Styles"));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_TRUE(f.picks.empty()) << "the row under the button takes no pick";
    ASSERT_NE(button->lastMenu(), nullptr);
    EXPECT_TRUE(f.session.isOpen());
    QStringList titles;
    for (QAction* a : button->lastMenu()->actions()) {
        titles << a->text();
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Regular"), QStringLiteral("Italic"),
                                   QStringLiteral("Bold"), QStringLiteral("Bold Italic")}));
    button->lastMenu()->actions()[2]->trigger();
    f.clock->runDue();
    EXPECT_EQ(f.stylePicks, (std::vector<std::pair<QString, QString>>{
                                {QStringLiteral("Liberation Sans"), QStringLiteral("Bold")}}));
}

/// The columns of `image` with any ink, as [first, last]; none when blank.
std::optional<std::pair<int, int>> inkColumns(const QImage& image) {
    std::optional<std::pair<int, int>> out;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                out = out ? std::pair(out->first, x) : std::pair(x, x);
                break;
            }
        }
    }
    return out;
}

TEST(FontPreview, FacesAreMadeOnAnyThreadAndCutWithAnEllipsisToFit) {
    const double size = 13.5; // a size of this test alone: nothing has made these faces before
    const QString serif = QStringLiteral("DejaVu Serif");
    EXPECT_EQ(FontPreview::cachedFace(serif, size), std::nullopt);
    std::shared_ptr<const FontPreview::Face> made;
    std::shared_ptr<const FontPreview::Face> missing;
    std::shared_ptr<const FontPreview::Face> emoji;
    std::thread worker([&] {
        made = FontPreview::face(serif, size);
        missing = FontPreview::face(QStringLiteral("No Such Family Anywhere"), size);
        emoji = FontPreview::face(QStringLiteral("Noto Color Emoji"), size);
    });
    worker.join();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(missing, nullptr) << "not installed";
    EXPECT_EQ(emoji, nullptr) << "it cannot draw its own name";
    EXPECT_EQ(FontPreview::cachedFace(serif, size), made) << "handed over through the cache";
    EXPECT_EQ(FontPreview::face(serif, size), made);
    ASSERT_TRUE(FontPreview::cachedFace(QStringLiteral("No Such Family Anywhere"), size));
    EXPECT_EQ(*FontPreview::cachedFace(QStringLiteral("No Such Family Anywhere"), size), nullptr)
        << "failures are remembered too";

    const QFont font = *FontPreview::font(serif, size);
    const QFontMetricsF metrics(font);
    ASSERT_EQ(made->ends.size(), std::size_t(serif.size()));
    EXPECT_DOUBLE_EQ(made->ends.back(), metrics.horizontalAdvance(serif))
        << "the same face as the main thread's";
    EXPECT_TRUE(std::is_sorted(made->ends.begin(), made->ends.end()));
    EXPECT_DOUBLE_EQ(made->ascent, metrics.ascent());

    // Filled whole where it fits; cut with "…" inside a narrower box, never past its right edge.
    const struct {
        double width;
        bool cut;
    } cases[] = {
        {made->ends.back() + 10, false}, {made->ends.back() / 2, true}, {made->ellipsisWidth + 1, true}};
    for (const auto& c : cases) {
        QImage image(200, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            FontPreview::paint(painter, *made, QRectF(10, 0, c.width, 32), Qt::black);
        }
        const auto ink = inkColumns(image);
        ASSERT_TRUE(ink) << c.width;
        EXPECT_LE(ink->second, int(std::ceil(10 + c.width))) << c.width;
        if (!c.cut) {
            EXPECT_GT(ink->second, 10 + made->ends.back() - 3) << "the whole name";
        }
    }
}

TEST(FontPicker, RowsPreviewEachFamilyInItsOwnFace) {
    const auto dejavu = FontPreview::font(QStringLiteral("DejaVu Serif"), 12);
    ASSERT_TRUE(dejavu);
    EXPECT_EQ(QFontInfo(*dejavu).family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(FontPreview::font(QStringLiteral("No Such Family Anywhere"), 12), std::nullopt);
    EXPECT_EQ(FontPreview::key(QStringLiteral("Inter"), 12), QStringLiteral("Inter|12.0"));
    EXPECT_EQ(FontPreview::key(QStringLiteral("Inter"), 12.5), QStringLiteral("Inter|12.5"));

    Fixture f(installed, QStringLiteral("Liberation Sans"), true);
    f.key(Qt::Key_Down);
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    const QImage shot = f.picker->grab().toImage();
    shot.save(QStringLiteral(PELTO_UI_PICTURES "/font-picker.png"));
    const auto probe = [&](const char* family) {
        const QRect row = *f.picker->rowRect(QString::fromUtf8(family));
        return shot.pixelColor(f.picker->rowsView().mapTo(f.picker, row.topLeft() + QPoint(4, 16)));
    };
    EXPECT_EQ(probe("Liberation Sans"), tokenColor(DS::Color::accent, *f.picker)) << "current row";
    EXPECT_EQ(probe("Liberation Serif"), tokenColor(DS::Color::fieldHover, *f.picker))
        << "Down from the current family highlights the next";
    EXPECT_NE(probe("Inter"), probe("Liberation Serif")) << "other rows are clear";
}

// ---- Weights

std::vector<int> hundreds() {
    std::vector<int> out;
    for (int w = 100; w <= 900; w += 100) {
        out.push_back(w);
    }
    return out;
}

TEST(FontWeights, OnlyUprightStylesOfInstalledFamiliesCount) {
    EXPECT_EQ(FontWeights::available(names({"Liberation Sans"})), (std::vector<int>{400, 700}))
        << "Regular, Italic, Bold, Bold Italic";
    EXPECT_EQ(FontWeights::available(names({"Liberation Sans", "Liberation Serif", "Nope"})),
              (std::vector<int>{400, 700}));
    EXPECT_EQ(FontWeights::available({}), hundreds());
    EXPECT_EQ(FontWeights::available(names({"", "Not Installed At All"})), hundreds());
    // The weight rule is the caller's.
    EXPECT_EQ(FontWeights::available(names({"Liberation Sans"}),
                                     [](std::string_view s) { return s == "Bold" ? 750 : 410; }),
              (std::vector<int>{410, 750}));
}

TEST(FontWeights, TheMenuChecksTheTruncatedValueAndEditsToAnotherWeight) {
    std::vector<double> edits;
    const auto onEdit = [&](const NumberEdit& e) {
        EXPECT_EQ(e.phase, NumberEdit::Phase::commit);
        edits.push_back(e(123));
    };
    const auto items = FontWeightField::items(700.9, names({"Liberation Sans"}), onEdit);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->title, QStringLiteral("normal"));
    EXPECT_EQ(items[0]->shortcut, QStringLiteral("400"));
    EXPECT_FALSE(items[0]->checked);
    EXPECT_EQ(items[1]->title, QStringLiteral("bold"));
    EXPECT_TRUE(items[1]->checked);
    items[1]->action();
    EXPECT_TRUE(edits.empty()) << "choosing the checked weight does nothing";
    items[0]->action();
    EXPECT_EQ(edits, std::vector<double>{400});

    const auto odd = FontWeightField::items(410, names({"Liberation Sans"}), onEdit,
                                            [](std::string_view s) { return s == "Bold" ? 750 : 410; });
    EXPECT_EQ(odd[0]->title, QStringLiteral("410")) << "a weight outside the table shows its number";
    EXPECT_TRUE(odd[0]->checked);
}

TEST(FontWeights, ValuesWithoutAnIntegerCheckNothingAndEveryChoiceEdits) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* label;
        double value;
        std::optional<std::int64_t> checked;
    } cases[] = {
        {"NaN", std::nan(""), std::nullopt},
        {"+inf", inf, std::nullopt},
        {"-inf", -inf, std::nullopt},
        {"2^63", 9223372036854775808.0, std::nullopt},
        {"1e300", 1e300, std::nullopt},
        {"-1e19", -1e19, std::nullopt},
        {"-2^63", -9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
        {"largest below 2^63", 9223372036854774784.0, 9223372036854774784},
        {"-0.9", -0.9, 0},
        {"400.99", 400.99, 400},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FontWeights::checkedWeight(c.value), c.checked) << c.label;
        if (c.checked) {
            continue;
        }
        int edits = 0;
        const auto items = FontWeightField::items(c.value, {}, [&](const NumberEdit&) { ++edits; });
        ASSERT_EQ(items.size(), 9u);
        for (const auto& item : items) {
            EXPECT_FALSE(item->checked) << c.label;
            item->action();
        }
        EXPECT_EQ(edits, 9) << c.label;
    }
}

TEST(FontWeights, TheChevronOpensTheWeightsBelowTheField) {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    MenuPanel::Session session(clock);
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    std::vector<double> edits;
    auto* field = new FontWeightField(session,
                                      {.value = 400,
                                       .families = names({"Liberation Serif", "Liberation Sans"}),
                                       .onEdit = [&](const NumberEdit& e) { edits.push_back(e(0)); }},
                                      &window);
    field->setGeometry(20, 20, 160, 32);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(field->chevron().toolTip(), QStringLiteral("Weights of Liberation Sans, Liberation Serif"));
    EXPECT_EQ(FontWeightField::chevronHelp({}), QStringLiteral("Font weights"));
    QTest::mouseClick(&field->chevron(), Qt::LeftButton);
    ASSERT_TRUE(session.isOpen());
    ASSERT_NE(field->lastMenu(), nullptr);
    QStringList titles;
    for (QAction* a : field->lastMenu()->actions()) {
        titles << a->text() + (a->isChecked() ? QStringLiteral("*") : QString());
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("normal*"), QStringLiteral("bold")}));
    session.closeAll();
}

} // namespace fontpickertest
