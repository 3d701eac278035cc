#pragma once

// Other writers' batches that only the live link brought, held (and saved with the file) until the
// store delivers them or their writer gives its number up. Nothing but the store's delivery or a
// retirement would ever take one out, so what a writer's batches may take is bounded here, on the one
// road every batch takes in (live receipt and a file's read-back alike): a member who sends live
// batches and never stores them, or a crafted file, cannot make a copy hold and re-save more.
//
// The bounds are far past honest use. A batch the store takes is at most 1 MiB (its record limit); an
// honest writer's live-only batches are those the store has not delivered yet, a few while it lags and
// a few thousand after hours of editing while it cannot be reached. Past a bound the writer's oldest
// batches go first: the newest are the ones its own copy is least likely to have stored.

#include "core/document/sync/SyncBatch.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace pelto {

class HeardBatches {
public:
    /// Per writer: 4096 batches, or 256 maximal batches' worth of bytes.
    static constexpr std::size_t maxPerWriter = 4096;
    static constexpr std::size_t maxBytesPerWriter = std::size_t{256} << 20;
    /// For all writers together.
    static constexpr std::size_t maxInAll = 16384;
    static constexpr std::size_t maxBytesInAll = std::size_t{1} << 30;

    /// Keeps `batch` unless one under its stamp is kept already; then drops the oldest batches of the
    /// writer (and, past the bound for all, of the writer that holds the most) until the bounds hold.
    void add(SyncBatch batch);
    void erase(const SyncStamp& stamp);
    [[nodiscard]] bool empty() const { return batches_.empty(); }
    [[nodiscard]] const std::map<SyncStamp, SyncBatch>& batches() const { return batches_; }
    /// In stamp order.
    [[nodiscard]] std::vector<SyncBatch> list() const;

    /// `batches` as a holder keeps them, in stamp order.
    [[nodiscard]] static std::vector<SyncBatch> bounded(std::vector<SyncBatch> batches);

private:
    struct Held {
        /// The counters of the writer's batches kept: its oldest first.
        std::set<std::uint64_t> counters;
        std::size_t bytes = 0;
    };
    [[nodiscard]] bool overBound(std::uint32_t client) const;
    void dropOldestOf(std::uint32_t client);
    /// The writer that holds the most batches (`byCount`) or bytes.
    [[nodiscard]] std::uint32_t largestWriter(bool byCount) const;
    void tell(std::uint32_t client);

    std::map<SyncStamp, SyncBatch> batches_;
    std::map<SyncStamp, std::size_t> sizes_;
    std::map<std::uint32_t, Held> writers_;
    std::size_t allBytes_ = 0;
    /// Writers whose bound was reached, each told of once.
    std::set<std::uint32_t> told_;
};

} // namespace pelto
