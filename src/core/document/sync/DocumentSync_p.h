#pragma once

// Helpers shared by the collaboration source files; not for use outside them.

#include "core/document/sync/NodeChange.h"
#include "core/document/tree/Document.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {
class DecodeSession;
}

namespace pelto::detail {

// ---- Shared by collecting, merging and previews

/// Links into the lists of the given layers, just stored, the layers that name one of them as their
/// parent without being listed: layers that waited out of the tree for a parent that comes back.
void adoptDetached(Document& doc, const std::set<NodeID>& parents);

/// The key under which a layer's stamps hold the stamp of the last write that made that instance show
/// another component. It names no group and travels nowhere: it tells a change made to the layers the
/// instance showed before, which every peer that merged the swap first has built afresh, from a change
/// to layers that are still there. The stamp of the group "component" cannot tell: a changed override
/// set sends that group again with an unchanged value.
inline const std::string swapStampKey = "swap";

/// Records `stamp` under `swapStampKey` for each of `ids` that is an instance in `now` and showed
/// another component in `before`, unless a later stamp is recorded there already.
void recordSwaps(Document& now, const Document& before, const std::set<NodeID>& ids, const SyncStamp& stamp);

/// The stamp recorded under `swapStampKey` for the layer, or none.
[[nodiscard]] std::optional<SyncStamp> swapStamp(const Document& doc, NodeID id);

/// Where the latest write of a group `g` of a layer asked an instance to follow its component, the
/// stamp of the latest write before it that set a value, under `valueStampPrefix` + g (zero when
/// none did). A layer that is not an instance has no component to follow: it shows the value of that
/// write, whichever of the two a peer merged first. Written to files with the other stamps; a file
/// without such keys reads as every latest write having set a value.
inline const std::string valueStampPrefix = "value:";

/// Keeps the value stamps of a layer after `stamp` won the groups `won` of `change`; `before` is the
/// layer's stamps before that (null for none). Does nothing for a change that asks nothing to
/// follow, on a layer that holds no value stamp.
void recordValueStamps(GroupStamps& now, const GroupStamps* before, const NodeChange& change,
                       const std::vector<std::string>& won, const SyncStamp& stamp);

/// Whether the stamps hold a value stamp of any group.
[[nodiscard]] bool holdsValueStamps(const GroupStamps& stamps);

/// The stamp of the latest write of `group` that set a value, where a later write asked the layer
/// to follow its component; none where the latest write set a value.
[[nodiscard]] std::optional<SyncStamp> valueStamp(const GroupStamps& stamps, const std::string& group);

/// Holds the value `from` shows in `group` as the layer's held value there (see
/// `SyncState::heldValues`); a value that cannot be written holds none.
void holdValue(SyncState& state, NodeID id, const std::string& group, const Node& from);

/// Drops the layer's held values of the groups that no longer hold a value stamp: their latest
/// write set a value, which the layer shows.
void dropUnheldValues(SyncState& state, NodeID id);

/// The layer's held value of `group`, or null.
[[nodiscard]] const std::string* heldValue(const SyncState& state, NodeID id, const std::string& group);

/// The group of the held records (`SyncState::held`) that say, for a path inside an instance, the
/// stamp of the latest write of its "component" that chose another component than the write that
/// stands there. Such a record names no values and is never sent: every peer keeps it alike from the
/// "component" writes it holds, whatever the order they came in, and a change made below the path
/// before its stamp was made to layers that a later choice replaced. Of two writes that differ, the
/// earlier is the latest choosing otherwise: the one arriving when it is the earlier, else the one
/// that stood so far, which came after every write choosing otherwise than it.
inline const std::string otherChoiceGroup = "otherChoice";

/// Before `change`, stamped `stamp`, is held: where it writes the component of a layer inside an
/// instance, and the held write of that component there chose another one, holds that record.
/// `chosen` reads the component a held change writes.
void holdOtherChoice(SyncState& state, const NodeChange& change, const SyncStamp& stamp,
                     std::optional<NodeID> written,
                     const std::function<std::optional<NodeID>(const NodeChange&)>& chosen);

/// What a write of a step set on an instance outside instances: the groups and a layer holding their
/// values.
struct WrittenLook {
    Node values;
    std::vector<std::string> groups;
};

/// Keeps `SyncState::writtenLooks` after a step (an own step or a merge) that changed the layers `ids`
/// of `doc`, which was `before` until then; `written` holds the step's writes to instances outside
/// instances. A group the step wrote holds its value where the instance shows another; one a step
/// changed without writing it (the instance followed its component) holds the value it showed before,
/// unless it holds one already. Layers that are no instance outside instances hold none.
void keepWrittenLooks(Document& doc, const Document& before, const std::set<NodeID>& ids,
                      const std::map<NodeID, WrittenLook>& written);

/// Writes "Pelto sync: " and the message to the error stream.
void logSync(std::string_view message);

/// Reads the values of layer changes into layers. A create is first read strictly as a whole layer;
/// every other change, and a create that fails that, is read tolerantly: a missing field takes its
/// value in a fresh layer. One reader serves one merge, so the fresh layer's fields are worked out
/// once.
class NodeValueReader {
public:
    NodeValueReader();
    ~NodeValueReader();
    NodeValueReader(const NodeValueReader&) = delete;
    NodeValueReader& operator=(const NodeValueReader&) = delete;

    struct Incoming {
        Node node;
        /// Whether the values name the kind; without it `node` has the fresh layer's kind.
        bool namesKind = false;
    };

    /// How a create's values are read.
    enum class Creates {
        strictFirst, ///< as a whole layer, tolerantly only when that fails (merging)
        tolerant,    ///< like any other change (previews show what they can)
    };

    /// The layer the values describe, or none when they are not a JSON object of layer fields.
    [[nodiscard]] std::optional<Incoming> read(const NodeChange& change,
                                               Creates creates = Creates::strictFirst);

private:
    // Behind a pointer so that the files sharing this header do not all parse the JSON library.
    std::unique_ptr<DecodeSession> session_;
};

} // namespace pelto::detail
