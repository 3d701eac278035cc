#pragma once

// The write road the geometry sections share: a number edit applied live to the selection and, on its
// commit phase, closed as one named undo step; the binding keys a typed value takes off a layer.

#include "core/model/Node.h"
#include "ui/controls/NumberEdit.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace pelto {

class Editor;

namespace GeometryEditing {

/// Applies `change` to every selected layer live and, in the commit phase, closes the
/// transaction as one undo step `name`, so a whole scrub is one step.
void applyLive(Editor& editor, const std::string& name, NumberEdit::Phase phase,
               const std::function<void(Node&)>& change);

/// Takes the bindings of `keys` off `node`; a layer without them is left untouched.
void unbind(Node& node, std::initializer_list<std::string_view> keys);

/// Keeps a non-negative number; anything else (negative, not a number) is 0.
[[nodiscard]] inline double nonNegative(double v) {
    return v >= 0 ? v : 0;
}

} // namespace GeometryEditing

} // namespace pelto
