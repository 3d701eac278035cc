#include "app/canvas/RulerView.h"

#include "app/canvas/OverlayPainter.h"
#include "app/canvas/RulerLayout.h"

#include "editor/Editor.h"
#include "interaction/Interaction.h"
#include "ui/foundation/DSColor.h"

#include <QPainter>

namespace pelto {

RulerView::RulerView(Orientation orientation, Editor& editor, QWidget* parent)
    : QWidget(parent), orientation_(orientation), editor_(editor) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

RulerInputs RulerView::inputs() const {
    RulerInputs in;
    const bool vertical = orientation_ == Orientation::vertical;
    const Viewport& vp = editor_.viewport();
    const auto* interaction = dynamic_cast<const Interaction*>(editor_.interaction());
    const Point rulerOrigin = interaction != nullptr ? interaction->rulerOrigin() : Point{0, 0};
    in.vertical = vertical;
    in.length = vertical ? height() : width();
    in.thickness = vertical ? width() : height();
    in.start = vertical ? y() : x();
    in.zoom = vp.zoom;
    in.origin = vertical ? vp.origin.y : vp.origin.x;
    in.rulerOrigin = vertical ? rulerOrigin.y : rulerOrigin.x;
    if (!editor_.selection().empty()) {
        const Rect b = editor_.selectionBounds();
        if (!b.isNull()) {
            in.selection = vertical ? std::pair{b.minY(), b.maxY()} : std::pair{b.minX(), b.maxX()};
        }
    }
    return in;
}

void RulerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance appearance = appearanceOf(palette());
    const double w = width();
    const double h = height();
    painter.fillRect(rect(), DS::Color::panel.resolve(appearance));
    const QColor border = DS::Color::border.resolve(appearance);
    if (orientation_ == Orientation::corner) {
        painter.fillRect(QRectF(0, h - 1, w, 1), border);
        painter.fillRect(QRectF(w - 1, 0, 1, h), border);
        return;
    }
    const bool vertical = orientation_ == Orientation::vertical;
    const RulerInputs in = inputs();
    const double K = in.thickness;
    const double L = in.length;
    painter.fillRect(vertical ? QRectF(K - 1, 0, 1, L) : QRectF(0, K - 1, L, 1), border);
    const auto fonts = designOverlayFonts();
    const RulerDrawing d = Ruler::layout(in, *fonts);
    const auto along = [&](double from, double length, double across, double thickness) {
        return vertical ? QRectF(across, from, thickness, length) : QRectF(from, across, length, thickness);
    };
    if (d.band) {
        painter.fillRect(along(d.band->first, d.band->second - d.band->first, 0, K - 1),
                         DS::Color::selection.resolve(appearance));
    }
    const QColor tick = DS::Color::textTertiary.resolve(appearance);
    for (const RulerTick& t : d.ticks) {
        painter.fillRect(along(t.position, 1, K - 1 - t.length, t.length), tick);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // Numbers start 3 points past their tick; edge values are centred on theirs. On the vertical
    // ruler they read upward, turned a quarter counter-clockwise about their start.
    const auto text = [&](const RulerNumber& n, OverlayFont font, const QColor& colour, bool centred) {
        const double tw = fonts->width(n.text, font);
        const double start = centred ? n.position - tw / 2 : n.position + 3;
        painter.save();
        painter.setFont(overlayFont(font));
        painter.setPen(colour);
        const QRectF box(0, 0, tw + 2, K - 2);
        if (vertical) {
            painter.translate(1, centred ? n.position + tw / 2 : n.position - 3);
            painter.rotate(-90);
        } else {
            painter.translate(start, 1);
        }
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         QString::fromStdString(n.text));
        painter.restore();
    };
    const QColor secondary = DS::Color::textSecondary.resolve(appearance);
    for (const RulerNumber& n : d.numbers) {
        text(n, OverlayFont::microNumeric, secondary, false);
    }
    const QColor accent = DS::Color::accent.resolve(appearance);
    const QColor panel = DS::Color::panel.resolve(appearance);
    for (const RulerNumber& e : d.edges) {
        const double tw = fonts->width(e.text, OverlayFont::microNumericStrong);
        painter.fillRect(along(e.position - tw / 2 - 2, tw + 4, 0, 0.55 * K), panel);
        text(e, OverlayFont::microNumericStrong, accent, true);
    }
}

} // namespace pelto
