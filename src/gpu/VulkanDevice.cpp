#include "gpu/VulkanDevice.h"

#include "gpu/CompletingCommandBuffer_p.h"
#include "gpu/DeviceChecks_p.h"
#include "gpu/VulkanKernels_p.h"
#include "gpu/VulkanLoader_p.h"

#include <shaderc/shaderc.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace pelto::GPU {

using namespace vulkan;

namespace {

// A Vulkan structure with its type set and everything else zero.
template <class T> T make(VkStructureType type) {
    T value{};
    value.sType = type;
    return value;
}

struct VulkanFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The machine has no usable Vulkan device at all.
struct NoDevice : VulkanFailure {
    using VulkanFailure::VulkanFailure;
};

void check(VkResult result, const char* what) {
    if (result != VK_SUCCESS)
        throw VulkanFailure(std::string(what) + " failed (VkResult " + std::to_string(int(result)) + ").");
}

// The instance and logical device, shared by the device object and every buffer, image and command
// buffer made from it, so whichever goes last tears Vulkan down.
struct Core {
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    std::uint32_t family = 0;
    VkPhysicalDeviceMemoryProperties memory{};
    VkPhysicalDeviceLimits limits{};
    std::string name;
    /// Significant bits of the queue's timestamps; 0 when it writes none.
    std::uint32_t timestampBits = 0;
    bool log = false;
    bool validating = false;
    std::mutex queueLock;

    mutable std::mutex messageLock;
    std::vector<std::string> messages;

    Core() = default;
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
    ~Core() {
        if (device)
            vkDestroyDevice(device, nullptr);
        if (messenger) {
            auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
            if (destroy)
                destroy(instance, messenger, nullptr);
        }
        if (instance && vkDestroyInstance)
            vkDestroyInstance(instance, nullptr);
    }

    void note(std::string message) {
        if (log)
            std::fprintf(stderr, "Pelto GPU: %s\n", message.c_str());
        const std::lock_guard guard(messageLock);
        messages.push_back(std::move(message));
    }

    // A memory type of `bits` with all of `wanted`, or with `fallback` when none has them all.
    [[nodiscard]] std::optional<std::uint32_t> memoryType(std::uint32_t bits, VkMemoryPropertyFlags wanted,
                                                          VkMemoryPropertyFlags fallback) const {
        for (VkMemoryPropertyFlags flags : {wanted, fallback})
            for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i)
                if ((bits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & flags) == flags)
                    return i;
        return std::nullopt;
    }
};

VKAPI_ATTR VkBool32 VKAPI_CALL onDebugMessage(VkDebugUtilsMessageSeverityFlagBitsEXT,
                                              VkDebugUtilsMessageTypeFlagsEXT,
                                              const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
    static_cast<Core*>(user)->note(data && data->pMessage ? data->pMessage : "(empty validation message)");
    return VK_FALSE;
}

class VulkanBuffer final : public DeviceBuffer {
public:
    /// `size` bytes of zeros.
    VulkanBuffer(std::shared_ptr<Core> core, std::size_t size) : VulkanBuffer(std::move(core), size, {}) {}
    /// `size` bytes starting with `initial` (at most `size` bytes), zeros after it; only what
    /// `initial` does not cover is cleared.
    VulkanBuffer(std::shared_ptr<Core> core, std::size_t size, std::span<const std::byte> initial)
        : core_(std::move(core)), size_(size) {
        auto info = make<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
        info.size = size;
        info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
                     VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        check(vkCreateBuffer(core_->device, &info, nullptr, &buffer), "vkCreateBuffer");
        VkMemoryRequirements needs;
        vkGetBufferMemoryRequirements(core_->device, buffer, &needs);
        const auto type =
            core_->memoryType(needs.memoryTypeBits,
                              VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT |
                                  VK_MEMORY_PROPERTY_HOST_CACHED_BIT,
                              VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        if (!type)
            throw VulkanFailure("No host-visible memory.");
        auto alloc = make<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
        alloc.allocationSize = needs.size;
        alloc.memoryTypeIndex = *type;
        check(vkAllocateMemory(core_->device, &alloc, nullptr, &memory_), "vkAllocateMemory");
        check(vkBindBufferMemory(core_->device, buffer, memory_, 0), "vkBindBufferMemory");
        check(vkMapMemory(core_->device, memory_, 0, VK_WHOLE_SIZE, 0, &mapped_), "vkMapMemory");
        const std::size_t copied = std::min(initial.size(), size_);
        if (copied > 0)
            std::memcpy(mapped_, initial.data(), copied);
        std::memset(static_cast<std::byte*>(mapped_) + copied, 0, size_ - copied);
    }
    VulkanBuffer(const VulkanBuffer&) = delete;
    VulkanBuffer& operator=(const VulkanBuffer&) = delete;
    ~VulkanBuffer() override {
        if (buffer)
            vkDestroyBuffer(core_->device, buffer, nullptr);
        if (memory_)
            vkFreeMemory(core_->device, memory_, nullptr);
    }

    [[nodiscard]] std::size_t size() const override { return size_; }
    [[nodiscard]] std::span<std::byte> contents() override {
        return {static_cast<std::byte*>(mapped_), size_};
    }
    [[nodiscard]] const Core* core() const { return core_.get(); }

    VkBuffer buffer = VK_NULL_HANDLE;

private:
    std::shared_ptr<Core> core_;
    std::size_t size_;
    VkDeviceMemory memory_ = VK_NULL_HANDLE;
    void* mapped_ = nullptr;
};

class VulkanImage final : public DeviceImage {
public:
    VulkanImage(std::shared_ptr<Core> core, int width, int height, int levels)
        : core_(std::move(core)), width_(width), height_(height), levels_(levels) {
        auto info = make<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = VK_FORMAT_R8G8B8A8_UNORM;
        info.extent = {std::uint32_t(width), std::uint32_t(height), 1};
        info.mipLevels = std::uint32_t(levels);
        info.arrayLayers = 1;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        info.usage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                     VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        check(vkCreateImage(core_->device, &info, nullptr, &image), "vkCreateImage");
        VkMemoryRequirements needs;
        vkGetImageMemoryRequirements(core_->device, image, &needs);
        const auto type = core_->memoryType(needs.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0);
        if (!type)
            throw VulkanFailure("No memory for an image.");
        auto alloc = make<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
        alloc.allocationSize = needs.size;
        alloc.memoryTypeIndex = *type;
        check(vkAllocateMemory(core_->device, &alloc, nullptr, &memory_), "vkAllocateMemory");
        check(vkBindImageMemory(core_->device, image, memory_, 0), "vkBindImageMemory");
        sampledView = makeView(0, std::uint32_t(levels));
        storageView = makeView(0, 1);
        for (int level = 1; level < levels; ++level)
            levelViews_.push_back(makeView(std::uint32_t(level), 1));
    }
    VulkanImage(const VulkanImage&) = delete;
    VulkanImage& operator=(const VulkanImage&) = delete;
    ~VulkanImage() override {
        if (sampledView)
            vkDestroyImageView(core_->device, sampledView, nullptr);
        if (storageView)
            vkDestroyImageView(core_->device, storageView, nullptr);
        for (VkImageView view : levelViews_)
            vkDestroyImageView(core_->device, view, nullptr);
        if (image)
            vkDestroyImage(core_->device, image, nullptr);
        if (memory_)
            vkFreeMemory(core_->device, memory_, nullptr);
    }

    [[nodiscard]] int width() const override { return width_; }
    [[nodiscard]] int height() const override { return height_; }
    [[nodiscard]] int levels() const override { return levels_; }
    [[nodiscard]] const Core* core() const { return core_.get(); }

    [[nodiscard]] int levelWidth(int level) const { return std::max(width_ >> level, 1); }
    [[nodiscard]] int levelHeight(int level) const { return std::max(height_ >> level, 1); }

    VkImage image = VK_NULL_HANDLE;
    /// Every level, for reading in kernels.
    VkImageView sampledView = VK_NULL_HANDLE;
    /// Level 0, for writing in kernels.
    VkImageView storageView = VK_NULL_HANDLE;

    /// Level `level` alone, for reading or writing it in kernels.
    [[nodiscard]] VkImageView levelView(int level) const {
        return level == 0 ? storageView : levelViews_[std::size_t(level - 1)];
    }

private:
    VkImageView makeView(std::uint32_t first, std::uint32_t levelCount) {
        auto info = make<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        info.image = image;
        info.viewType = VK_IMAGE_VIEW_TYPE_2D;
        info.format = VK_FORMAT_R8G8B8A8_UNORM;
        info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, first, levelCount, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        check(vkCreateImageView(core_->device, &info, nullptr, &view), "vkCreateImageView");
        return view;
    }

    std::shared_ptr<Core> core_;
    int width_;
    int height_;
    int levels_;
    VkDeviceMemory memory_ = VK_NULL_HANDLE;
    std::vector<VkImageView> levelViews_;
};

class VulkanCommandBuffer;

constexpr std::uint32_t rasterBindings = 11;
constexpr std::uint32_t setsPerPool = 16;

static_assert(maxImages == 64, "the kernels name each image slot");

struct RasterPush {
    RasterConstants constants;
    std::uint32_t bound = 0;
    float maxAnisotropy = 1;
};
static_assert(sizeof(RasterPush) == 64);

} // namespace

struct VulkanDevice::Impl {
    std::shared_ptr<Core> core;
    KernelConfig kernels;
    float maxAnisotropy = 1;
    VkSampler sampler = VK_NULL_HANDLE;
    VkDescriptorSetLayout rasterSetLayout = VK_NULL_HANDLE;
    VkDescriptorSetLayout blurSetLayout = VK_NULL_HANDLE;
    VkPipelineLayout rasterLayout = VK_NULL_HANDLE;
    VkPipelineLayout blurLayout = VK_NULL_HANDLE;
    VkPipeline rasterPipeline = VK_NULL_HANDLE;
    VkPipeline blurPipeline = VK_NULL_HANDLE;
    /// Shares the blur's layout: one image read, one written.
    VkPipeline mipPipeline = VK_NULL_HANDLE;
    /// Bound in every image slot and buffer slot nothing else fills.
    std::shared_ptr<VulkanImage> placeholderImage;
    std::shared_ptr<VulkanBuffer> placeholderBuffer;

    // Committed command buffers in commit order; the waiter thread finishes them as their fences
    // signal and only then lets go of what they hold.
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::shared_ptr<VulkanCommandBuffer>> inFlight;
    bool stopping = false;
    std::thread waiter;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl();

    void start() {
        waiter = std::thread([this] { loop(); });
    }
    void loop();
    void enqueue(std::shared_ptr<VulkanCommandBuffer> buffer) {
        {
            const std::lock_guard guard(lock);
            inFlight.push_back(std::move(buffer));
        }
        wake.notify_all();
    }
    std::shared_ptr<VulkanImage> newImage(int width, int height, int levels);
};

namespace {

class VulkanCommandBuffer final : public CompletingCommandBuffer,
                                  public std::enable_shared_from_this<VulkanCommandBuffer> {
public:
    explicit VulkanCommandBuffer(VulkanDevice::Impl& device) : device_(device), core_(device.core) {
        try {
            begin();
        } catch (const VulkanFailure& failure) {
            // Reported when committed, so callers keep to one path.
            release();
            fail(failure.what());
        }
    }
    VulkanCommandBuffer(const VulkanCommandBuffer&) = delete;
    VulkanCommandBuffer& operator=(const VulkanCommandBuffer&) = delete;
    ~VulkanCommandBuffer() override { release(); }

    void begin() {
        auto poolInfo = make<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        poolInfo.queueFamilyIndex = core_->family;
        check(vkCreateCommandPool(core_->device, &poolInfo, nullptr, &pool_), "vkCreateCommandPool");
        auto alloc = make<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        alloc.commandPool = pool_;
        alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        alloc.commandBufferCount = 1;
        check(vkAllocateCommandBuffers(core_->device, &alloc, &cb_), "vkAllocateCommandBuffers");
        auto begin = make<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        check(vkBeginCommandBuffer(cb_, &begin), "vkBeginCommandBuffer");
        if (core_->timestampBits > 0) {
            auto queryInfo = make<VkQueryPoolCreateInfo>(VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO);
            queryInfo.queryType = VK_QUERY_TYPE_TIMESTAMP;
            queryInfo.queryCount = 2;
            // Without a pool the times come from the host clock instead.
            if (vkCreateQueryPool(core_->device, &queryInfo, nullptr, &queries_) == VK_SUCCESS) {
                vkCmdResetQueryPool(cb_, queries_, 0, 2);
                vkCmdWriteTimestamp(cb_, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, queries_, 0);
            }
        }
        // Whatever earlier submissions and the host wrote is visible to everything recorded here.
        barrier(VK_PIPELINE_STAGE_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_HOST_BIT,
                VK_ACCESS_MEMORY_WRITE_BIT | VK_ACCESS_HOST_WRITE_BIT);
    }

    // Makes a fresh image defined: general layout, every level transparent.
    void initialise(const std::shared_ptr<VulkanImage>& image) {
        if (!recording())
            return;
        auto b = make<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
        b.srcAccessMask = 0;
        b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        b.newLayout = VK_IMAGE_LAYOUT_GENERAL;
        b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = image->image;
        b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, VK_REMAINING_MIP_LEVELS, 0, 1};
        vkCmdPipelineBarrier(cb_, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &b);
        const VkClearColorValue clear{};
        vkCmdClearColorImage(cb_, image->image, VK_IMAGE_LAYOUT_GENERAL, &clear, 1, &b.subresourceRange);
        keep_.push_back(image);
    }

    void copyBufferToImage(std::shared_ptr<DeviceBuffer> source, std::size_t offset, std::size_t bytesPerRow,
                           std::shared_ptr<DeviceImage> destination, int level, ImageRegion region) override {
        auto from = buffer(source);
        auto to = image(destination);
        if (!recording() || !from || !to || level < 0 || level >= to->levels() ||
            !regionInside(region, to->levelWidth(level), to->levelHeight(level)) ||
            !bytesInside(from->size(), offset, bytesPerRow, region))
            return;
        between();
        VkBuffer rows = from->buffer;
        std::size_t rowsOffset = offset, rowsPitch = bytesPerRow;
        if (offset % 4 != 0 || bytesPerRow % 4 != 0) {
            // Image copies address whole texels: gather the rows into an aligned scratch buffer.
            auto scratch = scratchBuffer(std::size_t(region.width) * std::size_t(region.height) * 4);
            if (!scratch)
                return fail("No memory for a copy.");
            std::vector<VkBufferCopy> copies;
            for (int y = 0; y < region.height; ++y)
                copies.push_back({offset + std::size_t(y) * bytesPerRow,
                                  std::size_t(y) * std::size_t(region.width) * 4,
                                  std::size_t(region.width) * 4});
            vkCmdCopyBuffer(cb_, from->buffer, scratch->buffer, std::uint32_t(copies.size()), copies.data());
            between();
            rows = scratch->buffer;
            rowsOffset = 0;
            rowsPitch = std::size_t(region.width) * 4;
        }
        const VkBufferImageCopy copy = texelCopy(rowsOffset, rowsPitch, level, region);
        vkCmdCopyBufferToImage(cb_, rows, to->image, VK_IMAGE_LAYOUT_GENERAL, 1, &copy);
        keep_.push_back(std::move(source));
        keep_.push_back(std::move(destination));
    }

    void copyImageToBuffer(std::shared_ptr<DeviceImage> source, int level, ImageRegion region,
                           std::shared_ptr<DeviceBuffer> destination, std::size_t offset,
                           std::size_t bytesPerRow) override {
        auto from = image(source);
        auto to = buffer(destination);
        if (!recording() || !from || !to || level < 0 || level >= from->levels() ||
            !regionInside(region, from->levelWidth(level), from->levelHeight(level)) ||
            !bytesInside(to->size(), offset, bytesPerRow, region))
            return;
        between();
        if (offset % 4 == 0 && bytesPerRow % 4 == 0) {
            const VkBufferImageCopy copy = texelCopy(offset, bytesPerRow, level, region);
            vkCmdCopyImageToBuffer(cb_, from->image, VK_IMAGE_LAYOUT_GENERAL, to->buffer, 1, &copy);
        } else {
            auto scratch = scratchBuffer(std::size_t(region.width) * std::size_t(region.height) * 4);
            if (!scratch)
                return fail("No memory for a copy.");
            const VkBufferImageCopy copy = texelCopy(0, std::size_t(region.width) * 4, level, region);
            vkCmdCopyImageToBuffer(cb_, from->image, VK_IMAGE_LAYOUT_GENERAL, scratch->buffer, 1, &copy);
            between();
            std::vector<VkBufferCopy> copies;
            for (int y = 0; y < region.height; ++y)
                copies.push_back({std::size_t(y) * std::size_t(region.width) * 4,
                                  offset + std::size_t(y) * bytesPerRow, std::size_t(region.width) * 4});
            vkCmdCopyBuffer(cb_, scratch->buffer, to->buffer, std::uint32_t(copies.size()), copies.data());
        }
        keep_.push_back(std::move(source));
        keep_.push_back(std::move(destination));
    }

    void copyImage(std::shared_ptr<DeviceImage> source, ImageRegion region,
                   std::shared_ptr<DeviceImage> destination, int toX, int toY) override {
        auto from = image(source);
        auto to = image(destination);
        if (!recording() || !from || !to || !regionInside(region, from->width(), from->height()) ||
            !regionInside({toX, toY, region.width, region.height}, to->width(), to->height()))
            return;
        between();
        if (from == to) {
            // A copy onto the same image may overlap itself: go through a scratch buffer.
            auto scratch = scratchBuffer(std::size_t(region.width) * std::size_t(region.height) * 4);
            if (!scratch)
                return fail("No memory for a copy.");
            const VkBufferImageCopy out = texelCopy(0, std::size_t(region.width) * 4, 0, region);
            vkCmdCopyImageToBuffer(cb_, from->image, VK_IMAGE_LAYOUT_GENERAL, scratch->buffer, 1, &out);
            between();
            const VkBufferImageCopy in =
                texelCopy(0, std::size_t(region.width) * 4, 0, {toX, toY, region.width, region.height});
            vkCmdCopyBufferToImage(cb_, scratch->buffer, to->image, VK_IMAGE_LAYOUT_GENERAL, 1, &in);
        } else {
            VkImageCopy copy{};
            copy.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            copy.srcOffset = {region.x, region.y, 0};
            copy.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            copy.dstOffset = {toX, toY, 0};
            copy.extent = {std::uint32_t(region.width), std::uint32_t(region.height), 1};
            vkCmdCopyImage(cb_, from->image, VK_IMAGE_LAYOUT_GENERAL, to->image, VK_IMAGE_LAYOUT_GENERAL, 1,
                           &copy);
        }
        keep_.push_back(std::move(source));
        keep_.push_back(std::move(destination));
    }

    // Each level is the area average of the texels of the level above that it covers, as the CPU
    // device makes it (a 2 x 2 box for even sides); a blit's bilinear taps would skip texels of
    // odd-sided levels.
    void generateMipmaps(std::shared_ptr<DeviceImage> target) override {
        auto i = image(target);
        if (!recording() || !i)
            return;
        for (int level = 1; level < i->levels(); ++level)
            imagePass(device_.mipPipeline, i->levelView(level - 1), i->levelView(level), nullptr, 0,
                      (std::uint32_t(i->levelWidth(level)) + 15) / 16,
                      (std::uint32_t(i->levelHeight(level)) + 15) / 16);
        keep_.push_back(std::move(target));
    }

    void raster(const RasterBindings& bindings) override {
        dispatchRaster(bindings);
        for (const ImageCopy& c : bindings.copies)
            copyImage(bindings.out, c.region, c.into, c.toX, c.toY);
    }

    void dispatchRaster(const RasterBindings& bindings) {
        auto out = image(bindings.out);
        if (!recording() || !out)
            return;
        const std::uint32_t tilesX = bindings.constants.info[2], tilesY = bindings.constants.info[3];
        const std::uint32_t* most = core_->limits.maxComputeWorkGroupCount;
        if (tilesX == 0 || tilesY == 0)
            return;
        if (tilesX > most[0] || tilesY > most[1])
            return fail("The raster pass has more tiles than the device can dispatch.");
        const VkDescriptorSet set = allocateSet(device_.rasterSetLayout);
        if (!set)
            return;

        RasterPush push;
        push.constants = bindings.constants;
        push.maxAnisotropy = device_.maxAnisotropy;
        const std::array<const std::shared_ptr<DeviceBuffer>*, 7> buffers = {
            &bindings.segs,  &bindings.cmds,     &bindings.tileStart, &bindings.tileList,
            &bindings.stops, &bindings.segIndex, &bindings.bands};
        std::array<VkDescriptorBufferInfo, 7> bufferInfos{};
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            VulkanBuffer* b = buffer(*buffers[i]);
            if (b) {
                push.bound |= 1u << i;
                keep_.push_back(*buffers[i]);
            } else {
                b = device_.placeholderBuffer.get();
            }
            bufferInfos[i] = {b->buffer, 0,
                              std::min<VkDeviceSize>(b->size(), core_->limits.maxStorageBufferRange)};
        }
        const VkDescriptorImageInfo outInfo{VK_NULL_HANDLE, out->storageView, VK_IMAGE_LAYOUT_GENERAL};
        keep_.push_back(bindings.out);
        const auto sampled = [&](const std::shared_ptr<DeviceImage>& i) {
            VulkanImage* v = image(i);
            if (v)
                keep_.push_back(i);
            else
                v = device_.placeholderImage.get();
            return VkDescriptorImageInfo{VK_NULL_HANDLE, v->sampledView, VK_IMAGE_LAYOUT_GENERAL};
        };
        const std::array<VkDescriptorImageInfo, 3> atlasInfos = {sampled(bindings.effectContent),
                                                                 sampled(bindings.effectBlurred),
                                                                 sampled(bindings.effectBackdrop)};
        std::array<VkDescriptorImageInfo, maxImages> imageInfos{};
        for (std::size_t i = 0; i < imageInfos.size(); ++i)
            imageInfos[i] = sampled(bindings.images[i]);

        const VkDescriptorImageInfo samplerInfo{device_.sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
        std::array<VkWriteDescriptorSet, rasterBindings> writes{};
        for (std::uint32_t i = 0; i < rasterBindings; ++i) {
            writes[i] = make<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
            writes[i].dstSet = set;
            writes[i].dstBinding = i;
            writes[i].descriptorCount = 1;
            if (i < 7) {
                writes[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
                writes[i].pBufferInfo = &bufferInfos[i];
            } else if (i == 7) {
                writes[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
                writes[i].pImageInfo = &outInfo;
            } else if (i == 10) {
                writes[i].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
                writes[i].pImageInfo = &samplerInfo;
            } else {
                writes[i].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
                writes[i].descriptorCount =
                    i == 8 ? std::uint32_t(atlasInfos.size()) : std::uint32_t(maxImages);
                writes[i].pImageInfo = i == 8 ? atlasInfos.data() : imageInfos.data();
            }
        }
        vkUpdateDescriptorSets(core_->device, rasterBindings, writes.data(), 0, nullptr);

        between();
        vkCmdBindPipeline(cb_, VK_PIPELINE_BIND_POINT_COMPUTE, device_.rasterPipeline);
        vkCmdBindDescriptorSets(cb_, VK_PIPELINE_BIND_POINT_COMPUTE, device_.rasterLayout, 0, 1, &set, 0,
                                nullptr);
        vkCmdPushConstants(cb_, device_.rasterLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof push, &push);
        vkCmdDispatch(cb_, tilesX, tilesY, 1);
    }

    void blur(const BlurBindings& bindings) override {
        auto from = image(bindings.source);
        auto to = image(bindings.destination);
        const BlurConstants& k = bindings.constants;
        if (!recording() || !from || !to || k.region[2] <= 0 || k.region[3] <= 0)
            return;
        const std::uint32_t groupsX = (std::uint32_t(k.region[2]) + 15) / 16;
        const std::uint32_t groupsY = (std::uint32_t(k.region[3]) + 15) / 16;
        const std::uint32_t* most = core_->limits.maxComputeWorkGroupCount;
        if (groupsX > most[0] || groupsY > most[1])
            return fail("The blur region is larger than the device can dispatch.");
        imagePass(device_.blurPipeline, from->sampledView, to->storageView, &k, sizeof k, groupsX, groupsY);
        keep_.push_back(bindings.source);
        keep_.push_back(bindings.destination);
    }

    // A dispatch of a kernel that reads one image and writes another (the blur and mip kernels).
    void imagePass(VkPipeline pipeline, VkImageView source, VkImageView destination, const void* push,
                   std::uint32_t pushBytes, std::uint32_t groupsX, std::uint32_t groupsY) {
        if (!recording())
            return;
        const VkDescriptorSet set = allocateSet(device_.blurSetLayout);
        if (!set)
            return;
        const VkDescriptorImageInfo sourceInfo{device_.sampler, source, VK_IMAGE_LAYOUT_GENERAL};
        const VkDescriptorImageInfo destinationInfo{VK_NULL_HANDLE, destination, VK_IMAGE_LAYOUT_GENERAL};
        std::array<VkWriteDescriptorSet, 2> writes{};
        for (std::uint32_t i = 0; i < 2; ++i) {
            writes[i] = make<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
            writes[i].dstSet = set;
            writes[i].dstBinding = i;
            writes[i].descriptorCount = 1;
            writes[i].descriptorType =
                i == 0 ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
            writes[i].pImageInfo = i == 0 ? &sourceInfo : &destinationInfo;
        }
        vkUpdateDescriptorSets(core_->device, 2, writes.data(), 0, nullptr);

        between();
        vkCmdBindPipeline(cb_, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
        vkCmdBindDescriptorSets(cb_, VK_PIPELINE_BIND_POINT_COMPUTE, device_.blurLayout, 0, 1, &set, 0,
                                nullptr);
        if (push)
            vkCmdPushConstants(cb_, device_.blurLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, pushBytes, push);
        vkCmdDispatch(cb_, groupsX, groupsY, 1);
    }

    void commit() override {
        if (!markCommitted())
            return;
        std::optional<std::string> problem = recordError_;
        if (!problem) {
            // Transfer and kernel writes become visible to the host once the fence has signalled.
            auto b = make<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
            b.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
            b.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
            vkCmdPipelineBarrier(cb_, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1,
                                 &b, 0, nullptr, 0, nullptr);
            if (queries_)
                vkCmdWriteTimestamp(cb_, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, queries_, 1);
            problem = submit();
        }
        if (problem) {
            conclude(std::move(problem));
            return;
        }
        device_.enqueue(shared_from_this());
    }

    // Called by the waiter thread once the fence has signalled (or the wait failed).
    void awaitFence() {
        const VkResult result = vkWaitForFences(core_->device, 1, &fence_, VK_TRUE, UINT64_MAX);
        if (result == VK_SUCCESS)
            conclude(std::nullopt, deviceSeconds());
        else
            conclude("The GPU did not finish the work (VkResult " + std::to_string(int(result)) + ").");
    }

private:
    [[nodiscard]] bool recording() const { return CompletingCommandBuffer::recording() && !recordError_; }

    // Resources of another device (or another backend) read as unbound.
    [[nodiscard]] VulkanBuffer* buffer(const std::shared_ptr<DeviceBuffer>& b) const {
        auto* v = dynamic_cast<VulkanBuffer*>(b.get());
        return v && v->core() == core_.get() ? v : nullptr;
    }
    [[nodiscard]] VulkanImage* image(const std::shared_ptr<DeviceImage>& i) const {
        auto* v = dynamic_cast<VulkanImage*>(i.get());
        return v && v->core() == core_.get() ? v : nullptr;
    }

    void fail(std::string message) { recordError_ = std::move(message); }

    std::shared_ptr<VulkanBuffer> scratchBuffer(std::size_t bytes) {
        try {
            auto b = std::make_shared<VulkanBuffer>(core_, bytes);
            keep_.push_back(b);
            return b;
        } catch (const VulkanFailure&) {
            return nullptr;
        }
    }

    static VkBufferImageCopy texelCopy(std::size_t offset, std::size_t bytesPerRow, int level,
                                       const ImageRegion& region) {
        VkBufferImageCopy copy{};
        copy.bufferOffset = offset;
        copy.bufferRowLength = std::uint32_t(bytesPerRow / 4);
        copy.bufferImageHeight = 0;
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, std::uint32_t(level), 0, 1};
        copy.imageOffset = {region.x, region.y, 0};
        copy.imageExtent = {std::uint32_t(region.width), std::uint32_t(region.height), 1};
        return copy;
    }

    void barrier(VkPipelineStageFlags sourceStages, VkAccessFlags sourceAccess) {
        auto b = make<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
        b.srcAccessMask = sourceAccess;
        b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        vkCmdPipelineBarrier(cb_, sourceStages, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &b, 0, nullptr, 0,
                             nullptr);
    }

    // Each command sees every write of the commands before it.
    void between() { barrier(VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_ACCESS_MEMORY_WRITE_BIT); }

    VkDescriptorSet allocateSet(VkDescriptorSetLayout layout) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!descriptorPools_.empty()) {
                auto info = make<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
                info.descriptorPool = descriptorPools_.back();
                info.descriptorSetCount = 1;
                info.pSetLayouts = &layout;
                VkDescriptorSet set = VK_NULL_HANDLE;
                if (vkAllocateDescriptorSets(core_->device, &info, &set) == VK_SUCCESS)
                    return set;
            }
            const std::array<VkDescriptorPoolSize, 5> sizes = {{
                {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 7 * setsPerPool},
                {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, setsPerPool},
                {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, (3 + maxImages) * setsPerPool},
                {VK_DESCRIPTOR_TYPE_SAMPLER, setsPerPool},
                {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, setsPerPool},
            }};
            auto info = make<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
            info.maxSets = setsPerPool;
            info.poolSizeCount = std::uint32_t(sizes.size());
            info.pPoolSizes = sizes.data();
            VkDescriptorPool pool = VK_NULL_HANDLE;
            if (vkCreateDescriptorPool(core_->device, &info, nullptr, &pool) != VK_SUCCESS)
                break;
            descriptorPools_.push_back(pool);
        }
        fail("No descriptor set could be allocated.");
        return VK_NULL_HANDLE;
    }

    std::optional<std::string> submit() {
        if (vkEndCommandBuffer(cb_) != VK_SUCCESS)
            return "The command buffer could not be recorded.";
        auto fenceInfo = make<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
        if (vkCreateFence(core_->device, &fenceInfo, nullptr, &fence_) != VK_SUCCESS)
            return "No fence for the command buffer.";
        auto info = make<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
        info.commandBufferCount = 1;
        info.pCommandBuffers = &cb_;
        submitted_ = monotonicSeconds();
        const std::lock_guard queue(core_->queueLock);
        const VkResult result = vkQueueSubmit(core_->queue, 1, &info, fence_);
        if (result != VK_SUCCESS)
            return "The command buffer could not be submitted (VkResult " + std::to_string(int(result)) +
                   ").";
        return std::nullopt;
    }

    // How long the device worked on the buffer by its own clock, when the queue writes timestamps.
    [[nodiscard]] std::optional<double> deviceSeconds() const {
        if (!queries_)
            return std::nullopt;
        std::array<std::uint64_t, 2> ticks{};
        if (vkGetQueryPoolResults(core_->device, queries_, 0, 2, sizeof ticks, ticks.data(), sizeof ticks[0],
                                  VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT) != VK_SUCCESS)
            return std::nullopt;
        const std::uint32_t bits = core_->timestampBits;
        const std::uint64_t mask = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
        // Masked, the difference is right even when the counter wrapped around in between.
        const std::uint64_t elapsed = ((ticks[1] & mask) - (ticks[0] & mask)) & mask;
        return double(elapsed) * double(core_->limits.timestampPeriod) * 1e-9;
    }

    // The device's times are placed on the host clock by the moment the host saw the work finish:
    // that is never earlier than the device's end, so the start so placed is never before the
    // submission. Without timestamps both times are the host's.
    void conclude(std::optional<std::string> problem, std::optional<double> worked = std::nullopt) {
        const double end = monotonicSeconds();
        double start = submitted_ == 0 ? end : submitted_;
        if (worked && *worked >= 0 && *worked <= end - start)
            start = end - *worked;
        release();
        finish(std::move(problem), start, end);
    }

    // Lets go of the Vulkan objects and resources the work used; only once it can no longer run.
    void release() {
        keep_.clear();
        for (VkDescriptorPool pool : descriptorPools_)
            vkDestroyDescriptorPool(core_->device, pool, nullptr);
        descriptorPools_.clear();
        if (fence_)
            vkDestroyFence(core_->device, fence_, nullptr);
        fence_ = VK_NULL_HANDLE;
        if (queries_)
            vkDestroyQueryPool(core_->device, queries_, nullptr);
        queries_ = VK_NULL_HANDLE;
        if (pool_)
            vkDestroyCommandPool(core_->device, pool_, nullptr);
        pool_ = VK_NULL_HANDLE;
        cb_ = VK_NULL_HANDLE;
    }

    VulkanDevice::Impl& device_;
    std::shared_ptr<Core> core_;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    VkCommandBuffer cb_ = VK_NULL_HANDLE;
    VkFence fence_ = VK_NULL_HANDLE;
    VkQueryPool queries_ = VK_NULL_HANDLE;
    std::vector<VkDescriptorPool> descriptorPools_;
    std::vector<std::shared_ptr<void>> keep_;
    std::optional<std::string> recordError_;

    /// When the work was handed to the queue, by the host clock; 0 until then. Written before the
    /// buffer goes to the waiter thread, which reads it.
    double submitted_ = 0;
};

} // namespace

void VulkanDevice::Impl::loop() {
    for (;;) {
        std::shared_ptr<VulkanCommandBuffer> next;
        {
            std::unique_lock guard(lock);
            wake.wait(guard, [&] { return stopping || !inFlight.empty(); });
            if (inFlight.empty())
                return;
            next = std::move(inFlight.front());
            inFlight.pop_front();
        }
        next->awaitFence();
    }
}

std::shared_ptr<VulkanImage> VulkanDevice::Impl::newImage(int width, int height, int levels) {
    auto image = std::make_shared<VulkanImage>(core, width, height, levels);
    auto cb = std::make_shared<VulkanCommandBuffer>(*this);
    cb->initialise(image);
    cb->commit();
    cb->waitUntilCompleted();
    if (cb->status() != CommandStatus::completed)
        throw VulkanFailure(cb->error().value_or("An image could not be cleared."));
    return image;
}

VulkanDevice::Impl::~Impl() {
    if (waiter.joinable()) {
        {
            const std::lock_guard guard(lock);
            stopping = true;
        }
        wake.notify_all();
        waiter.join();
    }
    if (!core || !core->device)
        return;
    vkDeviceWaitIdle(core->device);
    placeholderImage.reset();
    placeholderBuffer.reset();
    if (rasterPipeline)
        vkDestroyPipeline(core->device, rasterPipeline, nullptr);
    if (blurPipeline)
        vkDestroyPipeline(core->device, blurPipeline, nullptr);
    if (mipPipeline)
        vkDestroyPipeline(core->device, mipPipeline, nullptr);
    if (rasterLayout)
        vkDestroyPipelineLayout(core->device, rasterLayout, nullptr);
    if (blurLayout)
        vkDestroyPipelineLayout(core->device, blurLayout, nullptr);
    if (rasterSetLayout)
        vkDestroyDescriptorSetLayout(core->device, rasterSetLayout, nullptr);
    if (blurSetLayout)
        vkDestroyDescriptorSetLayout(core->device, blurSetLayout, nullptr);
    if (sampler)
        vkDestroySampler(core->device, sampler, nullptr);
}

namespace {

constexpr const char* validationLayer = "VK_LAYER_KHRONOS_validation";

bool hasLayer(const char* name) {
    std::uint32_t count = 0;
    if (vkEnumerateInstanceLayerProperties(&count, nullptr) != VK_SUCCESS)
        return false;
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    return std::any_of(layers.begin(), layers.end(),
                       [&](const VkLayerProperties& l) { return std::strcmp(l.layerName, name) == 0; });
}

bool hasInstanceExtension(const char* layer, const char* name) {
    std::uint32_t count = 0;
    if (vkEnumerateInstanceExtensionProperties(layer, &count, nullptr) != VK_SUCCESS)
        return false;
    std::vector<VkExtensionProperties> extensions(count);
    vkEnumerateInstanceExtensionProperties(layer, &count, extensions.data());
    return std::any_of(extensions.begin(), extensions.end(), [&](const VkExtensionProperties& e) {
        return std::strcmp(e.extensionName, name) == 0;
    });
}

void makeInstance(Core& core, bool validation) {
    auto app = make<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.pApplicationName = "Pelto";
    app.pEngineName = "Pelto";
    app.apiVersion = VK_API_VERSION_1_1;

    std::vector<const char*> layers, extensions;
    auto features = make<VkValidationFeaturesEXT>(VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT);
    const VkValidationFeatureEnableEXT enabled[] = {
        VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT};
    auto messenger =
        make<VkDebugUtilsMessengerCreateInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
    messenger.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    // Performance hints are left out: images stay in the general layout on purpose, which the layer
    // would flag at every copy.
    messenger.messageType =
        VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
    messenger.pfnUserCallback = onDebugMessage;
    messenger.pUserData = &core;

    auto info = make<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    info.pApplicationInfo = &app;
    if (validation && hasLayer(validationLayer) &&
        hasInstanceExtension(nullptr, VK_EXT_DEBUG_UTILS_EXTENSION_NAME)) {
        layers.push_back(validationLayer);
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        const void* next = nullptr;
        if (hasInstanceExtension(validationLayer, VK_EXT_VALIDATION_FEATURES_EXTENSION_NAME)) {
            extensions.push_back(VK_EXT_VALIDATION_FEATURES_EXTENSION_NAME);
            features.enabledValidationFeatureCount = 1;
            features.pEnabledValidationFeatures = enabled;
            next = &features;
        }
        // Also catches what the layer says while the instance itself is made and destroyed.
        messenger.pNext = next;
        info.pNext = &messenger;
        core.validating = true;
    }
    info.enabledLayerCount = std::uint32_t(layers.size());
    info.ppEnabledLayerNames = layers.data();
    info.enabledExtensionCount = std::uint32_t(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    const VkResult made = vkCreateInstance(&info, nullptr, &core.instance);
    if (made == VK_ERROR_INCOMPATIBLE_DRIVER || made == VK_ERROR_INITIALIZATION_FAILED)
        throw NoDevice("No Vulkan driver was found (VkResult " + std::to_string(int(made)) + ").");
    check(made, "Creating a Vulkan instance");
    if (const auto missing = loadInstance(core.instance))
        throw NoDevice("The Vulkan loader has no " + *missing + ".");
    if (core.validating) {
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(core.instance, "vkCreateDebugUtilsMessengerEXT"));
        messenger.pNext = nullptr;
        if (!create || create(core.instance, &messenger, nullptr, &core.messenger) != VK_SUCCESS)
            core.validating = false;
    }
}

int deviceRank(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
        return 4;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
        return 3;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
        return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
        return 1;
    default:
        return 0;
    }
}

// The best-ranked device with a compute queue.
void chooseDevice(Core& core) {
    std::uint32_t count = 0;
    check(vkEnumeratePhysicalDevices(core.instance, &count, nullptr), "Listing Vulkan devices");
    std::vector<VkPhysicalDevice> devices(count);
    check(vkEnumeratePhysicalDevices(core.instance, &count, devices.data()), "Listing Vulkan devices");
    int best = -1;
    for (VkPhysicalDevice d : devices) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(d, &properties);
        VkPhysicalDeviceFeatures features;
        vkGetPhysicalDeviceFeatures(d, &features);
        std::uint32_t families = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(d, &families, nullptr);
        std::vector<VkQueueFamilyProperties> queues(families);
        vkGetPhysicalDeviceQueueFamilyProperties(d, &families, queues.data());
        for (std::uint32_t f = 0; f < families; ++f) {
            if (!(queues[f].queueFlags & VK_QUEUE_COMPUTE_BIT) || queues[f].queueCount == 0)
                continue;
            if (deviceRank(properties.deviceType) > best) {
                best = deviceRank(properties.deviceType);
                core.physical = d;
                core.family = f;
                core.name = properties.deviceName;
                core.limits = properties.limits;
                core.timestampBits = properties.limits.timestampPeriod > 0 ? queues[f].timestampValidBits : 0;
            }
            break;
        }
    }
    if (!core.physical)
        throw NoDevice(count == 0 ? "No Vulkan device was found." : "No Vulkan device has a compute queue.");
    vkGetPhysicalDeviceMemoryProperties(core.physical, &core.memory);
}

std::vector<std::uint32_t> compileKernel(const char* kernel, int span) {
    shaderc_compiler_t compiler = shaderc_compiler_initialize();
    shaderc_compile_options_t options = shaderc_compile_options_initialize();
    if (!compiler || !options)
        throw VulkanFailure("The kernel compiler could not start.");
    for (const vulkan::KernelDefinition& d : vulkan::kernelDefinitions(kernel, span))
        shaderc_compile_options_add_macro_definition(options, d.name.data(), d.name.size(), d.value.data(),
                                                     d.value.size());
    shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan,
                                           shaderc_env_version_vulkan_1_1);
    shaderc_compile_options_set_optimization_level(options, shaderc_optimization_level_performance);
    const std::string_view text = vulkan::kernelSource();
    shaderc_compilation_result_t result = shaderc_compile_into_spv(
        compiler, text.data(), text.size(), shaderc_glsl_compute_shader, "kernels.comp", "main", options);
    std::vector<std::uint32_t> words;
    std::string problem;
    if (shaderc_result_get_compilation_status(result) == shaderc_compilation_status_success) {
        words.resize(shaderc_result_get_length(result) / 4);
        std::memcpy(words.data(), shaderc_result_get_bytes(result), words.size() * 4);
    } else {
        problem = shaderc_result_get_error_message(result);
    }
    shaderc_result_release(result);
    shaderc_compile_options_release(options);
    shaderc_compiler_release(compiler);
    if (words.empty())
        throw VulkanFailure("The kernels did not compile: " + problem);
    return words;
}

VkPipeline makePipeline(VkDevice device, VkPipelineLayout layout, const std::vector<std::uint32_t>& code) {
    auto moduleInfo = make<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    moduleInfo.codeSize = code.size() * 4;
    moduleInfo.pCode = code.data();
    VkShaderModule module = VK_NULL_HANDLE;
    check(vkCreateShaderModule(device, &moduleInfo, nullptr, &module), "vkCreateShaderModule");
    auto info = make<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
    info.stage = make<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = module;
    info.stage.pName = "main";
    info.layout = layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    const VkResult result = vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
    vkDestroyShaderModule(device, module, nullptr);
    check(result, "vkCreateComputePipelines");
    return pipeline;
}

VkDescriptorSetLayout makeSetLayout(VkDevice device,
                                    const std::vector<VkDescriptorSetLayoutBinding>& bindings) {
    auto info = make<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    info.bindingCount = std::uint32_t(bindings.size());
    info.pBindings = bindings.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    check(vkCreateDescriptorSetLayout(device, &info, nullptr, &layout), "vkCreateDescriptorSetLayout");
    return layout;
}

VkPipelineLayout makePipelineLayout(VkDevice device, VkDescriptorSetLayout set, std::uint32_t pushBytes) {
    const VkPushConstantRange range{VK_SHADER_STAGE_COMPUTE_BIT, 0, pushBytes};
    auto info = make<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    info.setLayoutCount = 1;
    info.pSetLayouts = &set;
    info.pushConstantRangeCount = 1;
    info.pPushConstantRanges = &range;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    check(vkCreatePipelineLayout(device, &info, nullptr, &layout), "vkCreatePipelineLayout");
    return layout;
}

void build(VulkanDevice::Impl& impl, const VulkanDevice::Options& options) {
    auto core = std::make_shared<Core>();
    impl.core = core;
    core->log = std::getenv("PELTO_GPU_LOG") != nullptr;
    if (const auto problem = loadGlobal())
        throw NoDevice(*problem);
    makeInstance(*core, options.validation);
    chooseDevice(*core);

    VkPhysicalDeviceFeatures supported;
    vkGetPhysicalDeviceFeatures(core->physical, &supported);
    VkPhysicalDeviceFeatures enabled{};
    // Anisotropic filtering when the device has it; trilinear otherwise.
    if (supported.samplerAnisotropy) {
        enabled.samplerAnisotropy = VK_TRUE;
        impl.maxAnisotropy = std::clamp(core->limits.maxSamplerAnisotropy, 1.0f, 16.0f);
    }
    const float priority = 1;
    auto queue = make<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    queue.queueFamilyIndex = core->family;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    auto info = make<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue;
    info.pEnabledFeatures = &enabled;
    check(vkCreateDevice(core->physical, &info, nullptr, &core->device), "Creating the Vulkan device");
    vkGetDeviceQueue(core->device, core->family, 0, &core->queue);
    if (core->log)
        std::fprintf(stderr, "Pelto GPU: Vulkan device \"%s\", %d pixels per kernel thread%s\n",
                     core->name.c_str(), impl.kernels.span, core->validating ? ", validation on" : "");

    auto samplerInfo = make<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    samplerInfo.magFilter = VK_FILTER_LINEAR;
    samplerInfo.minFilter = VK_FILTER_LINEAR;
    samplerInfo.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    samplerInfo.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    samplerInfo.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    samplerInfo.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    samplerInfo.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    samplerInfo.anisotropyEnable = enabled.samplerAnisotropy;
    samplerInfo.maxAnisotropy = impl.maxAnisotropy;
    samplerInfo.maxLod = VK_LOD_CLAMP_NONE;
    check(vkCreateSampler(core->device, &samplerInfo, nullptr, &impl.sampler), "vkCreateSampler");

    const auto binding = [](std::uint32_t index, VkDescriptorType type, std::uint32_t count) {
        return VkDescriptorSetLayoutBinding{index, type, count, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
    };
    std::vector<VkDescriptorSetLayoutBinding> raster;
    for (std::uint32_t i = 0; i < 7; ++i)
        raster.push_back(binding(i, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1));
    raster.push_back(binding(7, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1));
    raster.push_back(binding(8, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 3));
    raster.push_back(binding(9, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, maxImages));
    raster.push_back(binding(10, VK_DESCRIPTOR_TYPE_SAMPLER, 1));
    impl.rasterSetLayout = makeSetLayout(core->device, raster);
    impl.blurSetLayout =
        makeSetLayout(core->device, {binding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1),
                                     binding(1, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1)});
    impl.rasterLayout = makePipelineLayout(core->device, impl.rasterSetLayout, sizeof(RasterPush));
    impl.blurLayout = makePipelineLayout(core->device, impl.blurSetLayout, sizeof(BlurConstants));
    impl.rasterPipeline =
        makePipeline(core->device, impl.rasterLayout, compileKernel("RASTER_KERNEL", impl.kernels.span));
    impl.blurPipeline =
        makePipeline(core->device, impl.blurLayout, compileKernel("BLUR_KERNEL", impl.kernels.span));
    impl.mipPipeline =
        makePipeline(core->device, impl.blurLayout, compileKernel("MIP_KERNEL", impl.kernels.span));

    impl.start();
    impl.placeholderBuffer = std::make_shared<VulkanBuffer>(core, 16);
    impl.placeholderImage = impl.newImage(1, 1, 1);
}

} // namespace

Made<VulkanDevice> VulkanDevice::create(Options options) {
    auto impl = std::make_unique<Impl>();
    impl->kernels.span = validSpan(options.kernels.span);
    try {
        build(*impl, options);
    } catch (const VulkanFailure& failure) {
        if (impl->core && impl->core->log)
            std::fprintf(stderr, "Pelto GPU: no Vulkan device: %s\n", failure.what());
        return Unavailable{failure.what(), dynamic_cast<const NoDevice*>(&failure) != nullptr};
    }
    return std::make_unique<VulkanDevice>(std::move(impl));
}

std::vector<DeviceType> VulkanDevice::deviceTypes() {
    std::vector<DeviceType> types;
    try {
        if (loadGlobal())
            return types;
        Core core;
        makeInstance(core, false);
        std::uint32_t count = 0;
        check(vkEnumeratePhysicalDevices(core.instance, &count, nullptr), "Listing Vulkan devices");
        std::vector<VkPhysicalDevice> devices(count);
        check(vkEnumeratePhysicalDevices(core.instance, &count, devices.data()), "Listing Vulkan devices");
        devices.resize(count);
        for (VkPhysicalDevice d : devices) {
            std::uint32_t families = 0;
            vkGetPhysicalDeviceQueueFamilyProperties(d, &families, nullptr);
            std::vector<VkQueueFamilyProperties> queues(families);
            vkGetPhysicalDeviceQueueFamilyProperties(d, &families, queues.data());
            if (std::none_of(queues.begin(), queues.end(), [](const VkQueueFamilyProperties& q) {
                    return (q.queueFlags & VK_QUEUE_COMPUTE_BIT) && q.queueCount > 0;
                }))
                continue;
            VkPhysicalDeviceProperties properties;
            vkGetPhysicalDeviceProperties(d, &properties);
            switch (properties.deviceType) {
            case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
                types.push_back(DeviceType::discrete);
                break;
            case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
                types.push_back(DeviceType::integrated);
                break;
            case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
                types.push_back(DeviceType::virtualGPU);
                break;
            case VK_PHYSICAL_DEVICE_TYPE_CPU:
                types.push_back(DeviceType::cpu);
                break;
            default:
                types.push_back(DeviceType::other);
                break;
            }
        }
    } catch (const VulkanFailure&) {
        types.clear();
    }
    return types;
}

VulkanDevice::VulkanDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

VulkanDevice::~VulkanDevice() = default;

std::string VulkanDevice::name() const {
    return "Vulkan " + impl_->core->name;
}

KernelConfig VulkanDevice::kernelConfig() const {
    return impl_->kernels;
}

float VulkanDevice::maxAnisotropy() const {
    return impl_->maxAnisotropy;
}

std::shared_ptr<DeviceBuffer> VulkanDevice::makeBuffer(std::size_t bytes) {
    try {
        return std::make_shared<VulkanBuffer>(impl_->core, std::max<std::size_t>(bytes, 1));
    } catch (const VulkanFailure&) {
        return nullptr;
    }
}

std::shared_ptr<DeviceBuffer> VulkanDevice::makeBufferFrom(std::span<const std::byte> bytes) {
    try {
        return std::make_shared<VulkanBuffer>(impl_->core, std::max<std::size_t>(bytes.size(), 1), bytes);
    } catch (const VulkanFailure&) {
        return nullptr;
    }
}

std::shared_ptr<DeviceImage> VulkanDevice::makeImage(const ImageDesc& desc) {
    const auto most =
        static_cast<int>(std::min<std::uint32_t>(impl_->core->limits.maxImageDimension2D, 1u << 30));
    if (desc.width < 1 || desc.height < 1 || desc.width > most || desc.height > most)
        return nullptr;
    try {
        return impl_->newImage(desc.width, desc.height,
                               desc.mipmapped ? mipLevelCount(desc.width, desc.height) : 1);
    } catch (const VulkanFailure&) {
        return nullptr;
    }
}

std::shared_ptr<CommandBuffer> VulkanDevice::makeCommandBuffer() {
    return std::make_shared<VulkanCommandBuffer>(*impl_);
}

bool VulkanDevice::validating() const {
    return impl_->core->validating;
}

std::vector<std::string> VulkanDevice::validationMessages() const {
    const std::lock_guard guard(impl_->core->messageLock);
    return impl_->core->messages;
}

} // namespace pelto::GPU
