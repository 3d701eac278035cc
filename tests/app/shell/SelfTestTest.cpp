#include "app/canvas/SelfTestDocument.h"
#include "app/shell/SelfTestArgs.h"
#include "app/shell/SelfTestBench.h"
#include "app/shell/SelfTestBoards.h"
#include "app/shell/SelfTestDemo.h"
#include "app/shell/SelfTestRun.h"
#include "core/model/Node.h"
#include "layout/LayoutContext.h"
#include "layout/LayoutEngine.h"

#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QObject>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace pelto {
namespace {

using Args = std::vector<std::string>;

std::vector<std::string> mainStepNames() {
    std::vector<std::string> names;
    for (const SelfTest::Step& step : SelfTest::mainSteps(std::make_shared<SelfTest::Context>()))
        names.push_back(step.name);
    return names;
}

TEST(SelfTestArgs, TheFolderIsTheArgumentAfterTheFirstSwitchWhateverItLooksLike) {
    const struct {
        Args args;
        std::optional<std::string> folder;
    } cases[] = {
        {{"pelto"}, std::nullopt},
        {{"pelto", "--selftest"}, std::nullopt},
        {{"pelto", "--selftest", "/tmp/a", "--selftest", "/tmp/b"}, "/tmp/a"},
        {{"pelto", "--selftest", "--dark"}, std::filesystem::absolute("--dark").string()},
        {{"pelto", "--selftest", "out"}, std::filesystem::absolute("out").string()},
        {{"pelto", "--selftests", "/tmp/a"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<std::filesystem::path> folder = SelfTest::directory(c.args);
        ASSERT_EQ(folder.has_value(), c.folder.has_value()) << c.args.size();
        if (folder) {
            EXPECT_EQ(folder->string(), *c.folder);
        }
    }
    EXPECT_FALSE(SelfTest::importFile({"pelto", "--selftest", "x", "--import"}));
    EXPECT_EQ(SelfTest::importFile({"pelto", "--import", "a.fig"})->string(), "a.fig");
}

TEST(SelfTestArgs, OnlyKeepsTheFirstStepAndTheStepsNamingAPiece) {
    const std::vector<std::string> names = mainStepNames();
    ASSERT_EQ(names.size(), 68u);
    EXPECT_EQ(names.front(), "loaded");
    EXPECT_EQ(names.back(), "close-window");
    const auto kept = [&](const Args& args) {
        std::vector<std::string> out;
        for (std::size_t i : SelfTest::keptSteps(names, SelfTest::onlyPieces(args)))
            out.push_back(names[i]);
        return out;
    };
    EXPECT_EQ(kept({"pelto", "--selftest-only", "stress"}),
              (std::vector<std::string>{"loaded", "stress-draw-frame-zoomed", "stress-draw-frame-page-change",
                                        "stress-zoom"}));
    const std::vector<std::string> collaborators = kept({"pelto", "--selftest-only", "collaborators"});
    EXPECT_EQ(collaborators.size(), 15u);
    for (std::size_t i = 1; i < collaborators.size(); ++i)
        EXPECT_EQ(collaborators[i].rfind("collaborators", 0), 0u) << collaborators[i];
    EXPECT_EQ(kept({"pelto", "--selftest-only", ","}), std::vector<std::string>{"loaded"});
    // Pieces keep their spaces, which no step name holds.
    EXPECT_EQ(kept({"pelto", "--selftest-only", "toast, stress"}),
              (std::vector<std::string>{"loaded", "toast"}));
    EXPECT_EQ(kept({"pelto", "--selftest-only"}).size(), 68u);
    EXPECT_EQ(kept({"pelto"}).size(), 68u);
    // Case counts.
    EXPECT_EQ(kept({"pelto", "--selftest-only", "Toast"}), std::vector<std::string>{"loaded"});
}

TEST(SelfTestArgs, TextsOfTheLines) {
    EXPECT_EQ(SelfTest::snapshotName(1, "loaded"), "01-loaded.png");
    EXPECT_EQ(SelfTest::snapshotName(68, "close-window"), "68-close-window.png");
    EXPECT_EQ(SelfTest::snapshotName(100, "x"), "100-x.png");
    EXPECT_EQ(SelfTest::quotedList({}), "[]");
    EXPECT_EQ(SelfTest::quotedList({"x=600.0", "y=20.5"}), "[\"x=600.0\", \"y=20.5\"]");
    EXPECT_EQ(SelfTest::decimal(600), "600.0");
    EXPECT_EQ(SelfTest::decimal(480), "480.0");
    EXPECT_EQ(SelfTest::decimal(20.5), "20.5");
}

TEST(SelfTestBench, TheP95IndexOfEachSeries) {
    const std::pair<std::size_t, std::size_t> cases[] = {{240, 228}, {160, 152}, {120, 114}, {40, 38},
                                                         {600, 570}, {1, 0},     {20, 19}};
    for (auto [count, index] : cases)
        EXPECT_EQ(SelfTest::p95Index(count), index) << count;
}

TEST(SelfTestBench, TheReportLineSortsItsSeries) {
    std::vector<double> series;
    for (int i = 40; i >= 1; --i)
        series.push_back(i);
    EXPECT_EQ(SelfTest::reportLine("x", series),
              "bench: x — avg 20.50 ms, p95 39.00 ms, max 40.00 ms per frame (main thread)");
    EXPECT_EQ(SelfTest::reportLine("same", std::vector<double>(7, 2.5)),
              "bench: same — avg 2.50 ms, p95 2.50 ms, max 2.50 ms per frame (main thread)");
    EXPECT_EQ(SelfTest::reportLine("none", {}), "");
}

TEST(SelfTestBench, TheSelectionPhaseSkipsAPageWithoutLayers) {
    Document doc;
    EXPECT_FALSE(SelfTest::selectionTarget(doc, {}, 0));
    EXPECT_FALSE(SelfTest::selectionTarget(doc, {}, 7));

    const NodeID page = doc.pages().front();
    std::vector<NodeID> cards;
    for (int i = 0; i < 3; ++i)
        cards.push_back(doc.create(NodeKind::frame, std::nullopt, page));
    (void)doc.create(NodeKind::rectangle, std::nullopt, cards[(37 * 1) % 3]);
    EXPECT_EQ(SelfTest::selectionTarget(doc, cards, 0), cards[0]);
    // Odd clicks take the card's child at k mod 90 when there is one, else the card.
    EXPECT_EQ(SelfTest::selectionTarget(doc, cards, 1), cards[1]) << "one child: none at index 1";
    EXPECT_EQ(SelfTest::selectionTarget(doc, cards, 2), cards[(37 * 2) % 3]);
    const NodeID second = doc.create(NodeKind::rectangle, std::nullopt, cards[(37 * 1) % 3]);
    EXPECT_EQ(SelfTest::selectionTarget(doc, cards, 1), second);
}

TEST(SelfTestBench, TheBigDocumentHoldsOneHundredThousandLayersAndItsPage) {
    const Document doc = SelfTest::bigDocument();
    EXPECT_EQ(doc.nodeCount(), 100001);
    EXPECT_EQ(doc.children(doc.pages().front()).size(), 1000u);
}

std::string nameOf(const Document& doc, NodeID id) {
    return doc.node(id)->name;
}

TEST(SelfTestDemo, LayersKindsAndOrder) {
    const Document doc = SelfTest::demoDocument();
    ASSERT_EQ(doc.pages().size(), 1u);
    const std::vector<NodeID> top = doc.children(doc.pages().front());
    const std::pair<const char*, NodeKind> pageLayers[] = {{"Card", NodeKind::frame},
                                                           {"Ring", NodeKind::ellipse},
                                                           {"Star", NodeKind::star},
                                                           {"Hexagon", NodeKind::polygon},
                                                           {"Arrow", NodeKind::line}};
    ASSERT_EQ(top.size(), std::size(pageLayers));
    for (std::size_t i = 0; i < top.size(); ++i) {
        EXPECT_EQ(nameOf(doc, top[i]), pageLayers[i].first);
        EXPECT_EQ(doc.node(top[i])->kind, pageLayers[i].second);
    }
    const std::vector<NodeID> card = doc.children(top[0]);
    const std::pair<const char*, NodeKind> cardLayers[] = {{"Hero", NodeKind::rectangle},
                                                           {"Title", NodeKind::text},
                                                           {"Body", NodeKind::text},
                                                           {"Button", NodeKind::frame}};
    ASSERT_EQ(card.size(), std::size(cardLayers));
    for (std::size_t i = 0; i < card.size(); ++i) {
        EXPECT_EQ(nameOf(doc, card[i]), cardLayers[i].first);
        EXPECT_EQ(doc.node(card[i])->kind, cardLayers[i].second);
        EXPECT_EQ(doc.node(card[i])->transform, AffineTransform()) << "no place before layout";
    }
    const std::vector<NodeID> button = doc.children(card[3]);
    ASSERT_EQ(button.size(), 1u);
    EXPECT_EQ(nameOf(doc, button[0]), "Label");
    EXPECT_EQ(doc.node(card[1])->text->get().characters, u"Pelto");
    EXPECT_EQ(doc.node(card[1])->text->get().style.fontStyle, "Bold");

    const Node star = *doc.node(top[2]);
    EXPECT_NEAR(star.transform.rotationAngle(), 0.3, 1e-9);
    EXPECT_DOUBLE_EQ(star.transform.tx, 600);
    EXPECT_DOUBLE_EQ(star.transform.ty, 340);
    const Node arrow = *doc.node(top[4]);
    EXPECT_EQ(arrow.stroke.endCap, StrokeCap::triangleArrow);
    EXPECT_EQ(arrow.stroke.dashes, (std::vector<double>{10, 6}));
    EXPECT_EQ(doc.node(top[1])->arc.innerRatio, 0.6);
    EXPECT_EQ(doc.node(top[3])->pointCount, 6);
}

TEST(SelfTestDemo, AfterLayoutTheCardStacksItsChildrenInsideItsPadding) {
    Document doc = SelfTest::demoDocument();
    LayoutEngine::layoutAll(doc, LayoutContext::approximate());
    const NodeID cardID = doc.children(doc.pages().front()).front();
    const std::vector<NodeID> children = doc.children(cardID);
    double below = 24;
    for (NodeID id : children) {
        const Node n = *doc.node(id);
        EXPECT_DOUBLE_EQ(n.transform.tx, 24) << n.name;
        EXPECT_GE(n.transform.ty, below) << n.name;
        below = n.transform.ty + n.size.height;
    }
    EXPECT_DOUBLE_EQ(doc.node(children[0])->size.width, 312);
    EXPECT_DOUBLE_EQ(doc.node(children[2])->size.width, 312);
    // The card hugs its content: the last child ends 24 above its bottom.
    EXPECT_NEAR(doc.node(cardID)->size.height, below + 24, 1e-6);
}

TEST(SelfTestBoards, EachServiceHasItsFixedBoard) {
    const struct {
        MoodboardService service;
        const char* title;
        std::size_t items;
        const char* firstID;
        const char* firstTitle;
        const char* firstImage;
        const char* lastTitle;
    } cases[] = {
        {MoodboardService::arena, "Interior references", 12, "0", "Reference 1",
         "https://selftest.invalid/0/300/200", "Reference 12"},
        {MoodboardService::pinterest, "Interior references", 12, "0", "Reference 1",
         "https://selftest.invalid/0/300/200", "Reference 12"},
        {MoodboardService::folder, "Holiday photos", 6, "f0", "IMG_4810",
         "https://selftest.invalid/6/300/200", "IMG_4815"},
        {MoodboardService::photos, "Travel 2026", 5, "p0", "IMG_5120", "https://selftest.invalid/3/300/200",
         "IMG_5124"},
    };
    for (const auto& c : cases) {
        const MoodboardLink link(c.service, "anything");
        const auto result = SelfTestBoards::listing(link, false);
        ASSERT_TRUE(std::holds_alternative<MoodboardBoard>(result));
        const MoodboardBoard& board = std::get<MoodboardBoard>(result);
        EXPECT_EQ(board.link, link);
        EXPECT_TRUE(board.complete);
        EXPECT_EQ(board.title, c.title);
        ASSERT_EQ(board.items.size(), c.items);
        EXPECT_EQ(board.items.front().id, c.firstID);
        EXPECT_EQ(board.items.front().title, c.firstTitle);
        EXPECT_EQ(board.items.front().imageURL, c.firstImage);
        EXPECT_EQ(board.items.back().title, c.lastTitle);
    }
    const MoodboardBoard web =
        std::get<MoodboardBoard>(SelfTestBoards::listing({MoodboardService::arena, "x"}, false));
    EXPECT_EQ(web.items[6].imageURL, "https://selftest.invalid/6/300/200") << "item 6 reuses the first size";
    EXPECT_EQ(web.items[11].link, "https://www.are.na/block/11");
    const MoodboardBoard folder =
        std::get<MoodboardBoard>(SelfTestBoards::listing({MoodboardService::folder, "/elsewhere"}, false));
    EXPECT_EQ(folder.items[0].link, "file:///Users/selftest/Holiday%20photos/IMG_4810.jpg");
    const MoodboardBoard album =
        std::get<MoodboardBoard>(SelfTestBoards::listing({MoodboardService::photos, "a"}, false));
    EXPECT_EQ(album.items[4].imageURL, "https://selftest.invalid/7/240/320");
    EXPECT_EQ(album.items[0].link, "");
}

TEST(SelfTestBoards, AMissingAlbumFailsOnlyPhotosBoards) {
    const auto album = SelfTestBoards::listing({MoodboardService::photos, "a"}, true);
    ASSERT_TRUE(std::holds_alternative<MoodboardError>(album));
    EXPECT_EQ(std::get<MoodboardError>(album), MoodboardError::albumMissing);
    EXPECT_TRUE(std::holds_alternative<MoodboardBoard>(
        SelfTestBoards::listing({MoodboardService::folder, "f"}, true)));
}

TEST(SelfTestBoards, PicturesComeFromTheNumbersOfTheirAddress) {
    EXPECT_EQ(SelfTestBoards::pictureNumbers("https://selftest.invalid/3/400/300"),
              (std::array<int, 3>{3, 400, 300}));
    EXPECT_EQ(SelfTestBoards::pictureNumbers("https://selftest.invalid/a/+3/40/30"),
              (std::array<int, 3>{3, 40, 30}));
    EXPECT_FALSE(SelfTestBoards::pictureNumbers("https://selftest.invalid/x/40/30"));
    EXPECT_FALSE(SelfTestBoards::pictureNumbers("https://selftest.invalid/"));
    EXPECT_TRUE(SelfTestBoards::picture(1, 0, 10).isNull());
    EXPECT_TRUE(SelfTestBoards::picture(1, 100000, 10).isNull());

    // The hue follows the seed round the wheel: seed 6 is cyan (hue 0.5), light at one corner and
    // deep at the other.
    const QImage six = SelfTestBoards::picture(6, 300, 200);
    ASSERT_EQ(six.size(), QSize(300, 200));
    const QColor light = six.pixelColor(0, 0);
    const QColor deep = six.pixelColor(299, 199);
    EXPECT_NEAR(light.hsvHueF(), 0.5, 0.02);
    EXPECT_NEAR(light.valueF(), 0.9, 0.02);
    EXPECT_NEAR(deep.valueF(), 0.55, 0.03);
    EXPECT_NEAR(SelfTestBoards::picture(0, 64, 64).pixelColor(0, 0).hsvHueF(), 0.0, 0.02);

    const MoodboardBytes png = SelfTestBoards::png(six);
    const QImage back = QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG");
    EXPECT_EQ(back.size(), QSize(300, 200));
}

TEST(SelfTestBoards, TheBoardAndTheIconArriveThroughTheEventLoop) {
    SelfTestBoards boards(false);
    QObject context;
    std::optional<MoodboardResult<MoodboardBoard>> board;
    boards.board({MoodboardService::arena, "x"}, &context,
                 [&](MoodboardResult<MoodboardBoard> r) { board = r; });
    EXPECT_FALSE(board) << "never inside the call";
    std::optional<MoodboardResult<MoodboardBytes>> icon;
    boards.favicon(MoodboardService::pinterest, &context,
                   [&](MoodboardResult<MoodboardBytes> r) { icon = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return board && icon; }, 5000));
    EXPECT_EQ(std::get<MoodboardBoard>(*board).items.size(), 12u);
    const MoodboardBytes& bytes = std::get<MoodboardBytes>(*icon);
    EXPECT_EQ(QImage::fromData(bytes.data(), static_cast<int>(bytes.size())).size(), QSize(64, 64));
}

} // namespace
} // namespace pelto

namespace pelto {
namespace {

TEST(SelfTestTyping, KeyPressesReachTheFocusedFieldOfTheActiveWindow) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    SelfTest::typeKeys("Landing page");
    EXPECT_EQ(field->text(), "Landing page");
    EXPECT_EQ(other->text(), "");
    EXPECT_EQ(SelfTest::focusedFieldText(&window), "Landing page");

    // Focus on something that is no text field reads as no field editor.
    auto* button = new QPushButton(QStringLiteral("x"), &window);
    button->show();
    button->setFocus();
    EXPECT_EQ(SelfTest::focusedFieldText(&window), "(no field editor)");
    EXPECT_EQ(SelfTest::focusedFieldText(nullptr), "(no field editor)");
}

// The program itself, started as a developer starts it: "--selftest" with no folder after it (and a
// step filter that keeps only the first step) runs the self-test, draws its snapshot without writing
// it, quits by itself, and leaves the person's settings as they were.
TEST(SelfTestProgram, TheSwitchAloneRunsTheSelfTestOnThrowAwaySettings) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const std::filesystem::path root = home.path().toStdString();
    for (const char* folder : {"config", "data", "cache", "runtime", "work"})
        std::filesystem::create_directories(root / folder);
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto set = [&](const char* name, const std::filesystem::path& value) {
        environment.insert(QString::fromLatin1(name), QString::fromStdString(value.string()));
    };
    set("HOME", root);
    set("XDG_CONFIG_HOME", root / "config");
    set("XDG_DATA_HOME", root / "data");
    set("XDG_CACHE_HOME", root / "cache");
    set("XDG_RUNTIME_DIR", root / "runtime");
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run.setProcessEnvironment(environment);
    run.setWorkingDirectory(QString::fromStdString((root / "work").string()));
    run.start(QStringLiteral(PELTO_EXECUTABLE),
              {QStringLiteral("--selftest-only"), QStringLiteral(","), QStringLiteral("--selftest")});
    const bool ended = run.waitForFinished(60000);
    if (!ended) {
        run.kill();
        run.waitForFinished();
    }
    const std::string out = run.readAllStandardOutput().toStdString();
    ASSERT_TRUE(ended) << "the program did not end by itself:\n" << out;
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_NE(out.find("selftest: drew 01-loaded.png"), std::string::npos) << out;
    EXPECT_EQ(out.find("selftest: wrote"), std::string::npos) << out;
    for (const char* folder : {"config", "work"})
        EXPECT_TRUE(std::filesystem::is_empty(root / folder))
            << folder << " holds " << std::filesystem::directory_iterator(root / folder)->path();
}

} // namespace
} // namespace pelto
