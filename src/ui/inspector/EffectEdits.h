#pragma once

// What the effects section, the effect settings overlay and the shader sections do to layers, as plain
// functions over `Node` and `Editor`: the effect-kind vocabulary of every kind menu, adding, removing,
// reordering, showing and retyping effects, and the write paths of the settings overlay.
//
// A layer binds an effect's numbers to variables under keys that name the effect by position
// ("effects/2/radius"). Those keys follow their effect through every change of the list here: they
// go with a removed effect, shift down behind it, are permuted by a move and go when the whole list is
// replaced, so a later re-resolve never hands one effect's token to its neighbour.

#include "core/model/Node.h"
#include "ui/controls/NumberEdit.h"
#include "ui/controls/SegmentedControl.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class Editor;

/// One entry of an effect-kind menu.
struct EffectChoice {
    enum class Case { effect, shader };
    Case which = Case::effect;
    EffectKind effectKind = EffectKind::dropShadow;
    ShaderKind shaderKind = ShaderKind::dithering;

    [[nodiscard]] static EffectChoice effect(EffectKind kind) {
        return {Case::effect, kind, ShaderKind::dithering};
    }
    [[nodiscard]] static EffectChoice shader(ShaderKind kind) {
        return {Case::shader, EffectKind::shader, kind};
    }
    /// The entry an effect shows as selected: its shader kind for a shader, else its kind.
    [[nodiscard]] static EffectChoice of(const Effect& effect);

    /// `effect(k)`: `Effect::setKind`. `shader(k)`: glass first returns to the defaults; a shader of
    /// kind k is left alone; otherwise the effect becomes a fresh shader of kind k with normal blending.
    void apply(Effect& effect) const;

    /// The seven non-shader kinds with dividers before "Layer blur" and "Noise".
    [[nodiscard]] static const std::vector<MenuOption<EffectChoice>>& effectOptions();

    bool operator==(const EffectChoice& other) const {
        return which == other.which &&
               (which == Case::effect ? effectKind == other.effectKind : shaderKind == other.shaderKind);
    }
};

namespace EffectEdits {

[[nodiscard]] QString kindTitle(EffectKind kind);
[[nodiscard]] QString shaderTitle(ShaderKind kind);
/// The title of an effect in menus: its kind's, or its shader kind's for a shader.
[[nodiscard]] QString displayTitle(const Effect& effect);

/// Re-keys the layer's effect bindings after a change of its effect list: `mapping[i]` is the new
/// position of the effect that stood at i, or none when it is gone. Keys of effects past the mapping's
/// end are dropped too; keys that name no effect position are left alone.
void rekeyBindings(Node& node, const std::vector<std::optional<std::size_t>>& mapping);

/// "+": a default drop shadow appended, or, for a mixed selection, the list replaced by it (and the
/// old effects' bindings dropped). Slices take no effects.
void add(Node& node, bool mixed);
/// Removes effect `index` with its bindings; later effects' bindings shift down with them.
void remove(Node& node, std::size_t index);
/// Moves effect `from` to `to` (counted after removal) on a layer holding exactly `count` effects,
/// bindings moving with their effects.
void move(Node& node, std::size_t count, std::size_t from, std::size_t to);
/// The kind change of the menus: nothing without effect `index` or when it already has `kind`;
/// turning into glass also drops every opaque visible solid fill to 10 %.
void setKind(Node& node, std::size_t index, EffectKind kind);

/// Runs `change` on effect `index` of every selected layer that has it, clearing the effect style;
/// commits under `name` on the commit phase.
void edit(Editor& editor, const std::string& name, NumberEdit::Phase phase, std::size_t index,
          const std::function<void(Effect&)>& change);
/// The kind change on every selected layer, live; the caller commits "Effect type".
void setKind(Editor& editor, std::size_t index, EffectKind kind);

/// A number field of the overlay: the field's value on each layer is transformed; typing detaches
/// the variable bound under `bindKey`, when one is given.
void editNumber(Editor& editor, const std::string& name, std::size_t index, const NumberEdit& edit,
                double Effect::*field, const std::optional<std::string>& bindKey);
void editOffset(Editor& editor, const std::string& name, std::size_t index, const NumberEdit& edit, bool x);

/// A fraction shown as a whole percentage.
[[nodiscard]] double percentShown(double fraction);
/// The stored fraction after an edit of the shown percentage, clamped to 0...1.
[[nodiscard]] double percentStored(double fraction, const NumberEdit& edit);

/// The blur type menu: a switch to progressive with a zero start radius and equal points resets the
/// direction to top-to-bottom.
void setBlurKind(Effect& effect, BlurKind kind);

/// The effect at `index` of the first selected layer that has an effect list slot for it (slices
/// skipped, as the effects section skips them).
[[nodiscard]] std::optional<Effect> shown(const Editor& editor, std::size_t index);

/// One direction preset of a progressive blur.
struct Direction {
    const char* title;
    const char* icon;
    Point start;
    Point end;
};
[[nodiscard]] const std::vector<Direction>& directions();

} // namespace EffectEdits
} // namespace pelto
