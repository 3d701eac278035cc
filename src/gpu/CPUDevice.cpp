#include "gpu/CPUDevice.h"

#include "base/WorkerPool.h"
#include "gpu/CPUImage_p.h"
#include "gpu/CPUKernels_p.h"
#include "gpu/CompletingCommandBuffer_p.h"
#include "gpu/DeviceChecks_p.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace pelto::GPU {

int mipLevelCount(int width, int height) {
    int levels = 1;
    for (int side = std::max(width, height); side > 1; side /= 2)
        ++levels;
    return levels;
}

std::shared_ptr<DeviceBuffer> ComputeDevice::makeBufferFrom(std::span<const std::byte> bytes) {
    std::shared_ptr<DeviceBuffer> buffer = makeBuffer(bytes.size());
    if (buffer && !bytes.empty())
        std::memcpy(buffer->contents().data(), bytes.data(), bytes.size());
    return buffer;
}

namespace {

using cpu::CPUBuffer;
using cpu::CPUImage;

// Resources of another device read as unbound.
CPUBuffer* cpuBuffer(const std::shared_ptr<DeviceBuffer>& b) {
    return dynamic_cast<CPUBuffer*>(b.get());
}
CPUImage* cpuImage(const std::shared_ptr<DeviceImage>& i) {
    return dynamic_cast<CPUImage*>(i.get());
}

class CPUCommandBuffer;

void copyBetween(const std::shared_ptr<DeviceImage>& source, ImageRegion region,
                 const std::shared_ptr<DeviceImage>& destination, int toX, int toY) {
    CPUImage* from = cpuImage(source);
    CPUImage* to = cpuImage(destination);
    if (!from || !to || !regionInside(region, from->width(), from->height()) ||
        !regionInside({toX, toY, region.width, region.height}, to->width(), to->height()))
        return;
    const CPUImage::Level& src = from->level(0);
    CPUImage::Level& dst = to->level(0);
    const std::size_t rowBytes = std::size_t(region.width) * 4;
    const auto srcRow = [&](int y) {
        return &src.rgba[(std::size_t(region.y + y) * std::size_t(src.width) + std::size_t(region.x)) * 4];
    };
    const auto dstRow = [&](int y) {
        return &dst.rgba[(std::size_t(toY + y) * std::size_t(dst.width) + std::size_t(toX)) * 4];
    };
    if (from != to) {
        for (int y = 0; y < region.height; ++y)
            std::memcpy(dstRow(y), srcRow(y), rowBytes);
        return;
    }
    // Rows are copied through a scratch copy, so an image may be copied onto itself.
    std::vector<std::uint8_t> rows(rowBytes * std::size_t(region.height));
    for (int y = 0; y < region.height; ++y)
        std::memcpy(&rows[std::size_t(y) * rowBytes], srcRow(y), rowBytes);
    for (int y = 0; y < region.height; ++y)
        std::memcpy(dstRow(y), &rows[std::size_t(y) * rowBytes], rowBytes);
}

// Whether the copies out of a raster's target can be written straight from its tiles, and if so
// the copies and, per tile, those that read it. Only when that gives every destination the pixels
// the copies would: each copy reads only pixels the tiles write (inside the target's drawn area and
// its image), and no destination is the target, another copy's destination or an image the raster
// reads, so the order in which tiles finish cannot show.
bool foldCopies(const RasterBindings& b, const cpu::RasterContext& c, std::vector<cpu::FoldedCopy>& folded,
                std::vector<std::uint32_t>& start, std::vector<std::uint32_t>& list) {
    if (b.copies.empty())
        return false;
    const std::int64_t ox = c.constants.outOffset[0], oy = c.constants.outOffset[1];
    const std::int64_t right = std::min<std::int64_t>(ox + c.constants.info[0], c.out->width());
    const std::int64_t bottom = std::min<std::int64_t>(oy + c.constants.info[1], c.out->height());
    std::vector<const DeviceImage*> read = {b.out.get(), b.effectContent.get(), b.effectBlurred.get(),
                                            b.effectBackdrop.get()};
    for (const auto& image : b.images)
        read.push_back(image.get());
    for (const ImageCopy& copy : b.copies) {
        CPUImage* into = cpuImage(copy.into);
        const ImageRegion& r = copy.region;
        if (!into || std::find(read.begin(), read.end(), into) != read.end())
            return false;
        read.push_back(into);
        // A copy that copyImage would skip is left out; one reading pixels the tiles do not write
        // keeps the whole dispatch unfolded.
        if (!regionInside(r, c.out->width(), c.out->height()) ||
            !regionInside({copy.toX, copy.toY, r.width, r.height}, into->width(), into->height()))
            continue;
        if (r.x < ox || r.y < oy || r.x + std::int64_t{r.width} > right ||
            r.y + std::int64_t{r.height} > bottom)
            return false;
        folded.push_back({into, r, copy.toX, copy.toY});
    }
    const std::size_t tilesX = c.constants.info[2], tilesY = c.constants.info[3];
    // Per tile, the copies meeting it: counted, then placed.
    start.assign(tilesX * tilesY + 1, 0);
    const auto tiles = [&](const cpu::FoldedCopy& f, auto&& visit) {
        const std::int64_t x0 = (f.region.x - ox) / tileSize,
                           x1 = (f.region.x + f.region.width - 1 - ox) / tileSize;
        const std::int64_t y0 = (f.region.y - oy) / tileSize,
                           y1 = (f.region.y + f.region.height - 1 - oy) / tileSize;
        for (std::int64_t ty = y0; ty <= y1 && ty < std::int64_t(tilesY); ++ty)
            for (std::int64_t tx = x0; tx <= x1 && tx < std::int64_t(tilesX); ++tx)
                visit(std::size_t(ty) * tilesX + std::size_t(tx));
    };
    for (const cpu::FoldedCopy& f : folded)
        tiles(f, [&](std::size_t t) { ++start[t + 1]; });
    for (std::size_t t = 0; t < tilesX * tilesY; ++t)
        start[t + 1] += start[t];
    list.assign(start.back(), 0);
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < folded.size(); ++i)
        tiles(folded[i], [&](std::size_t t) { list[next[t]++] = std::uint32_t(i); });
    return true;
}

} // namespace

struct CPUDevice::Impl {
    explicit Impl(Options o) : options(o), pool(o.threads) {
        options.kernels.span = validSpan(options.kernels.span);
        queueThread = std::thread([this] { loop(); });
    }
    ~Impl() {
        {
            const std::lock_guard guard(lock);
            stopping = true;
        }
        wake.notify_all();
        queueThread.join();
    }

    void enqueue(std::shared_ptr<CPUCommandBuffer> buffer);
    void loop();

    Options options;
    WorkerPool pool;
    std::mutex lock;
    std::condition_variable wake;
    // Committed buffers in commit order, each with the failure it is to report instead of running.
    std::deque<std::pair<std::shared_ptr<CPUCommandBuffer>, std::optional<std::string>>> queue;
    std::optional<std::string> failNext;
    bool stopping = false;
    std::thread queueThread;
};

namespace {

class CPUCommandBuffer final : public CompletingCommandBuffer,
                               public std::enable_shared_from_this<CPUCommandBuffer> {
public:
    explicit CPUCommandBuffer(CPUDevice::Impl& device) : device_(device) {}

    void copyBufferToImage(std::shared_ptr<DeviceBuffer> source, std::size_t offset, std::size_t bytesPerRow,
                           std::shared_ptr<DeviceImage> destination, int level, ImageRegion region) override {
        record([source, offset, bytesPerRow, destination, level, region] {
            CPUBuffer* from = cpuBuffer(source);
            CPUImage* to = cpuImage(destination);
            if (!from || !to || level < 0 || level >= to->levels())
                return;
            CPUImage::Level& l = to->level(level);
            if (!regionInside(region, l.width, l.height) ||
                !bytesInside(from->size(), offset, bytesPerRow, region))
                return;
            for (int y = 0; y < region.height; ++y)
                std::memcpy(
                    &l.rgba[(std::size_t(region.y + y) * std::size_t(l.width) + std::size_t(region.x)) * 4],
                    from->data() + offset + std::size_t(y) * bytesPerRow, std::size_t(region.width) * 4);
        });
    }

    void copyImageToBuffer(std::shared_ptr<DeviceImage> source, int level, ImageRegion region,
                           std::shared_ptr<DeviceBuffer> destination, std::size_t offset,
                           std::size_t bytesPerRow) override {
        record([source, level, region, destination, offset, bytesPerRow] {
            CPUImage* from = cpuImage(source);
            CPUBuffer* to = cpuBuffer(destination);
            if (!from || !to || level < 0 || level >= from->levels())
                return;
            const CPUImage::Level& l = from->level(level);
            if (!regionInside(region, l.width, l.height) ||
                !bytesInside(to->size(), offset, bytesPerRow, region))
                return;
            for (int y = 0; y < region.height; ++y)
                std::memcpy(
                    to->contents().data() + offset + std::size_t(y) * bytesPerRow,
                    &l.rgba[(std::size_t(region.y + y) * std::size_t(l.width) + std::size_t(region.x)) * 4],
                    std::size_t(region.width) * 4);
        });
    }

    void copyImage(std::shared_ptr<DeviceImage> source, ImageRegion region,
                   std::shared_ptr<DeviceImage> destination, int toX, int toY) override {
        record(
            [source, region, destination, toX, toY] { copyBetween(source, region, destination, toX, toY); });
    }

    void generateMipmaps(std::shared_ptr<DeviceImage> image) override {
        record([image] {
            if (CPUImage* i = cpuImage(image))
                i->generateMipmaps();
        });
    }

    void raster(const RasterBindings& bindings) override {
        CPUDevice::Impl& device = device_;
        record([&device, bindings] {
            cpu::RasterContext c;
            c.segs = cpuBuffer(bindings.segs);
            c.cmds = cpuBuffer(bindings.cmds);
            c.tileStart = cpuBuffer(bindings.tileStart);
            c.tileList = cpuBuffer(bindings.tileList);
            c.stops = cpuBuffer(bindings.stops);
            c.segIndex = cpuBuffer(bindings.segIndex);
            c.bands = cpuBuffer(bindings.bands);
            c.constants = bindings.constants;
            c.out = cpuImage(bindings.out);
            c.atlases = {cpuImage(bindings.effectContent), cpuImage(bindings.effectBlurred),
                         cpuImage(bindings.effectBackdrop)};
            for (std::size_t i = 0; i < c.images.size(); ++i)
                c.images[i] = cpuImage(bindings.images[i]);
            c.span = device.options.kernels.span;
            c.maxAnisotropy = std::max(device.options.maxAnisotropy, 1.0f);
            if (!c.out)
                return;
            const std::size_t tilesX = c.constants.info[2], tilesY = c.constants.info[3];
            std::vector<cpu::FoldedCopy> folded;
            std::vector<std::uint32_t> foldStart, foldList;
            const bool fold = foldCopies(bindings, c, folded, foldStart, foldList);
            if (fold) {
                c.folded = folded;
                c.foldStart = foldStart;
                c.foldList = foldList;
            }
            // Tiles are handed out in runs, about `parts` of them per pass: taking the pool's lock for
            // each 16 × 16 tile costs a good share of a tile with few commands. A run keeps to one row
            // of tiles (or holds whole rows), whose tiles share the work on their commands' edges.
            constexpr std::size_t parts = 64;
            const std::size_t tiles = tilesX * tilesY;
            if (tiles > 0) {
                const std::size_t run = std::max<std::size_t>(1, (tiles + parts - 1) / parts);
                const std::size_t pieces = (tilesX + run - 1) / run; // runs per row
                const std::size_t across = (tilesX + pieces - 1) / pieces;
                const std::size_t rows = std::max<std::size_t>(1, run / tilesX); // rows per run
                const std::size_t count = pieces > 1 ? tilesY * pieces : (tilesY + rows - 1) / rows;
                device.pool.parallelFor(count, [&](std::size_t part) {
                    if (pieces > 1) {
                        const std::size_t from = part % pieces * across;
                        cpu::rasterRow(c, static_cast<int>(part / pieces), static_cast<int>(from),
                                       static_cast<int>(std::min(tilesX, from + across)));
                        return;
                    }
                    for (std::size_t y = part * rows, end = std::min(tilesY, y + rows); y < end; ++y)
                        cpu::rasterRow(c, static_cast<int>(y), 0, static_cast<int>(tilesX));
                });
            }
            if (!fold)
                for (const ImageCopy& copy : bindings.copies)
                    copyBetween(bindings.out, copy.region, copy.into, copy.toX, copy.toY);
        });
    }

    void blur(const BlurBindings& bindings) override {
        CPUDevice::Impl& device = device_;
        record([&device, bindings] {
            const cpu::BlurContext c{bindings.constants, cpuImage(bindings.source),
                                     cpuImage(bindings.destination)};
            if (!c.source || !c.destination || c.constants.region[2] <= 0 || c.constants.region[3] <= 0)
                return;
            // Rows are handed out in runs of about `grain` taps each: an effect's region is often
            // small, and waking the pool for a few rows, or taking its lock for every row, would cost
            // more than the rows.
            constexpr double grain = 65536;
            const auto rows = static_cast<std::size_t>(c.constants.region[3]);
            const double taps =
                2 * std::ceil(3 * std::min(static_cast<double>(c.constants.params.x), 65536.0)) + 1;
            const double rowCost = std::max(1.0, static_cast<double>(c.constants.region[2]) * taps);
            const std::size_t run =
                std::clamp<std::size_t>(static_cast<std::size_t>(grain / rowCost), 1, rows);
            device.pool.parallelFor((rows + run - 1) / run, [&](std::size_t part) {
                for (std::size_t y = part * run, end = std::min(rows, y + run); y < end; ++y)
                    cpu::blurRow(c, static_cast<int>(y));
            });
        });
    }

    void commit() override {
        if (markCommitted())
            device_.enqueue(shared_from_this());
    }

    // Runs on the device's queue thread.
    void execute(std::optional<std::string> failure) {
        const double start = monotonicSeconds();
        if (!failure) {
            try {
                for (const auto& command : commands_)
                    command();
            } catch (const std::bad_alloc&) {
                failure = "The CPU device ran out of memory.";
            } catch (const std::exception& e) {
                // A kernel's failure on a worker thread reaches this thread through the pool.
                failure = std::string("The CPU device failed: ") + e.what();
            }
        }
        // What the commands hold is let go of before anyone hears the work is done.
        commands_.clear();
        finish(std::move(failure), start, monotonicSeconds());
    }

private:
    // Recording happens on one thread, before the commit hands the commands to the queue thread.
    void record(std::function<void()> command) {
        if (recording())
            commands_.push_back(std::move(command));
    }

    CPUDevice::Impl& device_;
    std::vector<std::function<void()>> commands_;
};

} // namespace

void CPUDevice::Impl::enqueue(std::shared_ptr<CPUCommandBuffer> buffer) {
    {
        const std::lock_guard guard(lock);
        queue.emplace_back(std::move(buffer), std::move(failNext));
        failNext.reset();
    }
    wake.notify_all();
}

void CPUDevice::Impl::loop() {
    std::unique_lock guard(lock);
    for (;;) {
        wake.wait(guard, [&] { return stopping || !queue.empty(); });
        if (queue.empty())
            return; // stopping, and every committed buffer has run
        auto [buffer, failure] = std::move(queue.front());
        queue.pop_front();
        guard.unlock();
        buffer->execute(std::move(failure));
        buffer.reset();
        guard.lock();
    }
}

Made<CPUDevice> CPUDevice::create(Options options) {
    return std::make_unique<CPUDevice>(options);
}

CPUDevice::CPUDevice(Options options) : impl_(std::make_unique<Impl>(options)) {}

CPUDevice::CPUDevice() : CPUDevice(Options{}) {}

CPUDevice::~CPUDevice() = default;

std::string CPUDevice::name() const {
    return "CPU";
}

KernelConfig CPUDevice::kernelConfig() const {
    return impl_->options.kernels;
}

float CPUDevice::maxAnisotropy() const {
    return std::max(impl_->options.maxAnisotropy, 1.0f);
}

std::shared_ptr<DeviceBuffer> CPUDevice::makeBuffer(std::size_t bytes) {
    if (bytes > maxBufferBytes)
        return nullptr;
    try {
        return std::make_shared<CPUBuffer>(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::shared_ptr<DeviceBuffer> CPUDevice::makeBufferFrom(std::span<const std::byte> bytes) {
    if (bytes.size() > maxBufferBytes)
        return nullptr;
    try {
        return std::make_shared<CPUBuffer>(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::shared_ptr<DeviceImage> CPUDevice::makeImage(const ImageDesc& desc) {
    if (desc.width < 1 || desc.height < 1 || desc.width > maxImageSide || desc.height > maxImageSide)
        return nullptr;
    try {
        return std::make_shared<CPUImage>(desc.width, desc.height,
                                          desc.mipmapped ? mipLevelCount(desc.width, desc.height) : 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::shared_ptr<CommandBuffer> CPUDevice::makeCommandBuffer() {
    return std::make_shared<CPUCommandBuffer>(*impl_);
}

void CPUDevice::failNextCommandBuffer(std::string message) {
    const std::lock_guard guard(impl_->lock);
    impl_->failNext = std::move(message);
}

} // namespace pelto::GPU
