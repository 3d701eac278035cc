// The canvas cursors: direction indexes of the resize and rotate pictures, the choice between the
// interaction's request, the prototype arrow and the comment bubble, when the canvas may set its
// cursor, and the pictures themselves (cached, centred hot spot, drawn).

#include "app/canvas/Cursors.h"

#include <QBitmap>
#include <QCursor>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace pelto::cursorstest {

constexpr double pi = std::numbers::pi;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(Cursors, DirectionIndexes) {
    struct Case {
        double angle;
        std::optional<int> resize;
        std::optional<int> rotate;
    };
    const Case cases[] = {
        {0, 0, 0},
        {pi, 0, 4},
        {-pi, 0, 4},
        {pi / 8, 1, 1}, // half a rotate step rounds away from zero
        {-pi / 8, 7, 7},
        {pi / 2, 4, 2},
        {-pi / 2, 4, 6},
        {2 * pi, 0, 0},
        {3 * pi / 8 - 1e-9, 3, 1},
        {inf, std::nullopt, std::nullopt},
        {-inf, std::nullopt, std::nullopt},
        {nan, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(Cursors::resizeIndex(c.angle), c.resize);
        EXPECT_EQ(Cursors::rotateIndex(c.angle), c.rotate);
    }
    // Far beyond the range of any integer the angle still names a direction.
    for (const double huge : {1e300, -1e300, 1e19}) {
        const auto i = Cursors::resizeIndex(huge);
        ASSERT_TRUE(i.has_value());
        EXPECT_GE(*i, 0);
        EXPECT_LT(*i, 8);
    }
}

TEST(Cursors, Choice) {
    using K = CanvasCursor::Kind;
    struct Case {
        Cursor request;
        bool prototype;
        bool commentTool;
        bool space;
        CanvasCursor expected;
    };
    const Case cases[] = {
        {{CursorKind::resize, pi / 8}, false, false, false, {K::resize, 1}},
        {{CursorKind::rotate, -pi / 4}, false, false, false, {K::rotate, 7}},
        {{CursorKind::resize, nan}, false, false, false, {K::arrow, 0}},
        {{CursorKind::rotate, inf}, false, false, false, {K::arrow, 0}},
        {{CursorKind::pen, 0}, false, false, false, {K::crosshair, 0}},
        {{CursorKind::iBeam, 0}, false, false, false, {K::iBeam, 0}},
        {{CursorKind::closedHand, 0}, false, false, false, {K::closedHand, 0}},
        // A hovered connection handle or a connection drag shows the arrow...
        {{CursorKind::crosshair, 0}, true, false, false, {K::arrow, 0}},
        // ...but the comment tool wins over it, unless space is held for panning.
        {{CursorKind::openHand, 0}, true, true, false, {K::comment, 0}},
        {{CursorKind::openHand, 0}, false, true, true, {K::openHand, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cursors::choose(c.request, c.prototype, c.commentTool, c.space), c.expected)
            << static_cast<int>(c.request.kind);
    }
}

TEST(Cursors, WhenTheCanvasSetsItsCursor) {
    using K = CanvasCursor::Kind;
    const CanvasCursor resize{K::resize, 2};
    const CanvasCursor arrow{K::arrow, 0};
    struct Case {
        bool active;
        bool inside;
        bool dragging;
        UnderPointer under;
        std::optional<CanvasCursor> expected;
    };
    const Case cases[] = {
        {true, true, false, UnderPointer::canvas, resize},
        {true, true, false, UnderPointer::panelEdge, std::nullopt}, // the edge keeps its own
        {true, true, false, UnderPointer::other, arrow},            // toolbar, ruler, panel
        {true, true, false, UnderPointer::nothing, arrow},
        {true, true, true, UnderPointer::other, resize}, // a drag keeps its cursor over floating views
        {true, true, true, UnderPointer::panelEdge, resize},
        {true, false, true, UnderPointer::canvas, std::nullopt}, // outside the canvas
        {false, true, true, UnderPointer::canvas, std::nullopt}, // inactive window: never
        {false, true, false, UnderPointer::canvas, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cursors::toInstall(resize, c.active, c.inside, c.dragging, c.under), c.expected)
            << c.active << c.inside << c.dragging << static_cast<int>(c.under);
    }
}

TEST(Cursors, PicturesAreCachedCentredAndDrawn) {
    using K = CanvasCursor::Kind;
    for (const K kind : {K::resize, K::rotate}) {
        for (int i = 0; i < 8; ++i) {
            const QCursor& c = Cursors::cursor({kind, i});
            EXPECT_EQ(&c, &Cursors::cursor({kind, i})) << "drawn once per direction";
            EXPECT_EQ(c.shape(), Qt::BitmapCursor);
            EXPECT_EQ(c.hotSpot(), QPoint(12, 12));
            const QImage image = c.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(image.isNull());
            int black = 0;
            int white = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = image.pixel(x, y);
                    black += qAlpha(p) == 255 && qRed(p) < 40 ? 1 : 0;
                    white += qAlpha(p) >= 128 && qRed(p) > 200 ? 1 : 0;
                }
            }
            EXPECT_GT(black, 20) << "a black arrow";
            EXPECT_GT(white, 20) << "with a white rim";
            // The centre pixel of the picture is the hot spot: opaque art for the double arrow.
            if (kind == K::resize) {
                const double ratio = c.pixmap().devicePixelRatio();
                EXPECT_EQ(qAlpha(image.pixel(static_cast<int>(12 * ratio), static_cast<int>(12 * ratio))),
                          255);
            }
        }
    }
    // Turned pictures differ: index 0 is horizontal, index 4 vertical.
    const QImage flat = Cursors::cursor({K::resize, 0}).pixmap().toImage();
    const QImage upright = Cursors::cursor({K::resize, 4}).pixmap().toImage();
    EXPECT_NE(flat, upright);
    const QTransform quarter = QTransform().rotate(90);
    EXPECT_EQ(flat.transformed(quarter).size(), upright.size());

    const QCursor& comment = Cursors::cursor({K::comment, 0});
    EXPECT_EQ(&comment, &Cursors::cursor({K::comment, 0}));
    EXPECT_EQ(comment.hotSpot(), QPoint(2, 18)) << "the tip of the bubble's tail, lower left";
    EXPECT_EQ(Cursors::cursor({K::arrow, 0}).shape(), Qt::ArrowCursor);
    EXPECT_EQ(Cursors::cursor({K::crosshair, 0}).shape(), Qt::CrossCursor);
}

} // namespace pelto::cursorstest
