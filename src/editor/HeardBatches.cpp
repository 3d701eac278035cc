#include "editor/HeardBatches.h"

#include "core/coding/Coder.h"
#include "core/coding/JsonWriter.h"
#include "core/coding/Record.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace pelto {

namespace {

/// The bytes the batch takes in a saved file.
std::size_t codedSize(const SyncBatch& batch) {
    try {
        TextBuffer text;
        writeJsonText(batch, text);
        return text.size();
    } catch (const std::exception&) {
        // A batch that cannot be coded is not saved either; it still counts against the writer's number.
        return 0;
    }
}

} // namespace

void HeardBatches::add(SyncBatch batch) {
    const SyncStamp stamp = batch.stamp;
    if (batches_.contains(stamp))
        return;
    const std::size_t size = codedSize(batch);
    batches_.emplace(stamp, std::move(batch));
    sizes_.emplace(stamp, size);
    Held& writer = writers_[stamp.client];
    writer.counters.insert(stamp.counter);
    writer.bytes += size;
    allBytes_ += size;
    // A batch past the byte bound on its own goes too, and the writer's entry with it.
    while (overBound(stamp.client)) {
        tell(stamp.client);
        dropOldestOf(stamp.client);
    }
    while (batches_.size() > maxInAll || allBytes_ > maxBytesInAll) {
        const std::uint32_t largest = largestWriter(batches_.size() > maxInAll);
        tell(largest);
        dropOldestOf(largest);
    }
}

void HeardBatches::erase(const SyncStamp& stamp) {
    const auto size = sizes_.find(stamp);
    if (size == sizes_.end())
        return;
    allBytes_ -= size->second;
    const auto writer = writers_.find(stamp.client);
    writer->second.bytes -= size->second;
    writer->second.counters.erase(stamp.counter);
    if (writer->second.counters.empty())
        writers_.erase(writer);
    sizes_.erase(size);
    batches_.erase(stamp);
}

std::vector<SyncBatch> HeardBatches::list() const {
    std::vector<SyncBatch> out;
    out.reserve(batches_.size());
    for (const auto& [stamp, batch] : batches_)
        out.push_back(batch);
    return out;
}

std::vector<SyncBatch> HeardBatches::bounded(std::vector<SyncBatch> batches) {
    HeardBatches held;
    for (SyncBatch& batch : batches)
        held.add(std::move(batch));
    return held.list();
}

bool HeardBatches::overBound(std::uint32_t client) const {
    const auto writer = writers_.find(client);
    return writer != writers_.end() &&
           (writer->second.counters.size() > maxPerWriter || writer->second.bytes > maxBytesPerWriter);
}

void HeardBatches::dropOldestOf(std::uint32_t client) {
    const auto writer = writers_.find(client);
    if (writer != writers_.end())
        erase({*writer->second.counters.begin(), client});
}

std::uint32_t HeardBatches::largestWriter(bool byCount) const {
    std::uint32_t largest = 0;
    std::size_t most = 0;
    for (const auto& [client, held] : writers_)
        if (const std::size_t measure = byCount ? held.counters.size() : held.bytes; measure >= most) {
            largest = client;
            most = measure;
        }
    return largest;
}

void HeardBatches::tell(std::uint32_t client) {
    if (told_.insert(client).second)
        std::fprintf(stderr,
                     "Pelto sync: client %u's live batches the store has not delivered pass what is kept "
                     "for it; its oldest are let go\n",
                     client);
}

} // namespace pelto
