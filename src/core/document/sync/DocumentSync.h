#pragma once

// Collaboration on a document value: turning a step into a stamped batch, merging a peer's batch last
// writer wins per field group and per document entry, reverting one's own step without undoing what
// peers did since, and showing peers' unfinished gestures.
//
//     Document before = doc;                          // at the start of a step
//     ... edit doc ...
//     if (auto batch = makeBatch(doc, before, doc.takeChanges().ids()))
//         send(*batch);
//
//     Document beforeMerge = doc;                     // on a peer
//     std::vector<NodeID> moved = apply(doc, batch);
//     if (!moved.empty())                             // it broke a cycle of moves: tell the others
//         send(*makeBatch(doc, beforeMerge, moved));
//
// Nothing here reports to the caller: a change that cannot be read, names a missing layer or does
// not fit is skipped. The operations run on the caller's thread on the document it owns.

#include "core/document/sync/NodeRef.h"
#include "core/document/sync/PreviewEntry.h"
#include "core/document/sync/SyncBatch.h"
#include "core/document/tree/Document.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace pelto {

/// Whether collecting changes also compares the document's name, styles, collections, variables,
/// images and comments, or only the named layers.
enum class DocumentLevel { excluded, included };

namespace DocumentSync {

// ---- Naming layers between peers

/// How peers name the layer: its own id, or for a layer inside an instance the outermost instance
/// and the source ids down to the layer. A layer inside a nested instance mirrors a layer that each
/// peer built for itself under ids of its own; its source id is followed on, through such layers, to
/// the component layer every peer shares. None for a missing layer or a broken chain of source ids.
[[nodiscard]] std::optional<NodeRef> ref(const Document& doc, NodeID id);
/// The local layer a reference names, or none.
[[nodiscard]] std::optional<NodeID> resolve(const Document& doc, const NodeRef& ref);

// ---- Collecting

/// The changes that turn `since` into `doc` for the given layers (repeats count once) and, with
/// `DocumentLevel::included`, for the document-level entries. Creates come first, parents before
/// children, then updates, then deletes. A layer that cannot be written as JSON (a non-finite number
/// in a field it would send) is left out and logged.
///
/// What every peer works out for itself from a component does not travel: the layers inside an
/// instance send only the groups they override, an instance only the groups it holds of its own. A
/// changed override set travels with the values of the groups it names; outside instances, a layer
/// whose set names anything (an instance, or a frame that kept its set when detached) sends the set
/// with every overridable group it writes, and a write of such a group without the set says that its
/// sender does not override it. A detached instance travels whole, and its former layers as creates.
/// Changes neither document.
[[nodiscard]] std::vector<SyncChange> syncChanges(const Document& doc, const Document& since,
                                                  std::span<const NodeID> nodes, DocumentLevel level);
/// The document-level and layer changes since `since`, stamped with the next clock value, whose
/// stamps the document records as its own; none (and no change to the clock) when nothing changed.
std::optional<SyncBatch> makeBatch(Document& doc, const Document& since, std::span<const NodeID> nodes);

// ---- Merging

/// Counters this far above the local clock, or in the top half of the range, are not believed: such
/// a batch would push the clock to where the next own batches wrap and lose every comparison.
inline constexpr std::uint64_t maxClockJump = std::uint64_t{1} << 32;
inline constexpr std::uint64_t maxPlausibleCounter = std::uint64_t{1} << 63;

/// Merges a peer's batch, last writer wins per layer group and per document entry; deletes always
/// apply. Then the instances of the components the batch changed (or took layers from), and the
/// instances it brought, follow their components, and the changes to instance layers are applied.
/// Returns the layers moved out of the way of an arriving layer that would otherwise have closed a
/// cycle, in the order moved; the caller sends a batch for them. A batch with an implausible counter
/// (see above) is skipped whole and logged.
std::vector<NodeID> apply(Document& doc, const SyncBatch& batch);

// ---- Reverting one's own step

/// Moves the layers of a step from the versions `from` towards `to` (undo: before the step; redo:
/// after it): removes what `to` lacks, re-creates what `from` lacks (parents first; a layer whose
/// parent has gone is not re-created), and puts back each changed group whose recorded stamp is one
/// of `stamps`, the batches that carried the step. A null or missing box is an absent layer. Returns
/// the layers removed, re-created or changed. Stamps are not touched.
std::set<NodeID> revertOwnStep(Document& doc, const std::map<NodeID, NodeBox::Ptr>& to,
                               const std::map<NodeID, NodeBox::Ptr>& from, const std::set<SyncStamp>& stamps);

/// Answers whether a group or document entry still shows the reverted step's own work, from the stamp
/// recorded for it (null when it was never sent or received).
using OwnStamp = std::function<bool(const SyncStamp* recorded)>;

/// The same, with the choice of groups made by `own`: a step made before the document was shared
/// carries no stamps, and is reverted where no peer has written since.
std::set<NodeID> revertOwnStepWhere(Document& doc, const std::map<NodeID, NodeBox::Ptr>& to,
                                    const std::map<NodeID, NodeBox::Ptr>& from, const OwnStamp& own);

// ---- Live previews of peers' gestures

/// Shows one peer's unfinished gesture (layer creates and updates; everything else is skipped),
/// ignoring stamps. Returns what is needed to take it off, in the order of the changes.
std::vector<PreviewEntry> applyPreview(Document& doc, std::span<const SyncChange> changes);
/// Takes off a preview, last entry first. A group that something else changed since the editor
/// recorded `shown` keeps that change.
void revertPreview(Document& doc, std::span<const PreviewEntry> entries);

} // namespace DocumentSync

} // namespace pelto
