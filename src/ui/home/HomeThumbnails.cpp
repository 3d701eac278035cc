#include "ui/home/HomeThumbnails.h"

#include "base/PortableSHA256.h"
#include "core/document/tree/Document.h"
#include "render/scene/RenderOptions.h"
#include "render/scene/SceneRenderer.h"
#include "ui/home/HomeFiles.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <random>

namespace fs = std::filesystem;

namespace pelto {

struct HomeThumbnails::Job {
    std::map<std::uint64_t, Completion> waiters;
    std::atomic<bool> started{false};
    std::atomic<bool> cancelled{false};
};

namespace {

int workerCount() {
    const int n = QThread::idealThreadCount();
    if (n >= 8) {
        return 4;
    }
    if (n < 4) {
        return 2;
    }
    return n / 2;
}

} // namespace

HomeThumbnails::HomeThumbnails(std::optional<fs::path> directory, std::size_t memoryBytes, Executor executor,
                               QObject* parent)
    : QObject(parent), directory_(directory ? *directory : defaultDirectory()), memoryLimit_(memoryBytes),
      executor_(std::move(executor)) {
    if (!executor_) {
        pool_ = std::make_unique<QThreadPool>();
        pool_->setMaxThreadCount(workerCount());
        pool_->setObjectName(QStringLiteral("Pelto thumbnails"));
        QThreadPool* pool = pool_.get();
        executor_ = [pool](std::function<void()> work) { pool->start(std::move(work)); };
    }
}

HomeThumbnails::~HomeThumbnails() {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        for (auto& [key, job] : jobs_) {
            job->cancelled = true;
        }
    }
    if (pool_) {
        pool_->clear();
        pool_->waitForDone();
    }
}

fs::path HomeThumbnails::defaultDirectory() {
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) {
        cache = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    }
    return fs::path(cache.toStdString()) / "Pelto" / "thumbnails";
}

std::string HomeThumbnails::dateText(double seconds) {
    // Plain decimals for every date a file system gives; exponents only far outside them.
    char buffer[512];
    const double size = std::fabs(seconds);
    const bool plain = size == 0 || (size >= 1e-4 && size < 9007199254740992.0);
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds,
                                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    std::string text(buffer, result.ptr);
    if (std::isfinite(seconds) && text.find_first_of(".eE") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string HomeThumbnails::key(const std::string& path, double modified) {
    const std::string text = HomeFiles::standardized(path) + "|" + dateText(modified);
    const auto digest = PortableSHA256::digest(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < 16; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

double HomeThumbnails::fitScale(double width, double height, const Rect& b) {
    return std::min(
        {0.84 * width / std::max(b.width(), 1.0), 0.84 * height / std::max(b.height(), 1.0), 4.0});
}

std::optional<QImage> HomeThumbnails::render(const Document& document, int width, int height) {
    if (document.pages().empty()) {
        return std::nullopt;
    }
    const NodeID page = document.pages().front();
    const Node* pageNode = document.find(page);
    if (!pageNode) {
        return std::nullopt;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        image.bits(), CAIRO_FORMAT_ARGB32, width, height, static_cast<int>(image.bytesPerLine()));
    cairo_t* cr = cairo_create(surface);
    const RGBA bg = pageNode->background;
    cairo_set_source_rgba(cr, bg.r, bg.g, bg.b, 1.0);
    cairo_paint(cr);
    std::vector<NodeID> shown;
    for (NodeID child : document.children(page)) {
        if (const Node* n = document.find(child); n && n->visible) {
            shown.push_back(child);
        }
    }
    if (!shown.empty()) {
        const Rect b = document.absoluteBounds(std::span<const NodeID>(shown));
        if (!b.isNull() && !b.isInfinite() && (b.width() > 0 || b.height() > 0)) {
            const double s = fitScale(width, height, b);
            cairo_translate(cr, std::round((width - s * b.width()) / 2),
                            std::round((height - s * b.height()) / 2));
            cairo_scale(cr, s, s);
            cairo_translate(cr, -b.minX(), -b.minY());
            RenderOptions options;
            options.showLayoutGrids = false;
            options.minFeatureSize = 0.5;
            SceneRenderer::shared().renderLayers(document, shown, cr, s, options);
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return image;
}

std::optional<QImage> HomeThumbnails::load(const fs::path& file, const std::string& path) {
    QImage png;
    if (png.load(QString::fromStdString(file.string()), "PNG") && png.width() == pixelWidth &&
        png.height() == pixelHeight) {
        png.setDevicePixelRatio(2);
        return png;
    }
    std::optional<QImage> image;
    try {
        image = render(HomeFiles::readDocument(path));
    } catch (...) {
        // A file the reader refuses (damaged, too large, not ours) only loses its picture.
        return std::nullopt;
    }
    if (!image) {
        return std::nullopt;
    }
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    // Written beside and moved in, so a reader never sees half a PNG.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const fs::path scratch =
        file.parent_path() / ("." + file.filename().string() + "." + std::to_string(random()));
    if (image->save(QString::fromStdString(scratch.string()), "PNG")) {
        fs::rename(scratch, file, error);
        if (error) {
            fs::remove(scratch, error);
        }
    }
    image->setDevicePixelRatio(2);
    return image;
}

std::optional<QImage> HomeThumbnails::cached(const std::string& key) const {
    const auto found = index_.find(key);
    if (found == index_.end()) {
        return std::nullopt;
    }
    return found->second->second;
}

void HomeThumbnails::remember(const std::string& key, const QImage& image) {
    if (auto found = index_.find(key); found != index_.end()) {
        memoryBytesUsed_ -= static_cast<std::size_t>(found->second->second.sizeInBytes());
        lru_.erase(found->second);
        index_.erase(found);
    }
    lru_.emplace_front(key, image);
    index_[key] = lru_.begin();
    memoryBytesUsed_ += static_cast<std::size_t>(image.sizeInBytes());
    while (!lru_.empty() && (lru_.size() > memoryCount || memoryBytesUsed_ > memoryLimit_)) {
        memoryBytesUsed_ -= static_cast<std::size_t>(lru_.back().second.sizeInBytes());
        index_.erase(lru_.back().first);
        lru_.pop_back();
    }
}

std::optional<HomeThumbnails::Ticket> HomeThumbnails::request(const std::string& path, double modified,
                                                              Completion completion) {
    const std::string k = key(path, modified);
    if (auto found = index_.find(k); found != index_.end()) {
        // Most recently used first, so scrolling back keeps what is on screen.
        lru_.splice(lru_.begin(), lru_, found->second);
        completion(found->second->second);
        return std::nullopt;
    }
    const fs::path file = directory_ / (k + ".png");
    std::error_code error;
    if (!fs::exists(file, error) && !HomeFiles::isDownloaded(path)) {
        completion(std::nullopt);
        return std::nullopt;
    }
    std::unique_lock<std::mutex> guard(lock_);
    if (failed_.count(k)) {
        guard.unlock();
        completion(std::nullopt);
        return std::nullopt;
    }
    const std::uint64_t token = nextToken_++;
    if (auto found = jobs_.find(k); found != jobs_.end()) {
        found->second->waiters[token] = std::move(completion);
        return Ticket{k, token};
    }
    auto job = std::make_shared<Job>();
    job->waiters[token] = std::move(completion);
    jobs_[k] = job;
    guard.unlock();
    QPointer<HomeThumbnails> self(this);
    std::weak_ptr<Job> weakJob = job;
    executor_([self, weakJob, k, file, path] {
        const std::shared_ptr<Job> running = weakJob.lock();
        if (!running || running->cancelled) {
            return;
        }
        running->started = true;
        std::optional<QImage> image = load(file, path);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, k, image = std::move(image)]() mutable {
                if (self) {
                    self->finish(k, std::move(image));
                }
            },
            Qt::QueuedConnection);
    });
    return Ticket{k, token};
}

void HomeThumbnails::finish(const std::string& key, std::optional<QImage> image) {
    std::map<std::uint64_t, Completion> waiters;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (auto found = jobs_.find(key); found != jobs_.end()) {
            waiters = std::move(found->second->waiters);
            jobs_.erase(found);
        }
        if (!image) {
            failed_.insert(key);
        }
    }
    if (image) {
        remember(key, *image);
    }
    for (auto& [token, waiter] : waiters) {
        waiter(image);
    }
}

void HomeThumbnails::cancel(const Ticket& ticket) {
    const std::lock_guard<std::mutex> guard(lock_);
    const auto found = jobs_.find(ticket.key);
    if (found == jobs_.end()) {
        return;
    }
    found->second->waiters.erase(ticket.token);
    if (found->second->waiters.empty() && !found->second->started) {
        found->second->cancelled = true;
        jobs_.erase(found);
    }
}

std::size_t HomeThumbnails::jobCount() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return jobs_.size();
}

} // namespace pelto
