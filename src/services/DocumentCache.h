#pragma once

// Documents decoded before the user opens them. Home asks for the first files it lists and, after a
// short hover, for the file under the pointer; a worker thread ("pelto.document-cache") reads and
// decodes them one at a time and keeps a handful. Opening a file then reads its bytes as usual and
// asks `document`: a prewarmed document of exactly that file state is handed over (once), otherwise
// the bytes are decoded on the spot. The cache only saves time: every document it gives equals what
// decoding the given bytes would give.
//
//     DocumentCache cache(clock);
//     cache.prewarm(firstListedFiles);         // Home
//     cache.prewarmOnHover(fileUnderPointer);  // Home, on enter; std::nullopt on leave
//     Document doc = cache.document(path, bytesJustRead);
//
// Files are told apart by device and inode, so two paths to one file (a symbolic link, "..", a hard
// link) share one entry. A file's state is its modification and status-change times and its size;
// an entry serves an open only while the file still has the state it was read in and the bytes
// given are the bytes the entry was decoded from (same length and checksum): file times move in
// steps of a few milliseconds, so a rewrite of equal length can keep the state of the old contents.
//
// Memory is bounded by three budgets (4 documents, 80,000 layers, 300,000,000 file bytes), the
// least recently stored going first; a single document stays even when it alone is over a budget.
// `removeAll` drops everything, which is also what the application does under memory pressure.
//
// `prewarm`, `prewarmOnHover` and `document` run on the main thread; `isReady`, `isBusy` and
// `removeAll` from any thread.

#include "core/document/tree/Document.h"
#include "editor/EditorClock.h"
#include "services/FileStorage.h"
#include "services/SerialQueue.h"

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace pelto {

class DocumentCache final : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t filesPerPrewarm = 4;
    /// Larger files are never prewarmed.
    static constexpr std::int64_t largestPrewarmed = 150'000'000;
    static constexpr std::size_t maxEntries = 4;
    /// Layers summed over the entries.
    static constexpr std::int64_t maxLayers = 80'000;
    /// File bytes summed over the entries.
    static constexpr std::int64_t maxBytes = 300'000'000;
    /// Seconds the pointer rests on a file before it is prewarmed.
    static constexpr double hoverDelay = 0.15;

    using Decode = std::function<Document(std::span<const std::uint8_t> container)>;

    /// What the cache is built on; an empty function takes the default.
    struct Hooks {
        /// Turns file bytes into a document; called on the worker and on the main thread, so it must
        /// be safe to run twice at once. Default: the document file reader.
        Decode decode;
        /// Whether the file's contents are on this machine, so reading them starts no download (the
        /// cloud folder answers for its files). Default: every file is local.
        std::function<bool(const std::filesystem::path&)> isLocal;
        /// Called on the main thread when an open starts waiting for the decode of its own file.
        std::function<void()> waiting;
        /// Seconds an open waits for the running decode of its file before decoding the bytes itself.
        double decodeWait = 10;
    };

    /// The state of a file: when its contents and its status last changed (nanoseconds since the
    /// epoch) and its size in bytes.
    struct Stamp {
        std::int64_t modified = 0;
        std::int64_t changed = 0;
        std::int64_t size = 0;
        bool operator==(const Stamp&) const = default;
    };

    explicit DocumentCache(std::shared_ptr<EditorClock> clock = EditorClock::system(),
                           QObject* parent = nullptr);
    DocumentCache(std::shared_ptr<EditorClock> clock, Hooks hooks, QObject* parent = nullptr);
    /// Drops the queue and waits for a running decode to end.
    ~DocumentCache() override;

    /// Replaces the queue with those of the first four files that are worth decoding: not the file
    /// being decoded now, readable, at most `largestPrewarmed` bytes, local, and not already cached in
    /// their current state. Failures are never reported; such a file simply gets no entry.
    void prewarm(const std::vector<std::filesystem::path>& files);
    /// Cancels the pending hover prewarm; with a file, prewarms it after `hoverDelay`.
    void prewarmOnHover(const std::optional<std::filesystem::path>& file);

    /// The document for `bytes`, just read from `file`: the cached one when it was read from the
    /// file's current state (and it leaves the cache), else the bytes decoded. When the file is being
    /// decoded now, waits for that decode first, at most `Hooks::decodeWait`. Throws what decoding the
    /// bytes throws.
    [[nodiscard]] Document document(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

    /// Whether a document read from the file's current state is cached.
    [[nodiscard]] bool isReady(const std::filesystem::path& file) const;
    /// Whether a decode runs or files are queued.
    [[nodiscard]] bool isBusy() const;
    /// Empties the cache and the queue; a running decode finishes and may store its result.
    void removeAll();
    /// Blocks until no decode runs and none is queued (tests, tools).
    void waitUntilIdle();

    /// The state of the file at `path` (following links), or nothing when it cannot be read.
    [[nodiscard]] static std::optional<Stamp> stamp(const std::filesystem::path& path);

private:
    struct Entry {
        Stamp stamp;
        std::uint32_t checksum = 0; // CRC-32 of the bytes decoded
        Document document;
        std::uint64_t stored = 0; // order of storing: the smallest is evicted first
    };
    struct Queued {
        std::filesystem::path path;
        FileStorage::FileIdentity key;
    };
    struct Running {
        FileStorage::FileIdentity key;
        std::uint64_t serial = 0;
    };

    void pump();
    void decodeJob(Queued job);
    /// With `mutex_` held.
    void store(FileStorage::FileIdentity key, Entry entry);

    std::shared_ptr<EditorClock> clock_;
    Hooks hooks_;
    std::uint64_t hoverSerial_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable decodeEnded_;
    std::map<FileStorage::FileIdentity, Entry> entries_;
    std::deque<Queued> queued_;
    std::optional<Running> running_;
    std::uint64_t serial_ = 0;
    std::uint64_t stores_ = 0;
    bool closing_ = false;

    // Last, so that it stops (finishing a running decode) before the state above goes.
    SerialQueue worker_{"pelto.document-cache"};
};

} // namespace pelto
