#pragma once

// Repairs of a tree read from a file that keep every layer the file holds. A file can name a parent
// that is not stored, or parents that form a cycle (which the tree repair breaks); the layers there
// are stored but on no page, so nobody sees them and the next save, which writes only what the
// listed pages reach, would drop them. The children lists of the file still say where such a layer
// belongs, and that is where it goes back.

#include "core/document/tree/Document.h"

#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pelto::DocumentFile {

/// The layers as a file gave them, before the tree repair made the children lists follow the parent
/// fields: a copy of the document's table taken then, which shares every box the repair leaves alone.
using FileChildren = NodeTable;

/// One layer put back on a page.
struct Placement {
    NodeID layer;
    NodeID parent;
    bool operator==(const Placement&) const = default;
};

/// Puts back every stored layer that no listed page reaches and that is the top of its branch (a
/// layer other than a page with no parent, or with a parent that is not stored): under the first
/// reachable layer whose file children list names it, else at the end of the first page. Its
/// subtree comes with it, and a branch put back can take in others that it lists. Pages that no
/// list names stay as they are, and so do the tops in `keptOut` (what a shared document's merges keep
/// out of the tree). Needs a tree without parent cycles and at least one listed page; returns the
/// placements in the order made. Linear in the layers.
std::vector<Placement> placeUnreachableLayers(Document& doc, const FileChildren& listed,
                                              const std::unordered_set<NodeID>& keptOut = {});

/// Moves every layer whose parent is of a kind that holds no children (a rectangle given a child by
/// a file, or the partner of a parent cycle the tree repair broke), where nothing would ever draw it:
/// under the layer whose file children list names it when that one holds children and is not inside
/// the layer, keeping its transform; else under the nearest ancestor that holds children, keeping its
/// place on the canvas. Returns the moves in the order made. Linear in the layers.
std::vector<Placement> placeChildrenOfLeaves(Document& doc, const FileChildren& listed);

} // namespace pelto::DocumentFile
