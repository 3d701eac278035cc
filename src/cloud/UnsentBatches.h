#pragma once

// The change batches of a shared document that its file holds but the sharing store has not confirmed,
// kept in the file's "unsent.json" entry. A batch waits in the transport until the store takes it; a
// save while the store cannot be written (locked, stopped, out of reach) would otherwise keep the
// change in the file alone, and a program that then ends never sends it: a copy that joins later never
// gets it. The next run that connects the file sends the kept batches again under their own stamps,
// as a slow network would have delivered them; a batch the store already holds counts as sent.
//
// A file without the entry (every file of an earlier version) has nothing unsent.
//
// Beside its own batches the entry keeps what the copy holds for its peers and would lose when the
// program ends: other writers' batches that only the live link brought ("heard"), which this copy sends
// if their writer gives its number up without having stored them, and the client numbers this copy
// gave up that the store has not yet recorded as given up ("retiring"). An earlier version reads the
// entry's batches and passes over the rest.

#include "cloud/CloudProject.h"
#include "core/document/sync/SyncBatch.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace pelto::UnsentBatches {

inline constexpr const char* entryName = "unsent.json";

/// What a copy keeps for its peers beside its own batches.
struct ForPeers {
    /// Other writers' batches only the live link brought, in the document and not yet in the store.
    std::vector<SyncBatch> heard;
    /// Each client number given up and not yet recorded so in the store, with the counter its writing
    /// goes through.
    std::map<std::uint32_t, std::uint64_t> retiring;

    [[nodiscard]] bool empty() const { return heard.empty() && retiring.empty(); }
};

/// The entry's bytes: the zone's names and the batches, each coded as the store's batch records code it,
/// and what the copy keeps for its peers. Throws the coder's errors.
[[nodiscard]] std::vector<std::uint8_t>
entry(const CloudProjectRef& ref, const std::vector<SyncBatch>& batches, const ForPeers& forPeers = {});

/// The batches a container keeps for `ref`'s zone, in the order they were made. None when the container
/// has no entry or one for another zone (a file shared again as a new project sends from its snapshot);
/// an entry that does not decode is logged and gives none.
[[nodiscard]] std::vector<SyncBatch> read(std::span<const std::uint8_t> container,
                                          const CloudProjectRef& ref);

/// What a container keeps for its peers in `ref`'s zone; nothing when it keeps nothing for that zone.
/// An entry whose part for the peers does not decode is logged and gives nothing.
[[nodiscard]] ForPeers readForPeers(std::span<const std::uint8_t> container, const CloudProjectRef& ref);

/// The zone (its zone and owner names, owned when the owner is this user's placeholder; no title)
/// whose batches the container keeps, or nothing when it has no readable entry.
[[nodiscard]] std::optional<CloudProjectRef> zone(std::span<const std::uint8_t> container);

} // namespace pelto::UnsentBatches
