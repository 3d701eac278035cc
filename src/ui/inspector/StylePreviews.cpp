#include "ui/inspector/StylePreviews.h"

#include "editor/Editor.h"
#include "render/image/Bitmap.h"
#include "render/image/Blur.h"
#include "render/paint/ShaderPreview.h"
#include "render/text/FontLibrary.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/PaintSwatch.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/paint/ImageOptions.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>

namespace pelto {

// ---- Fonts

namespace {

struct StyleFontsCache {
    /// family U+0001 style → the matched member's style name; none: the family has no member.
    std::map<QString, std::optional<QString>> matched;
    int resolutions = 0;
};

StyleFontsCache& styleFontsCache() {
    static StyleFontsCache cache;
    return cache;
}

QColor stylePreviewColor(const RGBA& c) {
    return QColor::fromRgbF(float(std::clamp(c.r, 0.0, 1.0)), float(std::clamp(c.g, 0.0, 1.0)),
                            float(std::clamp(c.b, 0.0, 1.0)), float(std::clamp(c.a, 0.0, 1.0)));
}

} // namespace

QFont StyleFonts::font(const QString& family, const QString& style, double size) {
    StyleFontsCache& cache = styleFontsCache();
    const QString key = family + QChar(0x0001) + style;
    auto found = cache.matched.find(key);
    if (found == cache.matched.end()) {
        ++cache.resolutions;
        // The family name reaches Fontconfig only as a family (the library's FC_FAMILY lookup).
        const std::vector<std::string> members = FontLibrary::styles(family.toStdString());
        std::optional<QString> chosen;
        for (const std::string& m : members) {
            if (QString::fromStdString(m).compare(style, Qt::CaseInsensitive) == 0) {
                chosen = QString::fromStdString(m);
                break;
            }
        }
        if (!chosen) {
            for (const std::string& m : members) {
                if (m == "Regular") {
                    chosen = QStringLiteral("Regular");
                    break;
                }
            }
        }
        if (!chosen && !members.empty()) {
            chosen = QString::fromStdString(members.front());
        }
        found = cache.matched.emplace(key, chosen).first;
    }
    QFont out;
    if (found->second) {
        out = QFont(family);
        out.setStyleName(*found->second);
    } else {
        QFont asked(family);
        asked.setPointSizeF(std::max(size, 0.1));
        out = QFontInfo(asked).family().compare(family, Qt::CaseInsensitive) == 0 ? asked : DS::Font::body().font();
    }
    out.setPointSizeF(std::max(size, 0.1));
    return out;
}

int StyleFonts::resolutions() {
    return styleFontsCache().resolutions;
}

// ---- Guides

GuidePreview::GuidePreview(std::vector<LayoutGrid> grids, QWidget* parent)
    : QWidget(parent), grids_(std::move(grids)) {}

void GuidePreview::setGrids(std::vector<LayoutGrid> grids) {
    grids_ = std::move(grids);
    update();
}

std::vector<QRectF> GuidePreview::bands(const LayoutGrid& grid, double width, double height) {
    const std::int64_t n = grid.count;
    const int count = n < 2 ? 1 : (n < 24 ? int(n) : 24);
    const bool columns = grid.pattern == LayoutGridPattern::columns;
    const double length = columns ? width : height;
    const double room = length - 12;
    double gap = n < 2 ? 0 : 4;
    // Many bands in a small frame would come out at 0 points or less: the gap gives way first.
    if (count > 1 && room - gap * (count - 1) < count) {
        gap = std::max(0.0, (room - count) / (count - 1));
    }
    const double band = std::max(0.0, (room - gap * (count - 1)) / count);
    std::vector<QRectF> out;
    for (int j = 0; j < count; ++j) {
        const double start = 6 + j * (band + gap);
        out.push_back(columns ? QRectF(start, 0, band, height) : QRectF(0, start, width, band));
    }
    return out;
}

std::vector<double> GuidePreview::gridLines(const LayoutGrid& grid, double length) {
    const double step = std::max(grid.sectionSize / 2, 4.0);
    std::vector<double> out;
    for (double x = 0; x <= length; x += step) {
        out.push_back(x);
    }
    return out;
}

void GuidePreview::paintGuides(QPainter& p, const QRectF& frame, const std::vector<LayoutGrid>& grids) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(frame, 8, 8);
    p.fillPath(shape, Qt::white);
    p.setClipPath(shape);
    p.translate(frame.topLeft());
    const double w = frame.width();
    const double h = frame.height();
    for (const LayoutGrid& g : grids) {
        if (!g.visible) {
            continue;
        }
        const QColor c = stylePreviewColor(g.color);
        if (g.pattern == LayoutGridPattern::grid) {
            for (double x : gridLines(g, w)) {
                p.fillRect(QRectF(x, 0, 0.5, h), c);
            }
            for (double y : gridLines(g, h)) {
                p.fillRect(QRectF(0, y, w, 0.5), c);
            }
        } else {
            for (const QRectF& band : bands(g, w, h)) {
                p.fillRect(band, c);
            }
        }
    }
    p.restore();
}

void GuidePreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintGuides(p, QRectF(rect()), grids_);
    p.setRenderHint(QPainter::Antialiasing);
    strokeRoundedInside(p, QRectF(rect()), 8, 1, tokenColor(DS::Color::outline, *this));
}

// ---- Preview band

StylePreview::StylePreview(Editor& editor, Style style, QWidget* parent)
    : QWidget(parent), editor_(editor), style_(std::move(style)) {
    setFixedHeight(bandHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StylePreview::setStyle(Style style) {
    if (!(style == style_)) {
        style_ = std::move(style);
        update();
    }
}

double StylePreview::sampleSize(const TextStyle& text) {
    return std::clamp(text.fontSize, 8.0, 44.0);
}

double StylePreview::tracking(const TextStyle& text) {
    return text.letterSpacing.unit == LetterSpacingUnit::pixels ? text.letterSpacing.value
                                                                : text.letterSpacing.value * sampleSize(text) / 100;
}

QString StylePreview::sampleText(const TextStyle& text) {
    const QString s = QString::fromUtf8(sample);
    if (text.textCase == TextCase::lower) {
        return s.toLower();
    }
    if (text.textCase == TextCase::upper) {
        return s.toUpper();
    }
    return s;
}

QFont StylePreview::sampleFont(const TextStyle& text) {
    QFont f = StyleFonts::font(QString::fromStdString(text.fontFamily), QString::fromStdString(text.fontStyle),
                               sampleSize(text));
    f.setLetterSpacing(QFont::AbsoluteSpacing, tracking(text));
    f.setUnderline(text.decoration == TextDecoration::underline);
    f.setStrikeOut(text.decoration == TextDecoration::strikethrough);
    return f;
}

namespace {

constexpr double cardWidth = 88;
constexpr double cardHeight = 64;
constexpr double cardMargin = 40;

void stylePreviewBlur(QImage& image, double sigma) {
    if (sigma <= 0) {
        return;
    }
    Blur::apply(PixelBuffer{image.bits(), image.width(), image.height(), int(image.bytesPerLine()), PixelFormat::argb32},
                sigma, Blur::Edges::transparent);
}

} // namespace

QImage StylePreview::effectCard(const std::vector<Effect>& effects, double ratio) {
    const QSize pixels(int(std::ceil((cardWidth + 2 * cardMargin) * ratio)),
                       int(std::ceil((cardHeight + 2 * cardMargin) * ratio)));
    QImage card(pixels, QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::transparent);
    const QRectF shapeRect(cardMargin, cardMargin, cardWidth, cardHeight);
    QPainterPath shape;
    shape.addRoundedRect(shapeRect, 16, 16);
    {
        QPainter p(&card);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ratio, ratio);
        p.fillPath(shape, QColor(Qt::white));
    }
    for (const Effect& e : effects) {
        if (!e.visible) {
            continue;
        }
        switch (e.kind) {
        case EffectKind::dropShadow: {
            QImage shadow(pixels, QImage::Format_ARGB32_Premultiplied);
            shadow.fill(Qt::transparent);
            {
                QPainter p(&shadow);
                p.drawImage(QPointF(e.offset.x * ratio, e.offset.y * ratio), card);
                p.setCompositionMode(QPainter::CompositionMode_SourceIn);
                p.fillRect(shadow.rect(), stylePreviewColor(e.color));
            }
            stylePreviewBlur(shadow, e.radius * 0.5 * ratio);
            QPainter p(&shadow);
            p.drawImage(0, 0, card);
            p.end();
            card = shadow;
            break;
        }
        case EffectKind::innerShadow: {
            QImage inner(pixels, QImage::Format_ARGB32_Premultiplied);
            inner.fill(Qt::transparent);
            {
                QPainter p(&inner);
                p.setRenderHint(QPainter::Antialiasing);
                p.scale(ratio, ratio);
                p.translate(e.offset.x, e.offset.y);
                p.setPen(QPen(stylePreviewColor(e.color), std::max(e.radius / 3, 1.0)));
                p.setBrush(Qt::NoBrush);
                p.drawPath(shape);
            }
            stylePreviewBlur(inner, e.radius * 0.25 * ratio);
            QPainter p(&card);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(ratio, ratio);
            p.setClipPath(shape);
            p.scale(1 / ratio, 1 / ratio);
            p.drawImage(0, 0, inner);
            break;
        }
        case EffectKind::layerBlur:
            stylePreviewBlur(card, e.radius / 3 * ratio);
            break;
        case EffectKind::shader: {
            // The shader's still picture over the card's shape; a shader that draws nothing leaves
            // the card as it was.
            const BitmapPtr still = ShaderPreview::image(e.shaderSettings(), Size{cardWidth, cardHeight}, 2);
            if (!still) {
                break;
            }
            const QImage picture(still->data(), still->width(), still->height(), still->stride(),
                                 QImage::Format_ARGB32_Premultiplied);
            QPainter p(&card);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.scale(ratio, ratio);
            p.setClipPath(shape);
            p.drawImage(shapeRect, picture);
            break;
        }
        default:
            break; // background blurs, noise, texture and glass: not shown on the card
        }
    }
    card.setDevicePixelRatio(ratio);
    return card;
}

void StylePreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), tokenColor(DS::Color::field, *this));
    const QPointF centre = QRectF(rect()).center();
    switch (style_.kind) {
    case StyleKind::paint: {
        Paint paint = style_.paints.empty() ? Paint::solid(RGBA::white(), 1) : style_.paints.back();
        const std::optional<QImage> image =
            ImageThumbs::shared().thumb(
            paint.imageHash ? std::optional<std::string>(*paint.imageHash) : std::nullopt, editor_.document());
        const QRectF chip(centre.x() - 36, centre.y() - 36, 72, 72);
        paintShadow(p, chip, 4, DS::Shadow::raised);
        ColorChip::paint(p, chip, paint, image ? &*image : nullptr, false, appearanceOf(palette()));
        break;
    }
    case StyleKind::text: {
        p.setFont(sampleFont(style_.text));
        p.setPen(tokenColor(DS::Color::text, *this));
        p.drawText(QRectF(16, 0, width() - 32, height()), Qt::AlignCenter | Qt::TextSingleLine,
                   sampleText(style_.text));
        break;
    }
    case StyleKind::effect: {
        const double ratio = devicePixelRatioF();
        const QImage card = effectCard(style_.effects, ratio);
        const QSizeF size(card.width() / ratio, card.height() / ratio);
        p.drawImage(QPointF(centre.x() - size.width() / 2, centre.y() - size.height() / 2), card);
        break;
    }
    case StyleKind::grid: {
        const QRectF frame(centre.x() - 56, centre.y() - 44, 112, 88);
        GuidePreview::paintGuides(p, frame, style_.grids);
        strokeRoundedInside(p, frame, 8, 1, tokenColor(DS::Color::outline, *this));
        break;
    }
    }
}

} // namespace pelto
