#include "app/canvas/OverlayPainter.h"

#include "app/canvas/CanvasOverlay.h"

#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/moodboards/MoodboardIcon.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>

#include <unordered_map>

namespace pelto {

const QFont& overlayFont(OverlayFont font) {
    switch (font) {
    case OverlayFont::body:
        return DS::Font::body().font();
    case OverlayFont::bodyMedium:
        return DS::Font::bodyMedium().font();
    case OverlayFont::microNumeric:
        return DS::Font::microNumeric().font();
    case OverlayFont::microNumericStrong:
        return DS::Font::microNumericStrong().font();
    }
    return DS::Font::body().font();
}

namespace {

class DesignFonts final : public OverlayFonts {
public:
    double width(std::string_view text, OverlayFont font) const override {
        return QFontMetricsF(overlayFont(font))
            .horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    double ascender(OverlayFont font) const override { return QFontMetricsF(overlayFont(font)).ascent(); }
    double descender(OverlayFont font) const override { return -QFontMetricsF(overlayFont(font)).descent(); }
    double leading(OverlayFont font) const override { return QFontMetricsF(overlayFont(font)).leading(); }
};

QColor colour(OverlayColor c, bool dark, double alpha) {
    const Appearance a = dark ? Appearance::dark : Appearance::light;
    QColor q;
    switch (c) {
    case OverlayColor::none:
        return Qt::transparent;
    case OverlayColor::accent:
        q = DS::Color::accent.resolve(a);
        break;
    case OverlayColor::component:
        q = DS::Color::component.resolve(a);
        break;
    case OverlayColor::guide:
        q = DS::Color::guide.resolve(a);
        break;
    case OverlayColor::measure:
        q = DS::Color::measure.resolve(a);
        break;
    case OverlayColor::pixelGrid:
        q = DS::Color::pixelGrid.resolve(a);
        break;
    case OverlayColor::textOnAccent:
        q = DS::Color::textOnAccent.resolve(a);
        break;
    case OverlayColor::textSecondary:
        q = DS::Color::textSecondary.resolve(a);
        break;
    case OverlayColor::black:
        q = Qt::black;
        break;
    }
    q.setAlphaF(static_cast<float>(q.alphaF() * alpha));
    return q;
}

QPainterPath toPath(const std::vector<OverlayShape>& shapes) {
    QPainterPath out;
    for (const OverlayShape& s : shapes) {
        switch (s.kind) {
        case OverlayShape::Kind::polyline:
            if (s.points.empty()) {
                break;
            }
            out.moveTo(s.points.front().x, s.points.front().y);
            for (std::size_t i = 1; i < s.points.size(); ++i) {
                out.lineTo(s.points[i].x, s.points[i].y);
            }
            if (s.closed) {
                out.closeSubpath();
            }
            break;
        case OverlayShape::Kind::ellipse:
            out.addEllipse(QRectF(s.rect.minX(), s.rect.minY(), s.rect.width(), s.rect.height()));
            break;
        case OverlayShape::Kind::roundedRect:
            out.addRoundedRect(QRectF(s.rect.minX(), s.rect.minY(), s.rect.width(), s.rect.height()),
                               s.radius, s.radius);
            break;
        case OverlayShape::Kind::path:
            for (const PathElement& e : s.path) {
                switch (e.verb) {
                case PathVerb::move:
                    out.moveTo(e.points[0].x, e.points[0].y);
                    break;
                case PathVerb::line:
                    out.lineTo(e.points[0].x, e.points[0].y);
                    break;
                case PathVerb::quad:
                    out.quadTo(e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y);
                    break;
                case PathVerb::cubic:
                    out.cubicTo(e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                                e.points[2].y);
                    break;
                case PathVerb::close:
                    out.closeSubpath();
                    break;
                }
            }
            break;
        }
    }
    return out;
}

} // namespace

std::shared_ptr<const OverlayFonts> designOverlayFonts() {
    static const auto fonts = std::make_shared<const DesignFonts>();
    return fonts;
}

namespace {

/// Label texts laid out once, by text and font: laying out costs far more than drawing, and the same
/// labels are painted every frame while the view pans or zooms (hundreds of them on a zoomed-out
/// page). Painting happens on the main thread only.
class LaidOutTexts {
public:
    struct Entry {
        QFont font;
        QStaticText text;
        double width = 0;
        /// The height of its line: ascent and descent, no leading.
        double height = 0;
    };

    const Entry& get(const QString& text, OverlayFont which) {
        const QFont& font = overlayFont(which);
        if (entries_.size() > limit) {
            entries_.clear();
        }
        auto [it, made] = entries_.try_emplace(Key{text, which});
        Entry& entry = it->second;
        if (made || entry.font != font) {
            entry.font = font;
            entry.text = QStaticText(text);
            entry.text.setTextFormat(Qt::PlainText);
            entry.text.setPerformanceHint(QStaticText::AggressiveCaching);
            entry.text.prepare(QTransform(), font);
            const QFontMetricsF metrics(font);
            entry.width = metrics.horizontalAdvance(text);
            entry.height = metrics.ascent() + metrics.descent();
        }
        return entry;
    }

private:
    static constexpr std::size_t limit = 4096;
    struct Key {
        QString text;
        OverlayFont font;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const { return qHash(k.text, static_cast<std::size_t>(k.font)); }
    };
    std::unordered_map<Key, Entry, KeyHash> entries_;
};

} // namespace

void paintOverlayText(QPainter& painter, const OverlayText& t, bool dark) {
    static LaidOutTexts laidOut;
    const QFont& font = overlayFont(t.font);
    const QString whole = QString::fromStdString(t.text);
    const QRectF frame(t.frame.minX(), t.frame.minY(), t.frame.width(), t.frame.height());
    const LaidOutTexts::Entry* shown = &laidOut.get(whole, t.font);
    if (t.elide && shown->width > frame.width()) {
        shown = &laidOut.get(QFontMetricsF(font).elidedText(whole, Qt::ElideRight, frame.width()), t.font);
    }
    painter.save();
    if (t.rotation != 0) {
        const QPointF pivot = frame.bottomLeft();
        painter.translate(pivot);
        painter.rotate(qRadiansToDegrees(t.rotation));
        painter.translate(-pivot);
    }
    painter.setFont(font);
    painter.setPen(colour(t.color, dark, 1));
    // One line, centred on the frame's middle as a single-line text box lays it out.
    const double x = t.leading ? frame.left() : frame.left() + (frame.width() - shown->width) / 2;
    painter.drawStaticText(QPointF(x, frame.top() + (frame.height() - shown->height) / 2), shown->text);
    painter.restore();
}

void paintLabelIcon(QPainter& painter, const LabelIcon& icon, const OverlayText& label, bool dark) {
    // Pixels per point where the picture lands: a grab into a 2x picture may paint through a 1x device.
    const double scale = std::max(painter.device()->devicePixelRatioF(), painter.deviceTransform().m11());
    QRectF square(icon.frame.minX(), icon.frame.minY(), icon.frame.width(), icon.frame.height());
    if (label.rotation == 0) {
        // On whole device pixels, so a 16-point picture and its outline stay sharp.
        square.moveTopLeft(
            QPointF(std::round(square.left() * scale) / scale, std::round(square.top() * scale) / scale));
    }
    QImage picture;
    if (icon.image) {
        if (icon.image->format() != PixelFormat::argb32) {
            return;
        }
        // The bitmap's words are Qt's premultiplied ARGB32; the image only borrows them.
        picture = QImage(icon.image->data(), icon.image->width(), icon.image->height(), icon.image->stride(),
                         QImage::Format_ARGB32_Premultiplied);
    } else {
        picture = MoodboardIconImages::localArt(icon.service, scale);
    }
    painter.save();
    if (label.rotation != 0) {
        const QPointF pivot(label.frame.minX(), label.frame.maxY());
        painter.translate(pivot);
        painter.rotate(qRadiansToDegrees(label.rotation));
        painter.translate(-pivot);
    }
    paintMoodboardIcon(painter, square, picture, icon.service, dark ? Appearance::dark : Appearance::light);
    painter.restore();
}

void paintOverlayLayer(QPainter& painter, const OverlayLayer& layer, bool dark) {
    if (layer.hidden || layer.path.empty()) {
        return;
    }
    const QPainterPath path = toPath(layer.path);
    if (layer.fill != OverlayColor::none) {
        painter.fillPath(path, colour(layer.fill, dark, layer.alpha));
    }
    if (layer.stroke != OverlayColor::none) {
        QPen pen(colour(layer.stroke, dark, layer.alpha), layer.lineWidth);
        if (layer.round) {
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
        }
        if (!layer.dashes.empty()) {
            // Qt measures dashes in pen widths.
            QList<qreal> pattern;
            for (const double d : layer.dashes) {
                pattern.append(d / layer.lineWidth);
            }
            pen.setDashPattern(pattern);
        }
        painter.strokePath(path, pen);
    }
}

void paintOverlay(QPainter& painter, const CanvasOverlay& overlay, bool dark) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const auto texts = [&](OverlayLayerId after) {
        // The pill texts sit right above the pill they label; the size's comes after the frame labels.
        if (after == OverlayLayerId::valuePill && overlay.valueText()) {
            paintOverlayText(painter, *overlay.valueText(), dark);
        } else if (after == OverlayLayerId::widthPill && overlay.widthText()) {
            paintOverlayText(painter, *overlay.widthText(), dark);
        }
    };
    for (std::size_t i = 0; i < overlay.layers().size(); ++i) {
        if (static_cast<OverlayLayerId>(i) == OverlayLayerId::caret && overlay.caretOpacity < 1) {
            OverlayLayer caret = overlay.layers()[i];
            caret.alpha *= overlay.caretOpacity;
            paintOverlayLayer(painter, caret, dark);
        } else {
            paintOverlayLayer(painter, overlay.layers()[i], dark);
        }
        texts(static_cast<OverlayLayerId>(i));
    }
    for (const OverlayText& label : overlay.labels()) {
        paintOverlayText(painter, label, dark);
    }
    for (const LabelIcon& icon : overlay.labelIcons()) {
        if (icon.label < overlay.labels().size()) {
            paintLabelIcon(painter, icon, overlay.labels()[icon.label], dark);
        }
    }
    // The size pill under a selection can reach over the label of a frame below: its text stays whole.
    if (overlay.sizeText()) {
        paintOverlayText(painter, *overlay.sizeText(), dark);
    }
    for (const OverlayText& pill : overlay.pillTexts()) {
        paintOverlayText(painter, pill, dark);
    }
    painter.restore();
}

} // namespace pelto
