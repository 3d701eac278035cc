#pragma once

// The change batches of a shared document that its file holds but the sharing store has not confirmed,
// kept in the file's "unsent.json" entry. A batch waits in the transport until the store takes it; a
// save while the store cannot be written (locked, stopped, out of reach) would otherwise keep the
// change in the file alone, and a program that then ends never sends it: a copy that joins later never
// gets it. The next run that connects the file sends the kept batches again under their own stamps,
// as a slow network would have delivered them; a batch the store already holds counts as sent.
//
// A file without the entry (every file of an earlier version) has nothing unsent.

#include "cloud/CloudProject.h"
#include "core/document/sync/SyncBatch.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pelto::UnsentBatches {

inline constexpr const char* entryName = "unsent.json";

/// The entry's bytes: the zone's names and the batches, each coded as the store's batch records code it.
/// Throws the coder's errors.
[[nodiscard]] std::vector<std::uint8_t> entry(const CloudProjectRef& ref,
                                              const std::vector<SyncBatch>& batches);

/// The batches a container keeps for `ref`'s zone, in the order they were made. None when the container
/// has no entry or one for another zone (a file shared again as a new project sends from its snapshot);
/// an entry that does not decode is logged and gives none.
[[nodiscard]] std::vector<SyncBatch> read(std::span<const std::uint8_t> container,
                                          const CloudProjectRef& ref);

/// The zone (its zone and owner names, owned when the owner is this user's placeholder; no title)
/// whose batches the container keeps, or nothing when it has no readable entry.
[[nodiscard]] std::optional<CloudProjectRef> zone(std::span<const std::uint8_t> container);

} // namespace pelto::UnsentBatches
