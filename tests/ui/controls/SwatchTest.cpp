// Checkboxes, switches, checkerboards, swatches and chips: what a click reports, and what the pixels
// show (probes in both appearances where the look depends on it).

#include "ui/controls/PaintSwatch.h"
#include "ui/controls/Toggles.h"

#include "ui/foundation/DSColor.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace swatchtest {

using namespace pelto;

struct Window {
    QWidget window;
    Window() {
        window.setGeometry(0, 0, 300, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

/// `draw` into a transparent image of `size` at one pixel a point.
template <typename Draw> QImage picture(QSize size, Draw draw) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    return image;
}

bool near(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

TEST(SmallCheckbox, EveryStateReportsItsNextValueFromAnywhereOnTheRow) {
    const std::pair<std::optional<bool>, bool> cases[] = {{true, false}, {false, true}, {std::nullopt, true}};
    for (const auto& [state, next] : cases) {
        Window w;
        std::vector<bool> reports;
        auto* box = new SmallCheckbox(
            QStringLiteral("Clip content"), state, [&](bool v) { reports.push_back(v); }, &w.window);
        box->setGeometry(0, 0, 240, SmallCheckbox::height);
        box->show();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, 16));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(230, 4)); // the empty space after the title
        EXPECT_EQ(reports, (std::vector<bool>{next, next})) << "the owner decides what is shown";
        EXPECT_EQ(box->isOn(), state);
    }
}

TEST(SmallCheckbox, MixedAndOnFillTheBoxWithTheAccent) {
    for (const bool dark : {false, true}) {
        const Appearance a = dark ? Appearance::dark : Appearance::light;
        for (const std::optional<bool> state :
             {std::optional<bool>(true), std::optional<bool>(), std::optional<bool>(false)}) {
            SmallCheckbox box(QStringLiteral("A"), state, {});
            QPalette p = box.palette();
            p.setColor(QPalette::Window, dark ? QColor(0x22, 0x22, 0x22) : QColor(Qt::white));
            box.setPalette(p);
            box.resize(100, SmallCheckbox::height);
            const QImage shot = box.grab().toImage();
            const QColor inside = shot.pixelColor(1, 16); // inside the box, clear of the mark
            const QColor edge = shot.pixelColor(0, 16);
            const QColor inner = shot.pixelColor(2, 16);
            if (state == false) {
                EXPECT_TRUE(near(inner, DS::Color::field.resolve(a))) << dark;
                EXPECT_TRUE(near(edge, DS::Color::textTertiary.resolve(a))) << dark;
            } else {
                EXPECT_TRUE(near(inside, DS::Color::accent.resolve(a))) << dark;
            }
        }
    }
}

TEST(MiniSwitch, ReportsTheNegationAndMovesTheKnobOnlyWhenTold) {
    Window w;
    std::vector<bool> reports;
    auto* toggle = new MiniSwitch(
        false, [&](bool v) { reports.push_back(v); }, &w.window);
    toggle->show();
    EXPECT_EQ(toggle->size(), QSize(32, 16));
    EXPECT_EQ(toggle->knobRect(), QRectF(2, 2, 12, 12));
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(30, 8));
    EXPECT_EQ(reports, std::vector<bool>{true});
    EXPECT_FALSE(toggle->isOn());
    toggle->setOn(true);
    EXPECT_EQ(toggle->knobRect(), QRectF(18, 2, 12, 12));
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(2, 8));
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

TEST(Checkerboard, SquaresAlternateByRow) {
    const QImage image = picture({10, 8}, [](QPainter& p) {
        Swatch::paintCheckerboard(p, QRectF(0, 0, 10, 8), 4, Appearance::light);
    });
    const QColor paper = DS::Color::previewPaper.light();
    const QColor checker = DS::Color::previewChecker.light();
    // First row: squares at x 0 and 8 (the second clipped to 2 wide); second row: at x 4.
    const std::tuple<int, int, QColor> probes[] = {{1, 1, checker}, {5, 1, paper},   {9, 1, checker},
                                                   {1, 5, paper},   {5, 5, checker}, {9, 5, paper}};
    for (const auto& [x, y, colour] : probes) {
        EXPECT_EQ(image.pixelColor(x, y), colour) << x << "," << y;
    }
}

TEST(PaintSwatch, TranslucentSolidsSplitBelowTheThreshold) {
    struct Case {
        double alpha;
        double opacity;
        bool split;
    };
    const Case cases[] = {{1, 0.5, true}, {0.996, 1, false}, {0.99, 1, true}, {1, 1, false}};
    for (const Case& c : cases) {
        const Paint paint = Paint::solid({1, 0, 0, c.alpha}, c.opacity);
        EXPECT_EQ(Swatch::isSplit(paint), c.split) << c.alpha << " " << c.opacity;
        const QImage image = picture({40, 20}, [&](QPainter& p) {
            Swatch::paintSwatch(p, QRectF(0, 0, 40, 20), paint, nullptr, Appearance::light);
        });
        EXPECT_EQ(image.pixelColor(10, 10), QColor(255, 0, 0)) << "the left half is opaque";
        const QColor right = image.pixelColor(30, 10);
        EXPECT_EQ(right == QColor(255, 0, 0), !c.split) << "the checkerboard shows through the right half";
    }
}

TEST(PaintSwatch, GradientStopsSortStablyAndRadialsReachTwelvePoints) {
    Paint paint;
    paint.kind = PaintKind::linearGradient;
    paint.opacity = 0.5;
    paint.stops = {{1, {0, 0, 0, 1}}, {0.5, {1, 0, 0, 1}}, {0, {1, 1, 1, 1}}, {0.5, {0, 0, 1, 0.5}}};
    const QGradientStops stops = Swatch::stops(paint);
    ASSERT_EQ(stops.size(), 4);
    EXPECT_EQ(stops[0].second, QColor::fromRgbF(1, 1, 1, 0.5));
    EXPECT_EQ(stops[1].second, QColor::fromRgbF(1, 0, 0, 0.5)) << "equal positions keep their stored order";
    EXPECT_EQ(stops[2].second, QColor::fromRgbF(0, 0, 1, 0.25));
    EXPECT_EQ(stops[3].first, 1.0);

    // Drawn: above the middle the red stop is reached, below it the blue one starts.
    paint.opacity = 1;
    const QImage linear = picture({8, 100}, [&](QPainter& p) {
        Swatch::paintSwatch(p, QRectF(0, 0, 8, 100), paint, nullptr, Appearance::light);
    });
    EXPECT_GT(linear.pixelColor(4, 48).red(), 200);
    EXPECT_GT(linear.pixelColor(4, 52).blue(), linear.pixelColor(4, 52).red());

    Paint radial;
    radial.kind = PaintKind::radialGradient;
    radial.stops = {{0, {1, 1, 1, 1}}, {1, {0, 0, 1, 1}}};
    const QImage chip = picture({40, 40}, [&](QPainter& p) {
        Swatch::paintSwatch(p, QRectF(0, 0, 40, 40), radial, nullptr, Appearance::light);
    });
    EXPECT_EQ(chip.pixelColor(20 + 13, 20), QColor(0, 0, 255)) << "the last stop beyond 12 points";
    EXPECT_EQ(chip.pixelColor(2, 2), QColor(0, 0, 255));
    EXPECT_GT(chip.pixelColor(20 + 4, 20).red(), 100) << "still on the way within 12 points";
}

TEST(PaintSwatch, ImagesFillAndMissingImagesShowThePlaceholder) {
    Paint paint;
    paint.kind = PaintKind::image;
    for (const bool dark : {false, true}) {
        const Appearance a = dark ? Appearance::dark : Appearance::light;
        const QImage placeholder = picture(
            {40, 40}, [&](QPainter& p) { Swatch::paintSwatch(p, QRectF(0, 0, 40, 40), paint, nullptr, a); });
        const QColor corner = placeholder.pixelColor(1, 1);
        EXPECT_NE(corner, DS::Color::previewPaper.resolve(a))
            << "a grey veil over the checkerboard: " << dark;
        EXPECT_LT(corner.lightness(), DS::Color::previewPaper.resolve(a).lightness());
    }
    QImage wide(20, 10, QImage::Format_RGB32);
    wide.fill(QColor(0, 128, 0));
    const QImage filled = picture({40, 40}, [&](QPainter& p) {
        Swatch::paintSwatch(p, QRectF(0, 0, 40, 40), paint, &wide, Appearance::light);
    });
    EXPECT_EQ(filled.pixelColor(1, 1), QColor(0, 128, 0)) << "scaled to fill, not to fit";
}

TEST(ColorChip, RoundChipsAreCirclesAndSquareOnesKeepRadiusFour) {
    ColorChip round(Paint::solid({1, 0, 0, 1}, 1), 14, true);
    EXPECT_DOUBLE_EQ(round.cornerRadius(), 7);
    ColorChip square(Paint::solid({1, 0, 0, 1}, 1), 40, false);
    EXPECT_DOUBLE_EQ(square.cornerRadius(), 4);
    const QImage image = picture({14, 14}, [](QPainter& p) {
        ColorChip::paint(p, QRectF(0, 0, 14, 14), Paint::solid({1, 0, 0, 1}, 1), nullptr, true,
                         Appearance::light);
    });
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "outside the circle";
    EXPECT_EQ(image.pixelColor(7, 7), QColor(255, 0, 0));
}

TEST(ColorChip, AColourNearThePanelKeepsAVisibleOutlineAtEveryRatio) {
    // The dark field colour on the dark panel: only the outline tells the chip from the panel.
    const QColor panel = DS::Color::panel.dark();
    const QColor near = DS::Color::field.dark();
    const Paint paint = Paint::solid({near.redF(), near.greenF(), near.blueF(), 1}, 1);
    for (const double scale : {1.0, 2.0}) {
        QImage image(QSize(20, 20) * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(panel);
        {
            QPainter p(&image);
            ColorChip::paint(p, QRectF(2, 2, 16, 16), paint, nullptr, false, Appearance::dark);
        }
        const QColor edge = image.pixelColor(static_cast<int>(2 * scale), static_cast<int>(10 * scale));
        const QColor inside = image.pixelColor(static_cast<int>(10 * scale), static_cast<int>(10 * scale));
        EXPECT_EQ(inside.rgb(), near.rgb()) << scale;
        EXPECT_GE(edge.lightness() - inside.lightness(), 16)
            << "@" << scale << ": edge " << edge.name().toStdString() << " on " << inside.name().toStdString();
    }
}

} // namespace swatchtest
