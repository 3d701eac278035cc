#include "core/document/file/PayloadWriter.h"

#include "core/coding/Record.h"

#include "base/ParallelFor.h"
#include "core/coding/CodingError.h"
#include "core/coding/JsonWriter.h"

#include <mutex>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace pelto::DocumentFile {

namespace {

// Long enough that a run costs far more than handing it to a thread, short enough that eight
// threads share a 100,000-layer document evenly.
constexpr std::size_t layersPerRun = 1024;

/// Buffers kept between writes. A write takes what it needs and gives it all back, so the pool holds
/// at most what the busiest moment needed.
class BufferPool {
public:
    std::vector<TextBuffer> take(std::size_t count) {
        std::vector<TextBuffer> taken(count);
        const std::lock_guard lock(lock_);
        for (std::size_t i = 0; i < count && !free_.empty(); ++i) {
            taken[i] = std::move(free_.back());
            free_.pop_back();
            taken[i].clear();
        }
        return taken;
    }

    void give(std::vector<TextBuffer>& buffers) {
        const std::lock_guard lock(lock_);
        for (TextBuffer& buffer : buffers)
            if (buffer.capacity() > 0)
                free_.push_back(std::move(buffer));
    }

private:
    std::mutex lock_;
    std::vector<TextBuffer> free_;
};

BufferPool& bufferPool() {
    static BufferPool pool;
    return pool;
}

/// Writes the layers into one buffer per run of `layersPerRun`, the runs in parallel; within a run
/// the layers are separated by commas, between runs the caller puts them.
void writeLayerRuns(const std::vector<const Node*>& nodes, std::span<TextBuffer> runs,
                    const EncodeOptions& options) {
    parallelFor(runs.size(), [&](std::size_t run) {
        JsonWriter w(runs[run], options);
        const std::size_t begin = run * layersPerRun;
        const std::size_t end = std::min(nodes.size(), begin + layersPerRun);
        for (std::size_t i = begin; i < end; ++i)
            Coder<Node>::write(*nodes[i], w);
    });
}

void writeStamps(const PayloadRefs& refs, JsonWriter& w) {
    w.beginObject();
    for (const auto& [key, groups] : refs.syncStamps) {
        w.key(key);
        writeValue(*groups, w);
    }
    w.endObject();
}

std::string spliced(const TextBuffer& head, std::span<const TextBuffer> runs, const TextBuffer& tail) {
    std::size_t total = head.size() + tail.size() + runs.size();
    for (const TextBuffer& run : runs)
        total += run.size();
    std::string out;
    out.reserve(total);
    out.append(head.view());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        out.append(runs[i].view());
    }
    out.append(tail.view());
    return out;
}

/// A payload holding copies of what `refs` borrows, for the tree encoder's error path.
Payload owning(const Payload& payload, const PayloadRefs& refs) {
    Payload copy = payload;
    copy.nodes.clear();
    for (const Node* node : refs.nodes)
        copy.nodes.push_back(*node);
    copy.syncStamps.clear();
    for (const auto& [key, groups] : refs.syncStamps)
        copy.syncStamps.emplace(key, *groups);
    return copy;
}

} // namespace

std::string writePayloadText(const Payload& payload) {
    PayloadRefs refs;
    refs.nodes.reserve(payload.nodes.size());
    for (const Node& node : payload.nodes)
        refs.nodes.push_back(&node);
    refs.syncStamps.reserve(payload.syncStamps.size());
    for (const auto& [key, groups] : payload.syncStamps)
        refs.syncStamps.emplace_back(key, &groups);
    return writePayloadText(payload, refs);
}

std::string writePayloadText(const Payload& payload, const PayloadRefs& refs) {
    const EncodeOptions options{NodeForm::compact};
    const std::size_t runCount = (refs.nodes.size() + layersPerRun - 1) / layersPerRun;
    std::vector<TextBuffer> buffers = bufferPool().take(runCount + 2);
    struct GiveBack {
        std::vector<TextBuffer>& buffers;
        ~GiveBack() { bufferPool().give(buffers); }
    } giveBack{buffers};
    TextBuffer& head = buffers[0];
    TextBuffer& tail = buffers[1];
    const std::span<TextBuffer> runs(buffers.data() + 2, runCount);

    try {
        JsonWriter w(head, options);
        w.beginObject();
        forEachFieldInKeyOrder<Payload>([&](const auto& f) {
            using Member = std::remove_cvref_t<decltype(payload.*(f.member))>;
            if constexpr (std::is_same_v<Member, std::vector<Node>>) {
                // The array's brackets end the head and begin the tail; the runs go between.
                w.key(f.name);
                w.beginArray();
                w.continueIn(tail);
                writeLayerRuns(refs.nodes, runs, options);
                w.endArray();
            } else if constexpr (std::is_same_v<Member, SyncStampsByNode>) {
                w.key(f.name);
                writeStamps(refs, w);
            } else {
                writeField(f, payload, w, static_cast<const Payload*>(nullptr));
            }
        });
        w.endObject();
    } catch (const EncodingError&) {
        // The writer keeps no coding path; the tree encoder, on the same payload, fails with it.
        (void)encodeJson(owning(payload, refs));
        throw;
    }
    return spliced(head, runs, tail);
}

} // namespace pelto::DocumentFile
