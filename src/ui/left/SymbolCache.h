#pragma once

// The icon images of the layer list, made once per name, size, tint, weight, appearance and
// device-pixel ratio and reused for every row. Names of the program's own set come from AppIcons;
// "triangle" and "line.diagonal", which on other desktops are platform symbols, have art of their own
// here; any other name draws the square placeholder.

#include "ui/foundation/DSColor.h"

#include <QImage>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pelto {

class SymbolCache {
public:
    enum class Tint { text, textSecondary, textTertiary, component, accent, textOnAccent };

    /// The icon `name` at nominal point size `size` (the image covers AppIcons::side(size) points) in
    /// `tint`, at device-pixel ratio `scale`. None when neither the name nor the placeholder exists.
    [[nodiscard]] std::optional<QImage> image(std::string_view name, double size, Tint tint, int weight,
                                              Appearance appearance, double scale);

    [[nodiscard]] static QColor color(Tint tint, Appearance appearance);
    /// Art of our own for the platform symbol names the layer list needs; false for other names.
    [[nodiscard]] static bool hasOwnArt(std::string_view name);

    [[nodiscard]] std::size_t size() const { return cache_.size(); }

private:
    std::unordered_map<std::string, QImage> cache_;
};

} // namespace pelto
