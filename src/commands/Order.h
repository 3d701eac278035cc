#pragma once

// Where layers sit in the layer tree: bring forward or to the front, send backward or to the back,
// drops of layers panel rows into another parent, and the arrow keys in an auto-layout flow.

#include "commands/CommandFrame.h"

#include <optional>
#include <vector>

namespace pelto::commands {

enum class StackMove {
    front,    ///< "Bring to front"
    back,     ///< "Send to back"
    forward,  ///< "Bring forward": one place, a block of selected neighbours as a whole
    backward, ///< "Send backward"
};

/// Reorders the top-level selected layers not inside an instance among their siblings, each parent
/// on its own, as one step. Nothing changes the selection; a move that changes no order records
/// nothing.
void moveInStack(Editor& editor, StackMove move);

/// Moves `layers` (their top-level ones) into `parent`, directly behind `below` when it is one of the
/// parent's other children, else in front of all; they keep their places on the page and their
/// relative order ("Move layer" or "Move layers"). Ignored for a parent that cannot hold layers or
/// lies inside an instance; layers that contain the parent, lie inside an instance or are the parent
/// are left out. The whole drop is refused when it would put an instance inside its own component.
void moveLayers(Editor& editor, const std::vector<NodeID>& layers, NodeID parent,
                std::optional<NodeID> below);

/// The arrow keys on layers of an auto-layout flow: moves the selected flow children by `dx` or `dy`
/// (-1, 0 or 1) places along the flow ("Move"; in a grid, down is one row of cells). Returns whether
/// the key was taken; false lets the caller nudge the selection instead.
bool moveInFlow(Editor& editor, int dx, int dy);

} // namespace pelto::commands
