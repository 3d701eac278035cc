#include "ui/left/SymbolCache.h"

#include "ui/foundation/AppIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace pelto {

namespace {

/// Our own outlines on the 16-unit icon grid, stroked 1.5 units wide like the set's line icons.
std::optional<QPainterPath> ownArt(std::string_view name) {
    QPainterPath path;
    if (name == "triangle") {
        path.moveTo(8, 2.5);
        path.lineTo(14, 13);
        path.lineTo(2, 13);
        path.closeSubpath();
        return path;
    }
    if (name == "line.diagonal") {
        path.moveTo(3, 13);
        path.lineTo(13, 3);
        return path;
    }
    return std::nullopt;
}

std::optional<QImage> drawOwnArt(std::string_view name, double size, const QColor& colour, double scale) {
    const auto art = ownArt(name);
    if (!art) {
        return std::nullopt;
    }
    const double side = AppIcons::side(size);
    const int pixels = std::max(1, static_cast<int>(std::lround(side * scale)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / AppIcons::artSize, side / AppIcons::artSize);
    QPen pen(colour, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(*art);
    return image;
}

} // namespace

QColor SymbolCache::color(Tint tint, Appearance appearance) {
    switch (tint) {
    case Tint::text:
        return DS::Color::text.resolve(appearance);
    case Tint::textSecondary:
        return DS::Color::textSecondary.resolve(appearance);
    case Tint::textTertiary:
        return DS::Color::textTertiary.resolve(appearance);
    case Tint::component:
        return DS::Color::component.resolve(appearance);
    case Tint::accent:
        return DS::Color::accent.resolve(appearance);
    case Tint::textOnAccent:
        return DS::Color::textOnAccent.resolve(appearance);
    }
    return DS::Color::text.resolve(appearance);
}

bool SymbolCache::hasOwnArt(std::string_view name) {
    return ownArt(name).has_value();
}

std::optional<QImage> SymbolCache::image(std::string_view name, double size, Tint tint, int weight,
                                         Appearance appearance, double scale) {
    std::string key(name);
    key += '|';
    key += std::to_string(size) + ',' + std::to_string(static_cast<int>(tint)) + ',' +
           std::to_string(weight) + (appearance == Appearance::dark ? ",true," : ",false,") +
           std::to_string(scale);
    if (const auto hit = cache_.find(key); hit != cache_.end()) {
        return hit->second;
    }
    const QColor colour = color(tint, appearance);
    std::optional<QImage> made = AppIcons::image(name, size, scale, colour);
    if (!made) {
        made = drawOwnArt(name, size, colour, scale);
    }
    if (!made) {
        made = AppIcons::image("square-placeholder", size, scale, colour);
    }
    if (!made) {
        return std::nullopt;
    }
    cache_.emplace(std::move(key), *made);
    return made;
}

} // namespace pelto
