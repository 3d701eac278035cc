#pragma once

// Components deleted while the document is shared. The layers of an instance never travel between
// peers: each peer builds them from the component. So a component a peer deletes is not dropped but
// kept whole out of the tree, as a tombstone: every peer goes on applying the changes others made to
// it meanwhile, and builds instances placed meanwhile from it, so that all of them show the same.
//
// A tombstone's root names no parent (the parent its tree group names is kept in the document's
// `SyncState`), so no walk from a page reaches it: it is not listed or drawn. The file keeps it, out
// of the tree as here, so that a peer that reopens the document goes on applying what others change.
// Only a peer's re-creation of the root (undoing the delete) brings it back into the tree.

#include "core/document/sync/SyncStamp.h"
#include "core/document/tree/Document.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace pelto::detail {

/// Whether `id` is the root of a tombstone.
[[nodiscard]] bool isTombstone(const Document& doc, NodeID id);

/// The root of the tombstone that holds the layer (the layer itself included), or none.
[[nodiscard]] std::optional<NodeID> tombstoneHolding(const Document& doc, NodeID id);

/// Whether the layer is stored and in no tombstone.
[[nodiscard]] bool isLive(const Document& doc, NodeID id);

/// Of the layers a batch deletes, those kept in a tombstone, each with the root of its tombstone, as
/// the tree `doc` shows them: a component among the deleted layers whose deleted ancestors are no
/// components is a root, and the deleted layers on an unbroken chain of deleted layers up to it stay
/// with it. Every other deleted layer goes.
[[nodiscard]] std::map<NodeID, NodeID> keptInTombstones(const Document& doc, const std::set<NodeID>& deleted);

/// Takes the stored layer out of the tree as the root of a tombstone, with its whole subtree.
void bury(Document& doc, NodeID root);

/// Records that the stored layer, deleted, stays in the tombstone that holds it.
void markDeleted(Document& doc, NodeID id);

/// The root of the tombstone holding the layer when the layer was deleted with it (the root itself
/// included), or none.
[[nodiscard]] std::optional<NodeID> deletedInTombstone(const Document& doc, NodeID id);

/// After a step that removed them, puts back from `since` the subtrees of the roots of `kept` (as
/// `keptInTombstones` gives it) as tombstones, without recording them in the step. Layers the step
/// kept elsewhere stay where they are.
void buryRemoved(Document& doc, const Document& since, const std::map<NodeID, NodeID>& kept);

/// Forgets that `id` was deleted into a tombstone (as its root or with it), and the stamp of its
/// burial; the caller links it into the tree again.
void unbury(Document& doc, NodeID id);

/// The key under which a tombstone's root keeps, among its group stamps, the stamp of the delete that
/// made it a root. No group of that name travels: every peer records it from the delete it merges
/// (the sender from the batch it makes), so peers that merged the same deletes hold the same stamp.
/// Two deletes of one root keep the earlier. Roots from files written before it have none.
inline const std::string burialStampKey = "burial";

/// Beside it, the latest stamp of a delete that made the root a root, so that a root two deletes
/// buried is told from one that a single delete buried whatever the order in which they arrived.
inline const std::string lastBurialStampKey = "burialLast";

/// Records `stamp` as the stamp of a delete that made `root` a tombstone's root: the earliest and
/// the latest such stamps are kept.
void recordBurial(Document& doc, NodeID root, const SyncStamp& stamp);

/// The stamp of the delete that made `root` a tombstone's root, or none.
[[nodiscard]] std::optional<SyncStamp> burialStamp(const Document& doc, NodeID root);

/// Whether every delete recorded as having made `root` a root carries `stamp` (false when none is
/// recorded). Roots from files that kept only the earliest stamp are judged by it.
[[nodiscard]] bool buriedOnlyBy(const Document& doc, NodeID root, const SyncStamp& stamp);

/// Forgets the burial stamp of a layer that is no tombstone's root any more.
void forgetBurial(Document& doc, NodeID id);

} // namespace pelto::detail
