#pragma once

// Per layer, the serial of the latest change anywhere in its subtree: the document's write bookkeeping
// stamps a layer and its ancestors on every write, and renderers use the stamp as a cache key. Same
// layout and copy-on-write sharing as the node table (see LaneTable.h); 0 means never stamped.

#include "core/document/tree/LaneTable.h"
#include "core/model/NodeID.h"

#include <cstddef>
#include <cstdint>

namespace pelto {

class StampTable {
public:
    /// The stamp of `id`; 0 when it was never stamped.
    [[nodiscard]] std::uint64_t operator[](NodeID id) const noexcept {
        const std::uint64_t* slot = storage_.find(id);
        return slot ? *slot : 0;
    }

    /// Stores `stamp` for `id`. Stamps are serials and so never 0; storing 0 where nothing is stored
    /// makes no lane or block, as it would read back the same.
    void set(NodeID id, std::uint64_t stamp) { storage_.set(id, stamp); }

    /// Asks for the cache lines that stamping `id` goes to last, without waiting for them.
    void prefetch(NodeID id) const noexcept { storage_.prefetch(id); }

    /// Blocks the table keeps an entry for, placeholders included. For accounting and tests.
    [[nodiscard]] std::size_t blockCount() const noexcept { return storage_.blockCount(); }

    /// Slots held in all blocks, empty ones included. For accounting and tests.
    [[nodiscard]] std::size_t slotCount() const noexcept { return storage_.slotCount(); }

private:
    LaneTable<std::uint64_t> storage_;
};

} // namespace pelto
