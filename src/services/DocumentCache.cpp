#include "services/DocumentCache.h"

#include "base/CRC32.h"
#include "core/document/file/DocumentFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>

namespace pelto {

namespace {

using Identity = FileStorage::FileIdentity;

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

struct FileState {
    Identity key;
    DocumentCache::Stamp stamp;
};

/// Only regular files have a state worth caching: a folder, a device or a pipe never does.
std::optional<FileState> stateOf(const struct stat& info) {
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    return FileState{Identity{info.st_dev, info.st_ino},
                     DocumentCache::Stamp{nanoseconds(info.st_mtim), nanoseconds(info.st_ctim),
                                          static_cast<std::int64_t>(info.st_size)}};
}

std::optional<FileState> probe(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return stateOf(info);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

struct ReadFile {
    FileState state;
    std::vector<std::uint8_t> bytes;
};

/// The whole file with the state it had while it was read; nothing when it cannot be read, is too
/// large, or changed during the read (a writer was busy with it).
std::optional<ReadFile> readSteadily(const std::filesystem::path& path) {
    // Non-blocking, so that a pipe put where the file was cannot hold the worker.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0)
        return std::nullopt;
    struct stat before {};
    if (::fstat(file.get(), &before) != 0)
        return std::nullopt;
    const std::optional<FileState> state = stateOf(before);
    if (!state || state->stamp.size > DocumentCache::largestPrewarmed)
        return std::nullopt;
    ReadFile out{*state, std::vector<std::uint8_t>(static_cast<std::size_t>(state->stamp.size) + 1)};
    std::size_t filled = 0;
    while (filled < out.bytes.size()) {
        const ssize_t n = ::read(file.get(), out.bytes.data() + filled, out.bytes.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    struct stat after {};
    if (filled != static_cast<std::size_t>(state->stamp.size) || ::fstat(file.get(), &after) != 0)
        return std::nullopt;
    const std::optional<FileState> end = stateOf(after);
    if (!end || !(end->stamp == state->stamp))
        return std::nullopt;
    out.bytes.resize(filled);
    return out;
}

} // namespace

DocumentCache::DocumentCache(std::shared_ptr<EditorClock> clock, QObject* parent)
    : DocumentCache(std::move(clock), Hooks{}, parent) {}

DocumentCache::DocumentCache(std::shared_ptr<EditorClock> clock, Hooks hooks, QObject* parent)
    : QObject(parent), clock_(std::move(clock)), hooks_(std::move(hooks)) {
    if (!hooks_.decode)
        hooks_.decode = [](std::span<const std::uint8_t> container) {
            return DocumentFile::document(container);
        };
}

DocumentCache::~DocumentCache() {
    std::lock_guard lock(mutex_);
    closing_ = true;
    queued_.clear();
}

std::optional<DocumentCache::Stamp> DocumentCache::stamp(const std::filesystem::path& path) {
    const std::optional<FileState> state = probe(path);
    return state ? std::optional<Stamp>(state->stamp) : std::nullopt;
}

// ---- Prewarming

void DocumentCache::prewarm(const std::vector<std::filesystem::path>& files) {
    // The file system is asked outside the lock; the lock only guards the tables.
    std::vector<std::pair<Queued, Stamp>> candidates;
    for (std::size_t i = 0; i < std::min(files.size(), filesPerPrewarm); ++i) {
        const std::optional<FileState> state = probe(files[i]);
        if (!state || state->stamp.size > largestPrewarmed)
            continue;
        if (hooks_.isLocal && !hooks_.isLocal(files[i]))
            continue;
        candidates.push_back({Queued{files[i], state->key}, state->stamp});
    }
    {
        std::lock_guard lock(mutex_);
        queued_.clear();
        for (auto& [job, current] : candidates) {
            if (running_ && running_->key == job.key)
                continue;
            if (const auto it = entries_.find(job.key); it != entries_.end() && it->second.stamp == current)
                continue;
            const bool listed = std::any_of(queued_.begin(), queued_.end(),
                                            [&key = job.key](const Queued& q) { return q.key == key; });
            if (!listed)
                queued_.push_back(std::move(job));
        }
    }
    pump();
}

void DocumentCache::prewarmOnHover(const std::optional<std::filesystem::path>& file) {
    const std::uint64_t serial = ++hoverSerial_;
    if (!file)
        return;
    clock_->schedule(hoverDelay, this, [this, serial, path = *file] {
        if (serial == hoverSerial_)
            prewarm({path});
    });
}

void DocumentCache::pump() {
    std::unique_lock lock(mutex_);
    if (closing_ || running_ || queued_.empty())
        return;
    Queued job = std::move(queued_.front());
    queued_.pop_front();
    running_ = Running{job.key, ++serial_};
    lock.unlock();
    worker_.async([this, job = std::move(job)] { decodeJob(job); });
}

void DocumentCache::decodeJob(Queued job) {
    std::optional<ReadFile> file = readSteadily(job.path);
    std::optional<Document> document;
    std::uint32_t checksum = 0;
    if (file) {
        checksum = CRC32::checksum(file->bytes);
        try {
            document = hooks_.decode(file->bytes);
        } catch (const std::exception&) {
            // Prewarming reports nothing: the open decodes the file itself and shows its error.
        }
    }
    {
        std::lock_guard lock(mutex_);
        if (document)
            store(file->state.key, Entry{file->state.stamp, checksum, std::move(*document), 0});
        running_.reset();
    }
    decodeEnded_.notify_all();
    pump();
}

void DocumentCache::store(FileStorage::FileIdentity key, Entry entry) {
    entry.stored = ++stores_;
    entries_.insert_or_assign(key, std::move(entry));
    for (;;) {
        std::int64_t layers = 0;
        std::int64_t bytes = 0;
        for (const auto& [_, e] : entries_) {
            layers += e.document.nodeCount();
            bytes += e.stamp.size;
        }
        if (entries_.size() <= maxEntries && layers <= maxLayers && bytes <= maxBytes)
            return;
        if (entries_.size() < 2)
            return; // one document stays even when it alone is over a budget
        const auto oldest =
            std::min_element(entries_.begin(), entries_.end(),
                             [](const auto& a, const auto& b) { return a.second.stored < b.second.stored; });
        entries_.erase(oldest);
    }
}

// ---- Opening

Document DocumentCache::document(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    std::optional<FileState> state = probe(file);
    std::unique_lock lock(mutex_);
    if (state && running_ && running_->key == state->key) {
        // Wait for the running decode of this very file instead of decoding it a second time.
        const std::uint64_t serial = running_->serial;
        if (hooks_.waiting) {
            lock.unlock();
            hooks_.waiting();
            lock.lock();
        }
        decodeEnded_.wait_for(lock, std::chrono::duration<double>(hooks_.decodeWait),
                              [&] { return !running_ || running_->serial != serial; });
        lock.unlock();
        state = probe(file);
        lock.lock();
    }
    // The checksum is taken only when an entry of this very state is there to be handed over: far
    // cheaper than the decode it saves, but a pass over every byte of a large file when there is none.
    const auto candidate = [&] {
        const auto it = state ? entries_.find(state->key) : entries_.end();
        return it != entries_.end() && it->second.stamp == state->stamp &&
                       it->second.stamp.size == static_cast<std::int64_t>(bytes.size())
                   ? it
                   : entries_.end();
    };
    if (candidate() != entries_.end()) {
        lock.unlock();
        const std::uint32_t checksum = CRC32::checksum(bytes);
        lock.lock();
        const auto it = candidate();
        if (it != entries_.end() && it->second.checksum == checksum) {
            Document cached = std::move(it->second.document);
            entries_.erase(it);
            return cached;
        }
    }
    lock.unlock();
    return hooks_.decode(bytes);
}

// ---- State

bool DocumentCache::isReady(const std::filesystem::path& file) const {
    const std::optional<FileState> state = probe(file);
    if (!state)
        return false;
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(state->key);
    return it != entries_.end() && it->second.stamp == state->stamp;
}

bool DocumentCache::isBusy() const {
    std::lock_guard lock(mutex_);
    return running_.has_value() || !queued_.empty();
}

void DocumentCache::removeAll() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    queued_.clear();
}

void DocumentCache::waitUntilIdle() {
    for (;;) {
        worker_.waitUntilIdle();
        if (!isBusy())
            return;
    }
}

} // namespace pelto
