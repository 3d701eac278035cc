#pragma once

// The changes of one committed step of one peer, under the one stamp that decides, group by group
// and entry by entry, whether they win over what another peer holds.

#include "core/coding/CompiledCoder.h"
#include "core/document/sync/SyncChange.h"
#include "core/document/sync/SyncStamp.h"

#include <vector>

namespace pelto {

struct SyncBatch {
    SyncStamp stamp;
    /// In the order the sender made them: document-level changes, then layer creates (parents before
    /// children), updates, and deletes last.
    std::vector<SyncChange> changes;

    bool operator==(const SyncBatch&) const = default;
    static SyncBatch schemaDefault() { return {}; }
    template <class Self = SyncBatch> static constexpr auto codingFields() {
        return std::tuple{field("stamp", &Self::stamp), field("changes", &Self::changes)};
    }
};

} // namespace pelto
