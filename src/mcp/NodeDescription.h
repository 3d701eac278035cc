#pragma once

// The compact JSON forms in which layers are described to agents: a summary row, a tree of summaries
// within a depth and a shared budget, and the detail of one layer with its paints, strokes, corners,
// effects, auto layout, sizing, constraints, text, component data and variable bindings.
//
// Defaults are left out, numbers are rounded to hundredths (halves away from zero), colours are hex
// strings, enumerations are written by name and layer ids are decimal strings. Every form reads one
// consistent document value and changes nothing.

#include "core/coding/Json.h"
#include "core/model/NodeID.h"

#include <cstdint>
#include <map>
#include <string>

namespace pelto {

class Document;
struct Node;
struct Paint;
struct Effect;
struct AutoLayout;
struct TextData;

namespace NodeDescription {

[[nodiscard]] Json summary(const Document& document, NodeID id);
/// Lowers `budget` by one for every layer described; children front-most first when `frontFirst`.
[[nodiscard]] Json tree(const Document& document, NodeID id, int depth, std::int64_t& budget,
                        bool frontFirst);
[[nodiscard]] Json detail(const Document& document, NodeID id);
[[nodiscard]] Json paint(const Paint& paint);
[[nodiscard]] Json effect(const Effect& effect);
[[nodiscard]] Json layout(const AutoLayout& layout);
[[nodiscard]] Json text(const TextData& text);
/// Binding key -> variable id, from the layer's own table, its paints, effects, text fills and reactions.
[[nodiscard]] std::map<std::string, std::string> bindings(const Node& node);
/// The value times 100, rounded with halves away from zero, divided by 100.
[[nodiscard]] double rounded(double value);

} // namespace NodeDescription

} // namespace pelto
