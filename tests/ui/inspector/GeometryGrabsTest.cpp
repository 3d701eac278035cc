// The drawn pads of the geometry sections, grabbed at device-pixel ratios 1 and 2: the constraints
// pad's bars and dashed box, the alignment pad's bars and dots, and the anchor grid's chosen square,
// each where its geometry puts it.

#include "ui/inspector/AlignmentGrid.h"
#include "ui/inspector/ConstraintsWidget.h"
#include "ui/inspector/ScaleSection.h"

#include "ui/foundation/DSColor.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace geometrygrabs {

using namespace pelto;

QImage grabAt(QWidget& w, double ratio) {
    QImage image(QSize(int(w.width() * ratio), int(w.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    w.render(&image);
    return image;
}

/// Whether the pixel at point `p` (in points) is close to `c`.
bool near(const QImage& image, QPointF p, const QColor& c, int tolerance = 40) {
    const double r = image.devicePixelRatio();
    const QColor got = image.pixelColor(int(p.x() * r), int(p.y() * r));
    return std::abs(got.red() - c.red()) + std::abs(got.green() - c.green()) + std::abs(got.blue() - c.blue()) <
           tolerance;
}

TEST(GeometryGrabs, ConstraintsPad) {
    ConstraintsWidget pad({}, {});
    const Appearance look = appearanceOf(pad.palette());
    const QColor accent = DS::Color::accent.resolve(look);
    const QColor field = DS::Color::field.resolve(look);
    for (double ratio : {1.0, 2.0}) {
        pad.setValues(Constraint::min, Constraint::stretch);
        QImage image = grabAt(pad, ratio);
        EXPECT_TRUE(near(image, {8, 28}, accent)) << "left bar lit at " << ratio;
        EXPECT_FALSE(near(image, {48, 28}, accent)) << "right bar unlit at " << ratio;
        EXPECT_TRUE(near(image, {28, 8}, accent)) << "top bar lit";
        EXPECT_TRUE(near(image, {28, 48}, accent)) << "bottom bar lit (stretch)";
        EXPECT_FALSE(near(image, {28, 28}, accent)) << "no centre bars";
        EXPECT_TRUE(near(image, {22, 34}, field)) << "the inner box is not filled";

        pad.setValues(Constraint::scale, Constraint::center);
        image = grabAt(pad, ratio);
        EXPECT_TRUE(near(image, {28, 28}, accent)) << "vertical centre bar";
        EXPECT_FALSE(near(image, {8, 28}, accent)) << "scale lights no side bar";
        // The dashed box runs along x = 12 between y 12 and 44, dashes 2 on and 2 off: a column of
        // points along it is tinted by the accent about half of the time.
        int lit = 0;
        int points = 0;
        for (double y = 16.5; y < 40; y += 1, ++points) {
            bool tinted = false;
            for (int x = int(11.5 * ratio); x < int(12.5 * ratio); ++x) {
                const QColor c = image.pixelColor(x, int(y * ratio));
                tinted = tinted || c.blue() - c.red() > 30;
            }
            lit += tinted ? 1 : 0;
        }
        EXPECT_GT(lit, points / 4) << "dashes at " << ratio;
        EXPECT_LT(lit, points * 3 / 4 + 1) << "gaps at " << ratio;
    }
}

TEST(GeometryGrabs, AlignmentPad) {
    AlignmentGrid grid({});
    grid.resize(120, AlignmentGrid::height);
    const Appearance look = appearanceOf(grid.palette());
    const QColor accent = DS::Color::accent.resolve(look);
    const QColor dot = DS::Color::textTertiary.resolve(look);
    for (double ratio : {1.0, 2.0}) {
        grid.setValues(true, LayoutAlign::center, LayoutAlign::max);
        const QImage image = grabAt(grid, ratio);
        const QPointF active = grid.cellRect(7).center();
        EXPECT_TRUE(near(image, active, accent)) << "the middle bar of cell 7 at " << ratio;
        for (int cell : {0, 4, 8}) {
            const QPointF c = grid.cellRect(cell).center();
            EXPECT_TRUE(near(image, c, dot, 120)) << "a dot in cell " << cell;
            EXPECT_FALSE(near(image, c + QPointF(0, 4), dot, 60)) << "only a small dot in cell " << cell;
        }
    }
}

TEST(GeometryGrabs, AnchorGrid) {
    AnchorGrid grid({});
    grid.resize(104, 96);
    const QColor accent = DS::Color::accent.resolve(appearanceOf(grid.palette()));
    for (double ratio : {1.0, 2.0}) {
        grid.setAnchor({1, 1});
        const QImage image = grabAt(grid, ratio);
        const QPointF chosen = grid.cellRect(2, 2).center();
        EXPECT_TRUE(near(image, chosen + QPointF(6, 6), accent)) << "a 16-point square at " << ratio;
        EXPECT_FALSE(near(image, grid.cellRect(1, 1).center() + QPointF(6, 6), accent));
    }
}

} // namespace geometrygrabs
