#include "VulkanTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace pelto::GPU::test {

namespace {

// Far beyond what any test here needs, even on a software device under the validation layers.
constexpr std::chrono::minutes hangLimit{10};

// The devices go before the process starts ending: the driver, loaded after them, tears its own
// state down earlier at exit, and a device destroyed after that crashes.
class ReleaseDevices final : public ::testing::Environment {
public:
    void TearDown() override { vulkanDevices().made.clear(); }
};

[[maybe_unused]] ::testing::Environment* const releaseDevices =
    ::testing::AddGlobalTestEnvironment(new ReleaseDevices);

} // namespace

std::shared_ptr<VulkanDevice> VulkanDevices::get(int span) {
    if (auto it = made.find(span); it != made.end())
        return it->second;
    if (!unavailable.empty() || !broken.empty())
        return nullptr;
    auto result = VulkanDevice::create({{span}, true});
    if (auto* device = std::get_if<std::unique_ptr<VulkanDevice>>(&result))
        return made[span] = std::shared_ptr<VulkanDevice>(std::move(*device));
    const auto& why = std::get<VulkanDevice::Unavailable>(result);
    (why.noDevice ? unavailable : broken) = why.reason;
    return nullptr;
}

VulkanDevices& vulkanDevices() {
    static VulkanDevices d;
    return d;
}

HangGuard::HangGuard(std::string what) {
    thread_ = std::thread([this, what = std::move(what)] {
        std::unique_lock guard(lock_);
        if (!wake_.wait_for(guard, hangLimit, [&] { return done_; })) {
            std::fprintf(stderr, "%s did not finish: the Vulkan device stopped answering.\n", what.c_str());
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
        }
    });
}

HangGuard::~HangGuard() {
    {
        const std::lock_guard guard(lock_);
        done_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::shared_ptr<VulkanDevice> VulkanTest::device(int span) {
    std::shared_ptr<VulkanDevice> d = vulkanDevices().get(span);
    if (!d) {
        if (!vulkanDevices().broken.empty())
            ADD_FAILURE() << "A Vulkan device exists but could not be made: " << vulkanDevices().broken;
        return nullptr;
    }
    if (!d->validating())
        ADD_FAILURE() << "The Khronos validation layer is not available.";
    seen_.try_emplace(d.get(), d->validationMessages().size());
    return d;
}

void VulkanTest::SetUp() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    guard_ = std::make_unique<HangGuard>(std::string(info->test_suite_name()) + "." + info->name());
}

void VulkanTest::TearDown() {
    guard_.reset();
    for (const auto& [d, from] : seen_) {
        const std::vector<std::string> messages = d->validationMessages();
        for (std::size_t i = from; i < messages.size(); ++i)
            ADD_FAILURE() << "Validation: " << messages[i];
    }
}

std::string compareTiles(const Pixels& expected, const Pixels& actual, int tolerance) {
    if (expected.width != actual.width || expected.height != actual.height)
        return "sizes differ";
    for (int ty = 0; ty * tileSize < expected.height; ++ty)
        for (int tx = 0; tx * tileSize < expected.width; ++tx) {
            int worst = 0, wx = 0, wy = 0;
            for (int y = ty * tileSize; y < std::min((ty + 1) * tileSize, expected.height); ++y)
                for (int x = tx * tileSize; x < std::min((tx + 1) * tileSize, expected.width); ++x)
                    for (std::size_t c = 0; c < 4; ++c) {
                        const int d = std::abs(expected.at(x, y)[c] - actual.at(x, y)[c]);
                        if (d > worst) {
                            worst = d;
                            wx = x;
                            wy = y;
                        }
                    }
            if (worst > tolerance) {
                std::ostringstream out;
                out << "tile (" << tx << ", " << ty << ") differs by " << worst << " at (" << wx << ", " << wy
                    << "): expected " << describe(expected.at(wx, wy)) << ", got "
                    << describe(actual.at(wx, wy));
                return out.str();
            }
        }
    return {};
}

} // namespace pelto::GPU::test
