// The overlay's texts (frame labels, pills) keep their layout from one frame to the next; each still
// lands, pixel for pixel, where a single-line text box centred on its frame puts it, elided when it
// does not fit, on screens of one and two device pixels a point and turned with its frame.

#include "app/canvas/OverlayDisplay.h"
#include "app/canvas/OverlayPainter.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QtMath>

#include <gtest/gtest.h>

namespace pelto {
namespace {

/// The text as a text box of one line lays it out, for its coverage: opaque black.
void paintAsTextBox(QPainter& painter, const OverlayText& t) {
    const QFont& font = overlayFont(t.font);
    QString text = QString::fromStdString(t.text);
    const QRectF frame(t.frame.minX(), t.frame.minY(), t.frame.width(), t.frame.height());
    if (t.elide)
        text = QFontMetricsF(font).elidedText(text, Qt::ElideRight, frame.width());
    if (t.rotation != 0) {
        const QPointF pivot = frame.bottomLeft();
        painter.translate(pivot);
        painter.rotate(qRadiansToDegrees(t.rotation));
        painter.translate(-pivot);
    }
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(
        frame, (t.leading ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

QImage canvas(double scale) {
    QImage image(static_cast<int>(220 * scale), static_cast<int>(120 * scale),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

TEST(OverlayText, EachTextLandsWhereASingleLineTextBoxPutsIt) {
    struct Case {
        const char* label;
        const char* text;
        Rect frame;
        bool leading;
        bool elide;
        double rotation;
        OverlayFont font;
        double scale;
    };
    const Case cases[] = {
        {"a frame label", "Frame 248", {{10.3, 20.7}, {80, 17}}, true, true, 0, OverlayFont::body, 1},
        {"the same label narrower: elided",
         "Frame 248",
         {{10.3, 20.7}, {40, 17}},
         true,
         true,
         0,
         OverlayFont::body,
         1},
        {"a long name elided",
         "Frame 248 with a long name",
         {{10.3, 20.7}, {60, 17}},
         true,
         true,
         0,
         OverlayFont::body,
         1},
        {"centred", "Frame 248", {{10, 20}, {120, 17}}, false, false, 0, OverlayFont::bodyMedium, 1},
        {"a size pill at 2x",
         "120 \u00d7 40",
         {{33.5, 40.25}, {50, 14}},
         false,
         false,
         0,
         OverlayFont::microNumeric,
         2},
        {"turned with its frame", "Frame 248", {{40, 50}, {80, 17}}, true, true, 0.3, OverlayFont::body, 1},
        {"a label at 2x", "Frame 248", {{10.6, 20.2}, {80, 17}}, true, true, 0, OverlayFont::body, 2},
    };
    // Twice over: the second round draws from what the first laid out.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (round ? ", laid out before" : ""));
            OverlayText t;
            t.text = c.text;
            t.frame = c.frame;
            t.leading = c.leading;
            t.elide = c.elide;
            t.rotation = c.rotation;
            t.font = c.font;
            t.color = OverlayColor::accent;
            QImage shown = canvas(c.scale);
            QImage expected = canvas(c.scale);
            {
                QPainter painter(&shown);
                paintOverlayText(painter, t, false);
            }
            {
                QPainter painter(&expected);
                paintAsTextBox(painter, t);
            }
            int differing = 0;
            int covered = 0;
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    differing += qAlpha(shown.pixel(x, y)) != qAlpha(expected.pixel(x, y));
                    covered += qAlpha(expected.pixel(x, y)) != 0;
                }
            }
            EXPECT_GT(covered, 0);
            EXPECT_EQ(differing, 0) << "of " << covered << " covered pixels";
        }
    }
}

} // namespace
} // namespace pelto
