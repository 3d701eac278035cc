#pragma once

// Pictures of the first page of design files for Home's cards and rows. Renders run on 2 to 4 worker
// threads; finished pictures are kept in memory (bounded by count and by bytes) and as PNG files of
// 576 × 324 pixels in the cache folder, named by a key of the file's path and modification date, so a
// changed file gets a new picture and an unchanged one is drawn once. Requests for one key while it
// renders share the render; a request withdrawn before its render starts cancels it when it was the
// only one.
//
// Files in listed folders are decoded unopened: a file the reader refuses, or that is not a regular
// file or a folder document, only loses its picture (its key is marked failed for the process).

#include "core/model/Geometry.h"

#include <QImage>
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

class QThreadPool;

namespace pelto {

class Document;

class HomeThumbnails final : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const std::optional<QImage>&)>;
    /// Runs one render job off the main thread (a thread pool of 2 to 4 when empty).
    using Executor = std::function<void(std::function<void()>)>;
    struct Ticket {
        std::string key;
        std::uint64_t token = 0;
        bool operator==(const Ticket&) const = default;
    };

    static constexpr int pixelWidth = 576;
    static constexpr int pixelHeight = 324;
    static constexpr std::size_t memoryCount = 800;

    /// A cache writing its PNG files into `directory` (the user's cache folder when empty), keeping at
    /// most `memoryBytes` of pictures in memory.
    explicit HomeThumbnails(std::optional<std::filesystem::path> directory = std::nullopt,
                            std::size_t memoryBytes = std::size_t{256} << 20, Executor executor = {},
                            QObject* parent = nullptr);
    ~HomeThumbnails() override;

    /// "$XDG_CACHE_HOME/Pelto/thumbnails".
    [[nodiscard]] static std::filesystem::path defaultDirectory();
    [[nodiscard]] const std::filesystem::path& directory() const { return directory_; }

    /// 32 lower-case hex digits: the first half of SHA-256 of "path|seconds-since-2001".
    [[nodiscard]] static std::string key(const std::string& path, double modified);
    /// The shortest text that reads back as `seconds`, keeping ".0" on whole numbers.
    [[nodiscard]] static std::string dateText(double seconds);
    /// The scale a page's visible layers with `bounds` are drawn at in a picture of that size.
    [[nodiscard]] static double fitScale(double width, double height, const Rect& bounds);
    /// The first page drawn at `width` × `height` pixels, or nothing without a page.
    [[nodiscard]] static std::optional<QImage> render(const Document& document, int width = pixelWidth,
                                                      int height = pixelHeight);

    /// The picture held in memory for `key`, if any.
    [[nodiscard]] std::optional<QImage> cached(const std::string& key) const;
    /// Asks for the picture of a file. `completion` runs on the main thread: at once (before this
    /// returns) when the answer is known, else when the render ends. The ticket identifies an open
    /// request for `cancel`.
    std::optional<Ticket> request(const std::string& path, double modified, Completion completion);
    void cancel(const Ticket& ticket);
    /// Renders queued or running (the snapshot writer waits for none).
    [[nodiscard]] std::size_t jobCount() const;
    /// Bytes of pictures held in memory.
    [[nodiscard]] std::size_t memoryUsed() const { return memoryBytesUsed_; }
    [[nodiscard]] std::size_t memoryEntries() const { return lru_.size(); }

private:
    struct Job;
    /// The body of a job: the PNG when it decodes, else a render written as a PNG.
    [[nodiscard]] static std::optional<QImage> load(const std::filesystem::path& file,
                                                    const std::string& path);
    void finish(const std::string& key, std::optional<QImage> image);
    void remember(const std::string& key, const QImage& image);

    std::filesystem::path directory_;
    std::size_t memoryLimit_;
    Executor executor_;
    std::unique_ptr<QThreadPool> pool_;
    mutable std::mutex lock_;
    std::map<std::string, std::shared_ptr<Job>> jobs_;
    std::set<std::string> failed_;
    std::uint64_t nextToken_ = 1;
    // Memory, main thread only: most recent first.
    std::list<std::pair<std::string, QImage>> lru_;
    std::unordered_map<std::string, std::list<std::pair<std::string, QImage>>::iterator> index_;
    std::size_t memoryBytesUsed_ = 0;
};

} // namespace pelto
