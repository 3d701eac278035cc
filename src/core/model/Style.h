#pragma once

// A named, reusable set of appearance values that layers refer to by id: paints (for fills and
// strokes), a text style, effects or layout grids. The document keeps its styles in a map keyed by
// `id`; nothing here checks that the key and the id agree or that `order` values are distinct.

#include "core/coding/CompiledCoder.h"
#include "core/model/Effect.h"
#include "core/model/LayoutGrid.h"
#include "core/model/Paint.h"
#include "core/model/TextStyle.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelto {

/// Which payload of a style is its content. Fill and stroke styles are both `paint` styles.
enum class StyleKind { paint, text, effect, grid };

template <> struct EnumNames<StyleKind> {
    static constexpr std::string_view typeName = "StyleKind";
    static constexpr std::array<std::string_view, 4> names{"paint", "text", "effect", "grid"};
};

/// Every style carries all four payloads whatever its kind; only the one `kind` names is its content,
/// so changing the kind loses nothing.
struct Style {
    Style() = default;
    Style(std::string id, StyleKind kind, std::string name)
        : id(std::move(id)), kind(kind), name(std::move(name)) {}

    /// "S:" and eight characters of a fresh identifier.
    std::string id;
    StyleKind kind = StyleKind::paint;
    /// The name shown to the user.
    std::string name;
    std::string description;
    /// A paint style's content, in the order of a layer's paint list.
    std::vector<Paint> paints;
    /// A text style's content.
    TextStyle text;
    /// An effect style's content.
    std::vector<Effect> effects;
    /// A grid style's content.
    std::vector<LayoutGrid> grids;
    /// Position among the styles of the same kind.
    std::int64_t order = 0;

    bool operator==(const Style&) const = default;
    static Style schemaDefault() { return {}; }
    template <class Self = Style> static constexpr auto codingFields() {
        return std::tuple{field("id", &Self::id),           field("kind", &Self::kind),
                          field("name", &Self::name),       field("description", &Self::description),
                          field("paints", &Self::paints),   field("text", &Self::text),
                          field("effects", &Self::effects), field("grids", &Self::grids),
                          field("order", &Self::order)};
    }
};
template <> struct Coder<Style> : CompiledCoder<Style> {};
extern template struct CompiledCoder<Style>;

} // namespace pelto
