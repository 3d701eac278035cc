#pragma once

// The write road the geometry sections share: a number edit applied live to the selection and, on its
// commit phase, closed as one named undo step; the binding keys a typed value takes off a layer.

#include "core/model/Node.h"
#include "ui/controls/Mixed.h"
#include "ui/controls/NumberEdit.h"

#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace pelto {

class Editor;

namespace GeometryEditing {

/// Applies `change` to every selected layer live and, when `edit` is the closing one, commits the
/// transaction as one undo step `name`.
void applyLive(Editor& editor, const std::string& name, NumberEdit::Phase phase,
               const std::function<void(Node&)>& change);

/// Takes the bindings of `keys` off `node`; a layer without them is left untouched.
void unbind(Node& node, std::initializer_list<std::string_view> keys);

/// The field value of a folded number: its common value; none when absent or mixed.
[[nodiscard]] inline std::optional<double> value(const Mixed<double>& m) {
    return m.value();
}

/// The title a menu field shows for a folded value: the option's title, or "Mixed".
template <typename T, typename Titles>
[[nodiscard]] QString menuTitle(const Mixed<T>& m, Titles titles) {
    return m.value() ? titles(*m.value()) : QStringLiteral("Mixed");
}

/// Keeps a non-negative number; anything else (negative, not a number) is 0.
[[nodiscard]] inline double nonNegative(double v) {
    return v >= 0 ? v : 0;
}

} // namespace GeometryEditing

} // namespace pelto
