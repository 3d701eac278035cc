#pragma once

// The pointer's questions about the current page of an editor: which layers lie under a page point
// (the hit path, outermost first), which of them a click selects, which containers let clicks pass
// to their children, which container receives a layer dropped at a point, and which layers a marquee
// catches. They read the editor as it is at the call and change nothing; missing layers are skipped.

#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <optional>
#include <set>
#include <vector>

namespace pelto {

class Editor;

namespace hits {

class HitIndex;

/// The hit path at page point `at`, outermost first; `tolerance` defaults to 3 view points in page
/// units. Layers in `ignoring` are skipped with their subtrees. With an `index`, large containers are
/// searched through it (HitIndex.h); the path is the same as without.
[[nodiscard]] std::vector<NodeID> hitPath(const Editor& editor, Point at,
                                          std::optional<double> tolerance = {},
                                          const std::set<NodeID>& ignoring = {}, HitIndex* index = nullptr);
/// Whether a click inside this container passes to its children: top-level sections and moodboard
/// frames, and such containers nested only in such containers (and pages).
[[nodiscard]] bool isClickThrough(const Editor& editor, NodeID id);
/// A page, or a frame-like layer or section standing on the page directly or through open sections.
[[nodiscard]] bool isOpenContainer(const Editor& editor, NodeID id);
/// The layer of a hit path that a click selects: the deepest with `deep`, else the first entry that
/// is neither entered (the page and the ancestors of selected layers) nor click-through.
[[nodiscard]] std::optional<NodeID> selectionTarget(const Editor& editor, const std::vector<NodeID>& path,
                                                    bool deep);
/// The deepest visible, unlocked frame, section, component or component set under the point that is
/// not excluded and not inside an instance, descending only into the topmost qualifying child at each
/// level; the current page when none qualifies.
[[nodiscard]] NodeID dropContainer(const Editor& editor, Point at, const std::set<NodeID>& excluding = {});
/// The layers a marquee catches, in visiting order: top-level layers, reaching into click-through
/// containers (and with `deep` into frames and sections) that it covers only in part.
[[nodiscard]] std::vector<NodeID> nodesInMarquee(const Editor& editor, const Rect& marquee, bool deep);

} // namespace hits
} // namespace pelto
