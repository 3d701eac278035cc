#pragma once

// The changes made to layers inside instances, kept by path. A layer inside an instance is one this
// peer built for itself, and which such layers stand depends on the order in which changes arrived:
// a nested instance that showed another component for a while, or a layer a peer has not got yet
// (its structure still differs there), leaves a change with no layer to land on. So every such
// change is kept under its path and stamp, and the layers show what the kept changes say.

#include "core/coding/CompiledCoder.h"
#include "core/document/sync/NodeChange.h"
#include "core/document/sync/SyncStamp.h"
#include "core/model/NodeID.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pelto {

class Document;
class HeldChanges;
struct PropValue;
struct SyncState;

/// A change to a layer inside an instance, with the stamp of its batch.
struct HeldChange {
    NodeChange change;
    SyncStamp stamp;

    bool operator==(const HeldChange&) const = default;
    template <class Self = HeldChange> static constexpr auto codingFields() {
        return std::tuple{field("change", &Self::change), field("stamp", &Self::stamp)};
    }
};

/// The held changes in the order they were made or arrived, indexed by path and by outermost instance,
/// so that keeping a change and finding those of one layer or one instance cost the same in a store of
/// any size. Each change is shared between copies of the store and each index is one block, so that the
/// copy a step makes of a store that the document before it shares costs little.
struct HeldStore {
    /// Null for a change that a later one took every group from, until the store is compacted; the
    /// indexes name only the others.
    std::vector<std::shared_ptr<const HeldChange>> entries;
    std::size_t live = 0;
    /// (hash of the path, entry), ascending: the entries of a path in order, among those of any other
    /// path of the same hash.
    std::vector<std::pair<std::size_t, std::uint32_t>> byRef;
    /// (hash of the outermost instance, entry), ascending.
    std::vector<std::pair<std::size_t, std::uint32_t>> byRoot;

    void add(HeldChange change);
    /// Takes a held entry out.
    void drop(std::uint32_t entry);
    /// Drops the emptied entries once they are as many as the others.
    void compactIfSparse();
    /// Builds the indexes of entries that are all held, in one pass (a store read from a file).
    void reindex();
    /// The entries of the path, in order.
    [[nodiscard]] std::vector<std::uint32_t> at(const NodeRef& ref) const;
    /// The entries inside the outermost instance, in order.
    [[nodiscard]] std::vector<std::uint32_t> under(NodeID root) const;
    /// The entry to write, copied first when another copy of the store shares it.
    [[nodiscard]] HeldChange& write(std::uint32_t entry);
};

/// The held changes to the layer `ref` names, in the order they were kept.
[[nodiscard]] std::vector<const HeldChange*> heldAt(const HeldChanges& held, const NodeRef& ref);

/// The held changes inside the outermost instance `root`, in the order they were kept.
[[nodiscard]] std::vector<const HeldChange*> heldUnder(const HeldChanges& held, NodeID root);

/// Every held change, in the order they were kept.
[[nodiscard]] std::vector<const HeldChange*> heldInOrder(const HeldChanges& held);

/// The held changes inside any of the outermost instances `roots`, in the order they were kept.
[[nodiscard]] std::vector<const HeldChange*> heldUnder(const HeldChanges& held,
                                                       const std::set<NodeID>& roots);

/// Notes where a step that changed the layers `nodes` of `doc` (from `since`) may have changed what
/// a held change finds: the outermost instance around each, and every instance when a layer inside a
/// component chose another component or other property values (what the layers below its copies
/// show, and the stamps that say whether a change counts there, follow it).
void noteChangedLayers(HeldChanges& held, const Document& doc, const Document& since,
                       std::span<const NodeID> nodes);

/// Whether a change to the layer `id` of `doc` that carries `groups` changes what the held changes
/// inside every copy of it count on: a choice of a layer inside a component.
[[nodiscard]] bool changesChoiceInComponent(const Document& doc, NodeID id,
                                            const std::vector<std::string>& groups);

/// Keeps an update to a layer inside an instance under its stamp. Of each group only the latest write
/// stands, whichever order the writes came in: earlier held changes to the same path lose the groups
/// this one carries, and this one is kept only with the groups no later one carries. The override
/// set says which of a change's own groups its sender overrode, so it goes with the last of them. A
/// change kept already (a batch delivered again) is not kept twice. Does nothing for other changes.
void holdChange(SyncState& state, const NodeChange& change, const SyncStamp& stamp);

/// The prefix of the key under which an instance's stamps hold, per component property, the stamp
/// of the latest write of its property values that chose another component for that property than
/// the latest write does. A change made inside a nested instance that the property chooses, stamped
/// before it, was made to layers that a choice after it replaced. Worked out from the writes every
/// peer merges, so it is alike everywhere, whatever the order of arrival; written to files with the
/// other stamps.
inline const std::string choiceStampPrefix = "choice:";

/// Keeps the choice stamps of a layer whose property values `written`, stamped `stamp`, arrive while
/// it shows `shown` under the stamps `stamps` (before they take the write).
void recordChoices(std::map<std::string, SyncStamp>& stamps, const std::map<std::string, PropValue>& shown,
                   const std::map<std::string, PropValue>& written, const SyncStamp& stamp);

/// The key under which an instance's stamps hold the stamp of the latest write of its component
/// that chose another one than the latest write does; see `choiceStampPrefix`.
inline const std::string componentChoiceKey = "choice";

/// Keeps the component choice stamp of a layer showing the component `shown` whose component
/// `written`, stamped `stamp`, arrives (before its stamps take the write).
void recordComponentChoice(std::map<std::string, SyncStamp>& stamps, std::optional<NodeID> shown,
                           std::optional<NodeID> written, const SyncStamp& stamp);

/// The stamp under `choiceStampPrefix` for the property, or none.
[[nodiscard]] std::optional<SyncStamp> choiceStamp(const std::map<std::string, SyncStamp>& stamps,
                                                   const std::string& propertyID);

} // namespace pelto
