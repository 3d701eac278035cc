#pragma once

// The vector commands of the editor: joining two selected points or merging vector layers, deleting
// points while healing the path, splitting a vector into its separate parts, simplifying and
// offsetting. Each changes the document as one named undo step; the flags say whether the menu may
// offer a command.
//
// They work on the points of the interaction's open vector edit session, and on the selected vector
// and shape layers otherwise. A command that meets a damaged network (a segment end or loop entry
// naming nothing) throws `VectorNetworkError` with the reason and leaves the document as it was.

#include "core/model/NodeID.h"
#include "render/path/Stroker.h"

#include <optional>
#include <set>
#include <vector>

namespace pelto {

class Document;
class Editor;
class Interaction;
struct VectorNetwork;

namespace VectorCommands {

/// The session's layer and its selected points, when a session with selected points is open on a
/// layer that has a network.
struct PointSelection {
    NodeID node;
    std::set<std::int64_t> points;
};
[[nodiscard]] std::optional<PointSelection> pointSelection(const Editor& editor,
                                                           const Interaction& interaction);
/// The selected vector and shape layers without a selected ancestor and outside instances, in
/// document order.
[[nodiscard]] std::vector<NodeID> vectorLayers(const Editor& editor);

[[nodiscard]] bool canJoinSelection(const Editor& editor, const Interaction& interaction);
[[nodiscard]] bool canDeleteAndHeal(const Editor& editor, const Interaction& interaction);
[[nodiscard]] bool canSplitVector(const Editor& editor, const Interaction& interaction);
[[nodiscard]] bool canEditVectorShape(const Editor& editor, const Interaction& interaction);

/// Gives layer `id` the network (a shape becomes a vector with square corners) and fits its box.
void setVector(Document& doc, NodeID id, const VectorNetwork& network);

/// "Join selection" ("Smooth join selection"): two selected points, or two or more vector layers
/// merged into the first.
void joinSelection(Editor& editor, Interaction& interaction, bool smooth);
/// "Delete and heal": deletes the selected points, bridging the path over them.
void deleteAndHealSelection(Editor& editor, Interaction& interaction);
/// "Split vector": one layer for each separate part, in the split layer's place.
void splitVector(Editor& editor, Interaction& interaction);
/// "Simplify vector" within `tolerance` (the menu passes 0.75).
void simplifyVector(Editor& editor, Interaction& interaction, double tolerance);
/// "Offset vector": grows (positive) or shrinks the outlines by `distance`.
void offsetVector(Editor& editor, Interaction& interaction, double distance, LineJoin join);

} // namespace VectorCommands

} // namespace pelto
