#pragma once

// The icon images of the layer list, made once per name, size, tint, weight, appearance and
// device-pixel ratio and reused for every row. Every name comes from AppIcons' set ("triangle" and
// "line.diagonal" among them); a name the set lacks draws the square placeholder.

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

    [[nodiscard]] std::size_t size() const { return cache_.size(); }

private:
    std::unordered_map<std::string, QImage> cache_;
};

} // namespace pelto
