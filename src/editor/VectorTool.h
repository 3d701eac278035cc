#pragma once

// The tools of vector point editing, chosen by the editor's `vectorTool` while a vector layer is in
// point editing. `move` is plain point editing; the others are the lasso, paint, bend, cut, erase and
// variable-width tools.

#include <array>
#include <optional>
#include <string_view>

namespace pelto {

enum class VectorTool { move, lasso, paint, bend, cut, erase, variableWidth };

namespace VectorToolInfo {
inline constexpr std::array<VectorTool, 7> allCases{
    VectorTool::move, VectorTool::lasso, VectorTool::paint,        VectorTool::bend,
    VectorTool::cut,  VectorTool::erase, VectorTool::variableWidth};
inline constexpr std::array<std::string_view, 7> names{"move", "lasso", "paint",        "bend",
                                                       "cut",  "erase", "variableWidth"};
[[nodiscard]] inline std::string_view rawValue(VectorTool t) {
    return names[static_cast<std::size_t>(t)];
}
/// The tool whose raw value is exactly `raw`, or none.
[[nodiscard]] inline std::optional<VectorTool> fromRawValue(std::string_view raw) {
    for (VectorTool t : allCases)
        if (rawValue(t) == raw)
            return t;
    return std::nullopt;
}
/// The name shown in the interface.
[[nodiscard]] inline std::string_view title(VectorTool t) {
    constexpr std::array<std::string_view, 7> titles{"Move", "Lasso", "Paint",         "Bend",
                                                     "Cut",  "Erase", "Variable width"};
    return titles[static_cast<std::size_t>(t)];
}
/// The key spec shown beside the title (the stored glyph form).
[[nodiscard]] inline std::string_view shortcut(VectorTool t) {
    constexpr std::array<std::string_view, 7> shortcuts{"V", "Q", "⇧B", "⌘", "X", "⇧E", "⇧W"};
    return shortcuts[static_cast<std::size_t>(t)];
}
} // namespace VectorToolInfo

} // namespace pelto
