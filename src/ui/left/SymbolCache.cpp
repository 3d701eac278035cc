#include "ui/left/SymbolCache.h"

#include "ui/foundation/AppIcons.h"

namespace pelto {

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
        made = AppIcons::image("square-placeholder", size, scale, colour);
    }
    if (!made) {
        return std::nullopt;
    }
    cache_.emplace(std::move(key), *made);
    return made;
}

} // namespace pelto
