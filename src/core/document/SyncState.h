#pragma once

// A document's merge bookkeeping: its Lamport clock and, per layer field group and per document entry,
// the stamp of the last batch that set it. The document core only creates and stores this value; the
// collaboration code reads and writes it.

#include "core/document/SyncStamp.h"
#include "core/model/NodeID.h"

#include <cstdint>
#include <map>
#include <string>

namespace pelto {

/// Per layer, the stamp of each sync group (by group name) that a batch has set.
using NodeStamps = std::map<NodeID, std::map<std::string, SyncStamp>>;

struct SyncState {
    /// A new batch takes clock + 1 as its counter; a merged batch raises the clock to its counter.
    std::uint64_t clock = 0;
    NodeStamps nodeStamps;
    /// Keyed "style:", "variable:", "collection:" or "comment:" followed by the entry's id, and "name"
    /// for the document name. Images carry no stamp.
    std::map<std::string, SyncStamp> entryStamps;

    bool operator==(const SyncState&) const = default;
};

/// The per-layer stamps as stored in the document file: an object keyed by each layer id in decimal
/// text, whose values are objects from group name to stamp. Reading skips keys that are not a decimal
/// unsigned 64-bit number, so a damaged key costs that layer's stamps and nothing else. Writing keeps
/// every entry it is given; choosing which layers to store is the caller's.
template <> struct Coder<NodeStamps> {
    static Json encode(const NodeStamps& stamps, const Encoder& e);
    static NodeStamps decode(const Decoder& d);
};

} // namespace pelto
