#pragma once

// The override groups of an instance layer. A layer inside an instance mirrors a layer of the main
// component; its `overrides` holds the texts below for the groups changed on the instance, which no
// longer follow the component. Collaboration names its overridable groups with the same texts.
// `Node::overrideKeys` and `Node::adopt` (declared with `Node`) apply the groups.

#include <array>
#include <string_view>

namespace pelto::OverrideKey {

inline constexpr std::string_view name = "name";
inline constexpr std::string_view visible = "visible";
inline constexpr std::string_view locked = "locked";
inline constexpr std::string_view opacity = "opacity";
inline constexpr std::string_view blendMode = "blendMode";
/// `fills` and `fillStyle`: a style id rides with what it styles.
inline constexpr std::string_view fills = "fills";
/// `strokes` and `strokeStyle`.
inline constexpr std::string_view strokes = "strokes";
inline constexpr std::string_view stroke = "stroke";
/// `effects` and `effectStyle`.
inline constexpr std::string_view effects = "effects";
/// `corners` and `cornerSmoothing`.
inline constexpr std::string_view corners = "corners";
/// `text` and `textStyle`.
inline constexpr std::string_view text = "text";
/// The size of an instance. Recorded by the write path when an instance is resized; never produced
/// by `Node::overrideKeys`, since inner layers always take their component layer's size.
inline constexpr std::string_view size = "size";
inline constexpr std::string_view layout = "layout";
/// `layoutGrids` and `gridStyle`.
inline constexpr std::string_view layoutGrids = "layoutGrids";
inline constexpr std::string_view exportSettings = "exportSettings";
/// `componentID`: which component a nested instance shows.
inline constexpr std::string_view component = "component";
inline constexpr std::string_view propValues = "propValues";
inline constexpr std::string_view clipsContent = "clipsContent";
/// `bindings` and `explicitModes`.
inline constexpr std::string_view bindings = "bindings";
inline constexpr std::string_view reactions = "reactions";
/// `sizingH`, `sizingV` and the four size bounds.
inline constexpr std::string_view sizing = "sizing";
inline constexpr std::string_view arc = "arc";
/// `pointCount` and `starRatio`.
inline constexpr std::string_view shape = "shape";

/// Every group, in the order of the table above.
inline constexpr std::array<std::string_view, 23> all{
    name,       visible,      locked,   opacity,   blendMode, fills,       strokes,        stroke,
    effects,    corners,      text,     size,      layout,    layoutGrids, exportSettings, component,
    propValues, clipsContent, bindings, reactions, sizing,    arc,         shape};

} // namespace pelto::OverrideKey
