#include "ui/controls/ThemeSym.h"

#include "core/model/TokenCategory.h"

namespace pelto::ThemeSym {
namespace {

constexpr std::string_view icons[] = {
    "color-palette",
    "circle-placeholder-dashed",
    "square-placeholder",
    "spacer",
    "layout-column",
    "studio-display",
    "text-2",
    "bold",
    "text-size",
    "line-height",
    "squized",
    "animation",
};
static_assert(std::size(icons) == EnumNames<TokenCategory>::names.size());

} // namespace

std::string_view symbol(TokenCategory category) {
    return icons[static_cast<std::size_t>(category)];
}

std::string_view symbol(const std::optional<TokenCategory>& category) {
    return category ? symbol(*category) : "variables";
}

const std::vector<std::string_view> all = [] {
    std::vector<std::string_view> names(std::begin(icons), std::end(icons));
    names.insert(names.end(), {"variables", "moon", "table"});
    return names;
}();

} // namespace pelto::ThemeSym
