// The paint editor's widgets under real event routing: what a drag reports and when, what each control
// writes through a paint access on a real fill, and the pictures of the square and the gradient bar.

#include "ui/paint/ColorControls.h"
#include "ui/paint/GradientBar.h"
#include "ui/paint/ImageOptions.h"
#include "ui/paint/PaintEditor.h"
#include "ui/paint/PaintToggles.h"

#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "render/image/JPEGEndings.h"
#include "render/image/PictureWriters.h"
#include "render/image/ResidentPeak.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/Sliders.h"
#include "ui/controls/TextInput.h"

#include <QApplication>
#include <QBuffer>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace painttest {

using namespace pelto;
using Phase = NumberEdit::Phase;

struct Window {
    QWidget window;
    explicit Window(QSize size = {320, 900}) {
        window.setGeometry(0, 0, size.width(), size.height());
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

struct Report {
    RGBA color;
    Phase phase;
};

void drag(QWidget* widget, QPoint from, QPoint to, int steps) {
    QTest::mouseMove(widget, from);
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    for (int i = 1; i <= steps; ++i) {
        QTest::mouseMove(widget, from + (to - from) * i / steps);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

/// A clock whose time and queued work move separately, so that a queued report can meet a state
/// that only a long turn of the event loop would give.
class ManualClock final : public EditorClock {
public:
    [[nodiscard]] double now() const override { return now_; }
    void schedule(double, QObject* guard, std::function<void()> task) override {
        tasks_.emplace_back(QPointer<QObject>(guard), std::move(task));
    }
    void advance(double seconds) { now_ += seconds; }
    void runDue() {
        auto tasks = std::exchange(tasks_, {});
        for (auto& [guard, task] : tasks) {
            if (guard) {
                task();
            }
        }
    }

private:
    double now_ = 1000;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> tasks_;
};

struct Controls {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    MenuPanel::Session menus{clock};
    Window w;
    std::vector<Report> reports;
    ColorControls* controls;
    explicit Controls(RGBA color = {1, 0, 0, 1}) {
        controls = new ColorControls(menus, *clock, nullptr,
                                     {.color = color,
                                      .showsAlpha = true,
                                      .onChange =
                                          [this](RGBA c, Phase p) {
                                              reports.push_back({c, p});
                                          }},
                                     &w.window);
        controls->setGeometry(0, 0, 208, controls->sizeHint().height());
        controls->show();
    }
    [[nodiscard]] int count(Phase phase) const {
        return int(
            std::count_if(reports.begin(), reports.end(), [&](const Report& r) { return r.phase == phase; }));
    }
};

TEST(ColorControls, ASquareDragGivesAtMostOneLiveReportATurnThenOneCommit) {
    Controls c;
    ColorSquare& square = c.controls->square();
    QTest::mousePress(&square, Qt::LeftButton, {}, QPoint(20, 20));
    for (int x = 21; x < 60; ++x) {
        QTest::mouseMove(&square, QPoint(x, 40));
    }
    EXPECT_EQ(c.count(Phase::live), 0) << "nothing reaches the host inside the turn";
    EXPECT_TRUE(c.controls->isFlushPending());
    c.clock->runDue();
    ASSERT_EQ(c.count(Phase::live), 1);
    EXPECT_EQ(c.reports.back().color, c.controls->effective()) << "the live report carries the newest colour";
    QTest::mouseMove(&square, QPoint(80, 60));
    QTest::mouseRelease(&square, Qt::LeftButton, {}, QPoint(80, 60));
    EXPECT_EQ(c.count(Phase::commit), 1) << "the commit arrives at once";
    c.clock->runDue();
    EXPECT_EQ(c.count(Phase::live), 1) << "a report queued before the commit sends nothing after it";
    const double s = 80.0 / square.width();
    const double b = 1 - 60.0 / ColorSquare::height;
    const RGBA expected = ColorMath::fromHSB(0, s, b, 1);
    EXPECT_NEAR(c.reports.back().color.r, expected.r, 1e-9);
    EXPECT_NEAR(c.reports.back().color.g, expected.g, 1e-9);
}

TEST(ColorControls, AQueuedReportThatFindsNoDragColourStillClearsItsFlag) {
    Controls c;
    c.controls->set(std::nullopt, 0.5, 0.5, std::nullopt, Phase::live);
    EXPECT_TRUE(c.controls->isFlushPending());
    c.clock->advance(0.3);              // past the echo window
    c.controls->setColor({0, 0, 1, 1}); // an undo: the drag colour goes
    EXPECT_FALSE(c.controls->hasDragColor());
    c.clock->runDue();
    EXPECT_FALSE(c.controls->isFlushPending());
    c.controls->set(std::nullopt, 0.4, 0.4, std::nullopt, Phase::live);
    c.clock->runDue();
    EXPECT_EQ(c.count(Phase::live), 1) << "the next live step is reported again";
}

TEST(ColorControls, EchoesOfLiveStepsDoNotMoveTheKnob) {
    Controls c;
    c.controls->set(std::nullopt, 0.5, 0.5, std::nullopt, Phase::live);
    const RGBA dragging = c.controls->effective();
    c.clock->advance(0.1);
    c.controls->setColor({0.2, 0.2, 0.2, 1}); // an older echo, within 0.2 s
    EXPECT_EQ(c.controls->effective(), dragging);
    c.clock->advance(0.3);
    c.controls->setColor({0.3, 0.3, 0.3, 1});
    EXPECT_EQ(c.controls->effective(), (RGBA{0.3, 0.3, 0.3, 1}));
}

TEST(ColorControls, FieldsShowAndHandTheirValues) {
    Controls c({1, 0, 0, 0.3746});
    EXPECT_EQ(c.controls->opacityField()->options().value, std::optional<double>(37.5));
    c.controls->hueTrack().onChange(1, Phase::commit);
    c.controls->setColor(c.reports.back().color); // the host's echo
    EXPECT_NEAR(c.controls->hsb().h, 1, 1e-4) << "the thumb stays at the right end";
    c.controls->setModel(ColorModel::hsb);
    EXPECT_EQ(c.controls->field(0)->shownText(), QStringLiteral("360"));
    c.controls->setModel(ColorModel::hex);
    c.reports.clear();
    c.controls->hexInput()->field().onCommit(QStringLiteral("#00f"));
    ASSERT_EQ(c.reports.size(), 1u);
    EXPECT_EQ(c.reports[0].color, (RGBA{0, 0, 1, 0.3746}));
    c.controls->hexInput()->field().onCommit(QStringLiteral("xyz"));
    EXPECT_EQ(c.reports.size(), 1u);
    EXPECT_EQ(ColorControls::lastModel(), ColorModel::hex);
}

TEST(ColorSquare, PictureFollowsTheLayersAtRatioOneAndTwo) {
    for (double ratio : {1.0, 2.0}) {
        const QImage image = ColorSquare::compose(0, QSize(100, 100), ratio);
        const auto at = [&](double x, double y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
        const QColor topLeft = at(0, 0);
        const QColor topRight = at(99.5, 0);
        const QColor bottom = at(50, 99.5);
        EXPECT_GE(topLeft.red(), 250) << ratio;
        EXPECT_GE(topLeft.green(), 250) << "white at the top left, " << ratio;
        EXPECT_GE(topRight.red(), 250) << ratio;
        EXPECT_LE(topRight.green(), 8) << "the pure hue at the top right, " << ratio;
        EXPECT_LE(bottom.red(), 8) << "black along the bottom, " << ratio;
        EXPECT_EQ(image.width(), int(100 * ratio));
    }
}

TEST(GradientBar, PressSelectsDragMovesClickAdds) {
    Window w;
    auto* bar = new GradientBar(&w.window);
    bar->setGeometry(0, 0, 216, GradientBar::height);
    bar->show();
    bar->setStops({GradientStop(0, RGBA::black()), GradientStop(1, RGBA::white())}, 0);
    std::vector<int> selected;
    std::vector<std::pair<double, Phase>> moves;
    std::vector<double> adds;
    bar->onSelect = [&](int i) { selected.push_back(i); };
    bar->onMove = [&](int, double t, Phase p) { moves.emplace_back(t, p); };
    bar->onAdd = [&](double t) { adds.push_back(t); };

    const QPoint handle1 = bar->handleRect(1).center().toPoint();
    QTest::mousePress(bar, Qt::LeftButton, {}, handle1);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, handle1);
    EXPECT_EQ(selected, std::vector<int>{1});
    EXPECT_TRUE(moves.empty()) << "a click on a handle only selects it";

    drag(bar, handle1, handle1 - QPoint(100, 0), 10);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().second, Phase::commit);
    EXPECT_EQ(std::count_if(moves.begin(), moves.end(), [](auto& m) { return m.second == Phase::commit; }),
              1);

    drag(bar, handle1, handle1 + QPoint(300, 0), 5);
    EXPECT_EQ(moves.back().first, 1) << "past the end reports 1";

    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(GradientBar::inset, 24));
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 1, 24));
    EXPECT_EQ(adds, (std::vector<double>{0, 1}));
}

TEST(GradientBar, PictureShowsTheStopsOverTheChecker) {
    for (double ratio : {1.0, 2.0}) {
        GradientBar bar;
        bar.resize(216, GradientBar::height);
        bar.setStops({GradientStop(0, RGBA{1, 0, 0, 1}), GradientStop(1, RGBA{0, 0, 1, 1})}, 0);
        QPixmap pixmap(bar.size() * ratio);
        pixmap.setDevicePixelRatio(ratio);
        bar.render(&pixmap);
        const QImage image = pixmap.toImage();
        const QColor left = image.pixelColor(int(20 * ratio), int(24 * ratio));
        const QColor right = image.pixelColor(int(196 * ratio), int(24 * ratio));
        EXPECT_GT(left.red(), 200) << ratio;
        EXPECT_LT(left.blue(), 60) << ratio;
        EXPECT_GT(right.blue(), 200) << ratio;
        EXPECT_LT(right.red(), 60) << ratio;
    }
}

/// An editor with one selected rectangle and the fill access an inspector section would give.
struct FillFixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Editor editor{Document(), clock};
    MenuPanel::Session menus{clock};
    NodeID rect;
    Window w;

    FillFixture() {
        editor.perform("Add", [&](Document& d) {
            rect =
                d.create(NodeKind::rectangle, std::nullopt, editor.currentPage(), std::nullopt, [](Node& n) {
                    n.fills.write() = {Paint::solid({1, 0, 0, 1}, 1)};
                });
        });
        editor.select(rect);
    }
    PaintAccess access() {
        return {.get = [this]() -> std::optional<Paint> {
                    const Node* n = editor.document().find(rect);
                    if (!n || n->fills->empty()) {
                        return std::nullopt;
                    }
                    return n->fills->front();
                },
                .set =
                    [this](Phase phase, const PaintAccess::Mutation& m) {
                        editor.updateLive(std::nullopt, [&](Node& n) {
                            if (!n.fills->empty()) {
                                m(n.fills.write()[0]);
                            }
                        });
                        if (phase == Phase::commit) {
                            editor.commit("Fill", false);
                        }
                    }};
    }
    [[nodiscard]] Paint fill() const { return editor.document().find(rect)->fills->front(); }
    [[nodiscard]] std::size_t steps() const { return editor.undoStack().size(); }
    PaintEditor* open(ImageChooser chooser = {}) {
        auto* e = new PaintEditor(editor, menus, nullptr, nullptr,
                                  {.access = access(), .chooser = std::move(chooser)}, &w.window);
        e->show();
        e->resize(e->sizeHint());
        return e;
    }
};

TEST(PaintEditor, EachControlLeavesOneUndoStepNamedByTheOwner) {
    FillFixture f;
    PaintEditor* pe = f.open();
    const std::size_t before = f.steps();

    // A drag on the colour square: live steps, then one "Fill" step.
    drag(&pe->solidControls()->square(), QPoint(30, 30), QPoint(120, 90), 12);
    f.clock->runDue();
    EXPECT_EQ(f.steps(), before + 1);
    EXPECT_EQ(f.editor.undoName(), std::optional<std::string>("Fill"));
    EXPECT_NE(f.fill().color, (RGBA{1, 0, 0, 1}));

    // The Gradient toggle: one step, and the editor shows the gradient page.
    QTest::mouseClick(pe->kindToggle(1), Qt::LeftButton);
    EXPECT_EQ(f.steps(), before + 2);
    EXPECT_EQ(f.fill().kind, PaintKind::linearGradient);
    ASSERT_TRUE(pe->gradientBar()->isVisible());

    // Add a stop, then drag it on the bar: two more steps.
    pe->addStop();
    EXPECT_EQ(f.fill().stops.size(), 3u);
    EXPECT_EQ(pe->selectedStop(), 2);
    GradientBar* bar = pe->gradientBar();
    const QPoint handle = bar->handleRect(2).center().toPoint();
    drag(bar, handle, handle + QPoint(30, 0), 6);
    EXPECT_EQ(f.steps(), before + 4);

    // Undo takes the whole drag back in one step.
    const double moved = f.fill().stops[2].position;
    f.editor.undo();
    EXPECT_NE(f.fill().stops[2].position, moved);
    EXPECT_EQ(f.fill().stops[2].position, 0.5);
}

TEST(PaintEditor, AStaleSelectedStopIsKeptInsideTheList) {
    FillFixture f;
    PaintEditor* pe = f.open();
    QTest::mouseClick(pe->kindToggle(1), Qt::LeftButton); // two stops
    pe->addStop();                                        // three, the third selected
    EXPECT_EQ(pe->selectedStop(), 2);
    f.editor.undo(); // back to two stops
    EXPECT_EQ(f.fill().stops.size(), 2u);
    EXPECT_EQ(pe->selectedStop(), 1);
    const RGBA green{0, 1, 0, 1};
    pe->applyDocumentColor(green);
    EXPECT_EQ(f.fill().stops[1].color, green) << "the swatch lands on the stop the list shows selected";
}

TEST(PaintEditor, AMissingPaintSaysSo) {
    FillFixture f;
    PaintEditor* pe = f.open();
    f.editor.perform("Clear",
                     [&](Document& d) { d.mutate(f.rect, [](Node& n) { n.fills.write().clear(); }); });
    EXPECT_TRUE(pe->isMissing());
}

// The same files as the roads that place pictures take or refuse (the JPEG table and the tiled TIFF
// files), each with the reason the chooser gives for a picture whose rows would be made up, or that it
// cannot read: a TIFF whose few bytes claim far more pixels than they can decode to is refused at about
// the cost of its bytes.
TEST(ImageOptions, WholeImagesAreTakenAndAJPEGCutShortIsRefusedWithItsReason) {
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixelColor(x, y, QColor(x * 4, y * 5, (x * y) % 256));
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPG", 90));
    struct Case {
        const char* label;
        QByteArray bytes;
        bool taken;
        const char* refusal = ImageOptions::incomplete;
        /// When set, the most resident memory the choice may take, in MiB.
        long costBoundMiB = 0;
    };
    // Two one-pixel frames, red then blue: an animation is taken, and shows its first picture.
    const unsigned char animated[] = {
        'G', 'I',  'F',  '8',  '9',  'a',  1,   0,    1,    0,   0x80, 0,    0,    0xFF, 0,    0,   0,
        0,   0xFF, 0x21, 0xFF, 0x0B, 'N',  'E', 'T',  'S',  'C', 'A',  'P',  'E',  '2',  '.',  '0', 3,
        1,   0,    0,    0,    0x21, 0xF9, 4,   0,    10,   0,   0,    0,    0x2C, 0,    0,    0,   0,
        1,   0,    1,    0,    0,    2,    2,   0x44, 0x01, 0,   0x21, 0xF9, 4,    0,    10,   0,   0,
        0,   0x2C, 0,    0,    0,    0,    1,   0,    1,    0,   0,    2,    2,    0x4C, 0x01, 0,   0x3B};
    const QByteArray gif(reinterpret_cast<const char*>(animated), sizeof animated);
    std::vector<Case> cases = {{"whole", jpeg, true},
                               {"animated GIF", gif, true},
                               {"cut short", jpeg.left(jpeg.size() * 2 / 3), false}};
    for (const jpegendings::Ending& e : jpegendings::endings())
        cases.push_back({e.name,
                         QByteArray(reinterpret_cast<const char*>(e.data.data()), qsizetype(e.data.size())),
                         e.whole});
    const auto bytesOf = [](const picturewriters::Bytes& b) {
        return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
    };
    const picturewriters::Pattern halves = [](int x, int) {
        return x < 300 ? picturewriters::RGBA8{200, 30, 30, 255} : picturewriters::RGBA8{30, 30, 200, 255};
    };
    for (const std::uint16_t compression : {COMPRESSION_ADOBE_DEFLATE, COMPRESSION_LZW, COMPRESSION_NONE})
        cases.push_back({"a TIFF in 256 x 256 tiles",
                         bytesOf(picturewriters::tiff({.width = 600,
                                                       .height = 400,
                                                       .pattern = halves,
                                                       .compression = compression,
                                                       .tileWidth = 256,
                                                       .tileHeight = 256})),
                         true});
    for (const picturewriters::TIFFClaim claim :
         {picturewriters::TIFFClaim::oneTile, picturewriters::TIFFClaim::stripOfEachPlane})
        cases.push_back({"a few bytes of TIFF claiming 16,384 x 8,192 pixels",
                         bytesOf(picturewriters::tiffClaiming(16384, 8192, claim, COMPRESSION_LZW, 16 << 10)),
                         false, ImageOptions::notDecodable, 64});
    for (const Case& c : cases) {
        FillFixture f;
        f.editor.perform("Image", [&](Document& d) {
            d.mutate(f.rect, [](Node& n) { n.fills.write() = {Paint::image("", ImageScaleMode::fit)}; });
        });
        const std::filesystem::path file = std::filesystem::temp_directory_path() / "pelto-panels-chosen.jpg";
        std::ofstream(file, std::ios::binary).write(c.bytes.constData(), c.bytes.size());
        PaintEditor* pe = f.open([file](QWidget*) { return std::optional<std::filesystem::path>(file); });
        const auto images = f.editor.document().images().get().size();
        bool taken = false;
        const long grew = residentpeak::growthMiB([&] { taken = pe->imageOptions()->choose(); });
        EXPECT_EQ(taken, c.taken) << c.label;
        if (c.costBoundMiB > 0) {
            EXPECT_LT(grew, c.costBoundMiB) << c.label << ": MiB more resident memory at the peak";
        }
        if (c.taken) {
            EXPECT_TRUE(pe->imageOptions()->message().isEmpty()) << c.label;
            EXPECT_EQ(f.editor.document().images().get().size(), images + 1) << c.label;
        } else {
            EXPECT_EQ(pe->imageOptions()->message(), QString::fromUtf8(c.refusal)) << c.label;
            EXPECT_EQ(f.editor.document().images().get().size(), images) << c.label;
        }
        std::filesystem::remove(file);
    }
}

TEST(ImageOptions, ChoosingAFileThatDoesNotDecodeChangesNothing) {
    FillFixture f;
    f.editor.perform("Image", [&](Document& d) {
        d.mutate(f.rect, [](Node& n) { n.fills.write() = {Paint::image("", ImageScaleMode::fit)}; });
    });
    const std::filesystem::path junk = std::filesystem::temp_directory_path() / "pelto-not-an-image.png";
    std::ofstream(junk) << "this is not a PNG";
    PaintEditor* pe = f.open([junk](QWidget*) { return std::optional<std::filesystem::path>(junk); });
    ASSERT_TRUE(pe->imageOptions()->isVisible());
    const std::size_t before = f.steps();
    const auto images = f.editor.document().images().get().size();
    EXPECT_FALSE(pe->imageOptions()->choose());
    EXPECT_EQ(pe->imageOptions()->message(), QString::fromUtf8(ImageOptions::notDecodable));
    EXPECT_EQ(f.steps(), before);
    EXPECT_EQ(f.editor.document().images().get().size(), images);
    EXPECT_FALSE(f.editor.isEditing());
    std::filesystem::remove(junk);
}

TEST(ImageOptions, EditsOfScaleRotationAndFilters) {
    FillFixture f;
    f.editor.perform("Image", [&](Document& d) {
        d.mutate(f.rect, [](Node& n) {
            Paint p = Paint::image("", ImageScaleMode::tile);
            p.imageRotation = 3;
            n.fills.write() = {p};
        });
    });
    PaintEditor* pe = f.open();
    ImageOptions* options = pe->imageOptions();
    ASSERT_NE(options->tileField(), nullptr);
    EXPECT_TRUE(options->tileField()->isVisibleTo(options));
    options->tileField()->commit(QStringLiteral("250"));
    EXPECT_EQ(f.fill().scalingFactor, 2.5);
    options->filterRow(0).field().commit(QStringLiteral("150"));
    EXPECT_EQ(f.fill().filters.exposure, 1) << "filters stop at 1";
}

TEST(ImageThumbs, AFailedThumbnailIsRememberedNotDecodedAgain) {
    Document doc;
    const std::string hash = doc.addImage(std::vector<std::uint8_t>{'n', 'o', 'p', 'e'})->hash();
    ImageThumbs thumbs;
    EXPECT_FALSE(thumbs.thumb(hash, doc));
    EXPECT_FALSE(thumbs.thumb(hash, doc));
    EXPECT_EQ(thumbs.decodeCount(), 1u);
    EXPECT_FALSE(thumbs.thumb(std::nullopt, doc));
}

TEST(ToggleIcon, ClickRunsTheActionAndLeavesTheLookToTheOwner) {
    Window w;
    int clicks = 0;
    auto* t = new ToggleIcon(
        QStringLiteral("square.fill"), QStringLiteral("Solid"), false, true, [&] { ++clicks; }, &w.window);
    t->show();
    EXPECT_EQ(t->size(), QSize(24, 32));
    QTest::mouseClick(t, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(t->isSelected());
}

} // namespace painttest

namespace painttest {

TEST(PaintEditor, TheTokensTabBindsThePaintToAVariable) {
    FillFixture f;
    std::string blue;
    f.editor.perform("Tokens", [&](Document& d) {
        const std::string c = addCollection(d, "Theme");
        addVariable(d, "Text/Primary", c, VariableType::color, VariableValue::makeColor({0, 0, 0, 1}));
        blue = *addVariable(d, "Base", c, VariableType::color, VariableValue::makeColor({0, 0, 1, 1}));
        addVariable(d, "Text/Muted", c, VariableType::color, VariableValue::makeColor({0.5, 0.5, 0.5, 1}));
        addVariable(d, "Gap", c, VariableType::number, VariableValue::makeNumber(4));
    });
    const auto tokens = PaintEdits::colorVariables(f.editor.document(), std::nullopt);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].title, "Primary");
    EXPECT_EQ(tokens[0].group, "Text");
    EXPECT_EQ(tokens[1].title, "Base");
    EXPECT_EQ(tokens[1].group, "");

    auto* pe = new PaintEditor(
        f.editor, f.menus, nullptr, nullptr,
        {.access = f.access(), .allowsVariable = true, .initialTab = PaintEditor::Tab::libraries},
        &f.w.window);
    pe->show();
    EXPECT_TRUE(pe->tokensPage()->isVisible());
    const std::size_t steps = f.steps();
    pe->applyVariable(blue);
    EXPECT_EQ(f.steps(), steps + 1);
    EXPECT_EQ(f.fill().colorVariable, std::optional<std::string>(blue));
    EXPECT_EQ(f.fill().color, (RGBA{0, 0, 1, 1}));
    EXPECT_EQ(pe->tab(), PaintEditor::Tab::libraries) << "the tab stays on the tokens page";
    pe->setTab(PaintEditor::Tab::custom);
    EXPECT_FALSE(pe->tokensPage()->isVisible());
}

} // namespace painttest

namespace painttest {

TEST(ImageOptions, RotateTurnsAQuarterAndWraps) {
    FillFixture f;
    f.editor.perform("Image", [&](Document& d) {
        d.mutate(f.rect, [](Node& n) {
            Paint p = Paint::image("", ImageScaleMode::fit);
            p.imageRotation = 3;
            n.fills.write() = {p};
        });
    });
    PaintEditor* pe = f.open();
    EXPECT_FALSE(pe->imageOptions()->tileField()->isVisibleTo(pe->imageOptions()))
        << "no tile scale outside tile";
    const std::size_t steps = f.steps();
    QTest::mouseClick(pe->imageOptions()->rotateButton(), Qt::LeftButton);
    EXPECT_EQ(f.fill().imageRotation, 0);
    EXPECT_EQ(f.steps(), steps + 1);
}

} // namespace painttest

namespace painttest {

TEST(PaintEditor, RemovingAStopRebuildsTheRowsBeforeAnythingAddressesThem) {
    FillFixture f;
    PaintEditor* pe = f.open();
    QTest::mouseClick(pe->kindToggle(1), Qt::LeftButton);
    pe->addStop();
    ASSERT_EQ(f.fill().stops.size(), 3u);
    ASSERT_NE(pe->stopRow(2), nullptr);
    pe->removeStop(2);
    EXPECT_EQ(f.fill().stops.size(), 2u);
    EXPECT_EQ(pe->selectedStop(), 0);
    EXPECT_EQ(pe->stopRow(2), nullptr);
    pe->removeStop(0);
    EXPECT_EQ(f.fill().stops.size(), 2u) << "never below two stops";
}

} // namespace painttest

namespace painttest {

TEST(PaintEditor, OpensWithoutAFocusedTextField) {
    FillFixture f;
    PaintEditor* pe = f.open();
    pe->solidControls()->hexInput()->field().setFocus();
    f.clock->runDue();
    QWidget* focus = QApplication::focusWidget();
    EXPECT_FALSE(focus && pe->isAncestorOf(focus));
}

} // namespace painttest
