#pragma once

// What the stroke section and its settings overlay do to layers, as plain functions over
// `StrokeProps` and `Editor`: the one write path (groups and slices never touched), the weight entry
// that detaches a bound weight and returns to one weight, the per-side menu and fields, solid and
// dashed styles, dash and gap, and the miter angle that the overlay shows for the stored limit.

#include "core/model/Node.h"
#include "ui/controls/Mixed.h"
#include "ui/controls/NumberEdit.h"
#include "ui/controls/SegmentedControl.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class Editor;

namespace StrokeEdits {

enum class Sides { all, top, bottom, left, right, custom };

[[nodiscard]] const std::vector<MenuOption<Sides>>& sideOptions();
[[nodiscard]] const std::vector<MenuOption<StrokeAlign>>& alignOptions();
/// All eight caps, a divider before the arrows; the dash cap menu offers the first three.
[[nodiscard]] const std::vector<MenuOption<StrokeCap>>& capOptions();

/// The option title of the value; "Mixed" for mixed, none, or a value not offered.
[[nodiscard]] QString alignTitle(const Mixed<StrokeAlign>& align);
[[nodiscard]] QString capTitle(const Mixed<StrokeCap>& cap);
[[nodiscard]] QString sidesTitle(const std::optional<Sides>& sides);

/// The sides entry of the snapshot's per-side weights; none when they are mixed.
[[nodiscard]] std::optional<Sides> currentSides(const Mixed<std::optional<EdgeInsets4>>& sides);

/// Whether stroke edits touch a layer of `kind`.
[[nodiscard]] bool applies(NodeKind kind);

/// Applies `change` to the stroke of every selected layer but groups and slices; commits under
/// `name` on the commit phase.
void setStroke(Editor& editor, const std::string& name, NumberEdit::Phase phase,
               const std::function<void(StrokeProps&)>& change);

/// The weight field: the transformed weight (at least 0), one weight on every side, the weight's
/// variable binding removed; "Stroke weight".
void editWeight(Editor& editor, const NumberEdit& edit);

/// A choice of the sides menu on one layer's stroke.
void chooseSides(StrokeProps& stroke, Sides sides);
/// An edit of one side's weight, starting from the stroke's per-side weights or its one weight.
void editSide(StrokeProps& stroke, double EdgeInsets4::*side, const NumberEdit& edit);

/// The style menu: solid empties the pattern; dashed keeps a pattern and otherwise makes two equal
/// lengths of 4 × weight (2 when that is 2 or less).
void chooseDashed(StrokeProps& stroke, bool dashed);
void editDash(StrokeProps& stroke, const NumberEdit& edit);
void editGap(StrokeProps& stroke, const NumberEdit& edit);

/// The angle in degrees of a miter limit: 2 asin(1 / max(limit, 1)).
[[nodiscard]] double miterAngle(double limit);
/// The limit of an angle in degrees: 1 / sin(max(angle, 1) π / 360).
[[nodiscard]] double miterLimit(double angle);
void editMiterAngle(StrokeProps& stroke, const NumberEdit& edit);

} // namespace StrokeEdits
} // namespace pelto
