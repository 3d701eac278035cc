// The renderer over the CPU device: tuning from the environment, targets, copies, caches, failures,
// effects and images, checked on the pixels it writes.

#include "gpu/Renderer.h"
#include "gpu/CPUDevice.h"

#include "GPUTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pelto::GPU {
namespace renderertest {

using test::RGBA8;

const Color red{1, 0, 0, 1};

struct Fixture {
    std::shared_ptr<CPUDevice> device = std::make_shared<CPUDevice>();
    std::unique_ptr<Renderer> renderer =
        std::get<std::unique_ptr<Renderer>>(Renderer::create(device, RendererTuning{}));

    std::shared_ptr<DeviceImage> target(int w, int h) { return device->makeImage({w, h, false}); }
    test::Pixels read(const std::shared_ptr<DeviceImage>& image) { return test::readBack(*device, image); }
    Renderer::Result render(std::span<const Frame> frames, std::vector<Renderer::Target> targets,
                            std::optional<Float4> background = std::nullopt, bool transient = false) {
        return renderer->render(frames, targets, {.background = background, .transient = transient});
    }
};

Frame frame(std::vector<Item> items) {
    return {Rect::infinite(), std::move(items), 0, 1};
}

Item rect(double x, double y, double w, double h, Color c) {
    return Item::fill(Path::rect({{x, y}, {w, h}}), Paint::solid(c), {});
}

TEST(RendererTest, TuningComesFromTheEnvironmentVariables) {
    struct Case {
        std::string name;
        std::map<std::string, std::string> env;
        RendererTuning expected;
    };
    const auto tuning = [](int span, bool kinds, bool banding, std::int64_t bandMin) {
        RendererTuning t;
        t.span = span;
        t.logKinds = kinds;
        t.banding = banding;
        t.bandMinEdges = bandMin;
        return t;
    };
    const std::vector<Case> cases = {
        {"nothing set", {}, tuning(8, false, true, 6)},
        {"span 4", {{"PELTO_GPU_SPAN", "4"}}, tuning(4, false, true, 6)},
        {"span 3 is not allowed", {{"PELTO_GPU_SPAN", "3"}}, tuning(8, false, true, 6)},
        {"span text", {{"PELTO_GPU_SPAN", "wide"}}, tuning(8, false, true, 6)},
        {"span empty", {{"PELTO_GPU_SPAN", ""}}, tuning(8, false, true, 6)},
        {"span with plus", {{"PELTO_GPU_SPAN", "+16"}}, tuning(16, false, true, 6)},
        {"span negative", {{"PELTO_GPU_SPAN", "-4"}}, tuning(8, false, true, 6)},
        {"span with trailing text", {{"PELTO_GPU_SPAN", "4px"}}, tuning(8, false, true, 6)},
        {"kinds present, empty", {{"PELTO_GPU_KINDS", ""}}, tuning(8, true, true, 6)},
        {"no banding, any value", {{"PELTO_GPU_NOBAND", "0"}}, tuning(8, false, false, 6)},
        {"band minimum 0", {{"PELTO_GPU_BANDMIN", "0"}}, tuning(8, false, true, 0)},
        {"band minimum negative", {{"PELTO_GPU_BANDMIN", "-3"}}, tuning(8, false, true, -3)},
        {"band minimum text", {{"PELTO_GPU_BANDMIN", "many"}}, tuning(8, false, true, 6)},
        {"band minimum empty", {{"PELTO_GPU_BANDMIN", ""}}, tuning(8, false, true, 6)},
        {"band minimum too large",
         {{"PELTO_GPU_BANDMIN", "99999999999999999999"}},
         tuning(8, false, true, 6)},
    };
    for (const Case& c : cases) {
        const RendererTuning got =
            RendererTuning::fromEnvironment([&](const std::string& name) -> std::optional<std::string> {
                const auto it = c.env.find(name);
                return it == c.env.end() ? std::nullopt : std::optional(it->second);
            });
        EXPECT_EQ(got, c.expected) << c.name;
    }
    RendererTuning flags =
        RendererTuning::fromEnvironment([](const std::string& name) -> std::optional<std::string> {
            if (name == "PELTO_GPU_LOG" || name == "PELTO_GPU_NOMINIATURES")
                return "1";
            return std::nullopt;
        });
    EXPECT_TRUE(flags.log);
    EXPECT_TRUE(flags.noMiniatures);
}

TEST(RendererTest, WithoutADeviceThereIsNoRenderer) {
    const Made<Renderer> made = Renderer::create(nullptr, {});
    const auto* why = std::get_if<Unavailable>(&made);
    ASSERT_NE(why, nullptr) << "a renderer without a device";
    EXPECT_TRUE(why->noDevice);
    EXPECT_FALSE(why->reason.empty());
}

TEST(RendererTest, AnEmptySceneFillsEachTargetWithTheBackground) {
    struct Case {
        std::string name;
        std::optional<Float4> background;
        RGBA8 expected;
    };
    const std::vector<Case> cases = {
        {"the renderer's default", std::nullopt, {245, 245, 245, 255}},
        {"a given colour", Float4{0, 0, 0.5f, 0.5f}, {0, 0, 128, 128}},
        {"transparent", Float4{0, 0, 0, 0}, {0, 0, 0, 0}},
        // Each channel is clamped and rounded on its own; what is not a number stores 0.
        {"out of range", Float4{-0.5f, std::nanf(""), 1.5f, 0.2f}, {0, 0, 255, 51}},
    };
    for (const Case& c : cases) {
        Fixture f;
        const auto a = f.target(20, 18), b = f.target(33, 5);
        const Renderer::Result r = f.render({}, {{{}, a, {}, {}}, {{}, b, {}, {}}}, c.background);
        EXPECT_EQ(r.results, (std::vector<bool>{true, true})) << c.name;
        for (const auto& image : {a, b}) {
            const test::Pixels p = f.read(image);
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x)
                    ASSERT_EQ(p.at(x, y), c.expected) << c.name << " at " << x << "," << y;
        }
    }
}

TEST(RendererTest, TargetSizesAreCutToTheTexture) {
    struct Case {
        std::string name;
        std::optional<int> width, height;
        int drawnWidth, drawnHeight;
    };
    const std::vector<Case> cases = {
        {"whole texture", {}, {}, 24, 20},
        {"wider than the texture", 100, {}, 24, 20},
        {"narrower", 10, {}, 10, 20},
        {"shorter", {}, 7, 24, 7},
    };
    for (const Case& c : cases) {
        Fixture f;
        const auto image = f.target(24, 20);
        const Renderer::Result r = f.render({}, {{{}, image, c.width, c.height}}, Float4{1, 1, 1, 1});
        EXPECT_EQ(r.results, std::vector<bool>{true}) << c.name;
        const test::Pixels p = f.read(image);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const bool drawn = x < c.drawnWidth && y < c.drawnHeight;
                ASSERT_EQ(p.at(x, y)[3], drawn ? 255 : 0) << c.name << " at " << x << "," << y;
            }
    }
}

TEST(RendererTest, ShapesLandWhereTheViewPutsThem) {
    Fixture f;
    const std::vector<Frame> frames = {frame({rect(10, 10, 10, 10, red)})};
    const auto image = f.target(64, 64);
    // Scale 2 and a shift by (4, 0): the square covers device x 24…44, y 20…40.
    const Renderer::Result r = f.render(frames, {{{2, 0, 0, 2, 4, 0}, image, {}, {}}}, Float4{1, 1, 1, 1});
    EXPECT_EQ(r.results, std::vector<bool>{true});
    EXPECT_GT(r.timing.cmds, 0);
    EXPECT_GT(r.timing.tileEntries, 0);
    const test::Pixels p = f.read(image);
    const std::vector<std::pair<std::pair<int, int>, RGBA8>> probes = {
        {{30, 30}, {255, 0, 0, 255}},     {{24, 20}, {255, 0, 0, 255}},     {{43, 39}, {255, 0, 0, 255}},
        {{23, 30}, {255, 255, 255, 255}}, {{44, 30}, {255, 255, 255, 255}}, {{30, 19}, {255, 255, 255, 255}},
    };
    for (const auto& [at, expected] : probes)
        EXPECT_EQ(p.at(at.first, at.second), expected) << at.first << "," << at.second;
}

// A CPU device whose command buffers, while the gate is shut, are held back at commit until
// `release`: work that has not run yet, for as long as a test needs.
class GatedDevice final : public ComputeDevice {
public:
    std::string name() const override { return "gated"; }
    KernelConfig kernelConfig() const override { return inner_.kernelConfig(); }
    float maxAnisotropy() const override { return inner_.maxAnisotropy(); }
    std::shared_ptr<DeviceBuffer> makeBuffer(std::size_t bytes) override { return inner_.makeBuffer(bytes); }
    std::shared_ptr<DeviceBuffer> makeBufferFrom(std::span<const std::byte> bytes) override {
        return inner_.makeBufferFrom(bytes);
    }
    std::shared_ptr<DeviceImage> makeImage(const ImageDesc& d) override { return inner_.makeImage(d); }
    std::shared_ptr<CommandBuffer> makeCommandBuffer() override {
        return std::make_shared<Gated>(*this, inner_.makeCommandBuffer());
    }

    bool shut = false;
    // Commits the held command buffers and waits for them.
    void release() {
        for (const std::shared_ptr<CommandBuffer>& cb : held_) {
            cb->commit();
            cb->waitUntilCompleted();
        }
        held_.clear();
    }

private:
    class Gated final : public CommandBuffer {
    public:
        Gated(GatedDevice& device, std::shared_ptr<CommandBuffer> inner)
            : device_(device), inner_(std::move(inner)) {}
        void copyBufferToImage(std::shared_ptr<DeviceBuffer> s, std::size_t o, std::size_t r,
                               std::shared_ptr<DeviceImage> d, int l, ImageRegion g) override {
            inner_->copyBufferToImage(std::move(s), o, r, std::move(d), l, g);
        }
        void copyImageToBuffer(std::shared_ptr<DeviceImage> s, int l, ImageRegion g,
                               std::shared_ptr<DeviceBuffer> d, std::size_t o, std::size_t r) override {
            inner_->copyImageToBuffer(std::move(s), l, g, std::move(d), o, r);
        }
        void copyImage(std::shared_ptr<DeviceImage> s, ImageRegion g, std::shared_ptr<DeviceImage> d, int x,
                       int y) override {
            inner_->copyImage(std::move(s), g, std::move(d), x, y);
        }
        void generateMipmaps(std::shared_ptr<DeviceImage> i) override {
            inner_->generateMipmaps(std::move(i));
        }
        void raster(const RasterBindings& b) override { inner_->raster(b); }
        void blur(const BlurBindings& b) override { inner_->blur(b); }
        void addCompletedHandler(std::function<void(const CommandBuffer&)> h) override {
            inner_->addCompletedHandler(std::move(h));
        }
        void commit() override {
            if (device_.shut)
                device_.held_.push_back(inner_);
            else
                inner_->commit();
        }
        void waitUntilCompleted() override { inner_->waitUntilCompleted(); }
        CommandStatus status() const override { return inner_->status(); }
        std::optional<std::string> error() const override { return inner_->error(); }
        double gpuStartTime() const override { return inner_->gpuStartTime(); }
        double gpuEndTime() const override { return inner_->gpuEndTime(); }

    private:
        GatedDevice& device_;
        std::shared_ptr<CommandBuffer> inner_;
    };

    CPUDevice inner_;
    std::vector<std::shared_ptr<CommandBuffer>> held_;
};

TEST(RendererTest, ARenderNeverOverwritesTheBuffersOfOneStillToRun) {
    // The same scene shape three times: each render asks for kernel buffers of the sizes the one
    // before made. The first render's work is held back until the others are done, so its buffers
    // are still in use while they are encoded; every target must still show its own scene.
    const auto device = std::make_shared<GatedDevice>();
    const std::unique_ptr<Renderer> renderer =
        std::get<std::unique_ptr<Renderer>>(Renderer::create(device, RendererTuning{}));
    const Color blue{0, 0, 1, 1}, green{0, 1, 0, 1};
    // One frame whose content changes: a new version each time.
    const auto version = [](std::uint64_t v, Item item) {
        return std::vector<Frame>{{Rect::infinite(), {std::move(item)}, 0, v}};
    };
    const std::vector<Frame> first = version(1, rect(4, 4, 20, 20, red));
    const std::vector<Frame> second = version(2, rect(8, 8, 20, 20, blue));
    const std::vector<Frame> third = version(3, rect(2, 12, 20, 20, green));
    const Float4 white{1, 1, 1, 1};
    const auto draw = [&](const std::vector<Frame>& frames, bool wait) {
        const auto image = device->makeImage({40, 40, false});
        const Renderer::Target target{{}, image, {}, {}};
        EXPECT_EQ(
            renderer->render(frames, std::span(&target, 1), {.background = white, .wait = wait}).results,
            std::vector<bool>{true});
        return image;
    };
    device->shut = true;
    const auto a = draw(first, false);
    device->shut = false;
    const auto b = draw(second, true);
    const auto c = draw(third, true);
    device->release();

    struct Case {
        std::string name;
        std::shared_ptr<DeviceImage> image;
        std::vector<Frame> frames;
    };
    const std::vector<Case> cases = {{"first", a, first}, {"second", b, second}, {"third", c, third}};
    for (const Case& k : cases) {
        Fixture fresh;
        const auto expected = fresh.target(40, 40);
        fresh.render(k.frames, {{{}, expected, {}, {}}}, white);
        EXPECT_EQ(test::readBack(*device, k.image).rgba, fresh.read(expected).rgba) << k.name;
    }
}

TEST(RendererTest, ADeviceErrorFailsEveryTargetUntilARenderSucceeds) {
    Fixture f;
    const auto a = f.target(16, 16), b = f.target(16, 16);
    f.device->failNextCommandBuffer("lost the device");
    Renderer::Result r = f.render({}, {{{}, a, {}, {}}, {{}, b, {}, {}}});
    EXPECT_EQ(r.results, (std::vector<bool>{false, false}));
    EXPECT_EQ(f.renderer->lastError(), std::optional<std::string>("lost the device"));
    r = f.render({}, {{{}, a, {}, {}}});
    EXPECT_EQ(r.results, std::vector<bool>{true});
    EXPECT_EQ(f.renderer->lastError(), std::nullopt);
}

TEST(RendererTest, AFailedRenderThatDidNotWaitLeavesItsError) {
    Fixture f;
    const auto a = f.target(16, 16);
    f.device->failNextCommandBuffer("out of memory");
    const Renderer::Target target{{}, a, {}, {}};
    (void)f.renderer->render({}, std::span(&target, 1), {.wait = false});
    // A readback runs after it on the same device, so the handler has run once it returns.
    (void)f.renderer->image(a);
    EXPECT_EQ(f.renderer->lastError(), std::optional<std::string>("out of memory"));
}

TEST(RendererTest, TilesNestedDeeperThanTheKernelAreLeftToTheProcessor) {
    Fixture f;
    std::vector<Item> items;
    for (int i = 0; i < 4; ++i)
        items.push_back(
            Item::pushClip(Path::rect({{double(i), double(i)}, {30.0 - i, 30.0 - i}}), {}, false));
    items.push_back(rect(0, 0, 32, 32, red));
    for (int i = 0; i < 4; ++i)
        items.push_back(Item::popClip());
    const std::vector<Frame> deep = {frame(items)};
    items.erase(items.begin());
    items.pop_back();
    // Same frame identity, so it needs a new version.
    std::vector<Frame> shallow = {frame(items)};
    shallow[0].version = 2;
    const auto image = f.target(32, 32);
    EXPECT_EQ(f.render(deep, {{{}, image, {}, {}}}).results, std::vector<bool>{false});
    EXPECT_EQ(f.render(shallow, {{{}, image, {}, {}}}).results, std::vector<bool>{true});
}

TEST(RendererTest, GeometryCachesKeepTheThreeLatestZoomLevels) {
    Fixture f;
    const std::vector<Frame> frames = {frame({rect(0, 0, 4, 4, red)})};
    const auto image = f.target(16, 16);
    const auto at = [&](double scale, bool transient = false) {
        (void)f.render(frames, {{{scale, 0, 0, scale, 0, 0}, image, {}, {}}}, std::nullopt, transient);
    };
    at(1); // level 0
    at(2); // level 1
    at(3); // level 2 (ceil of log2 3)
    at(1); // level 0 again: now level 1 is the oldest
    at(8); // level 3 evicts level 1
    EXPECT_EQ(f.renderer->cachedLevels(), (std::vector<int>{0, 2, 3}));
    at(64, true);
    EXPECT_EQ(f.renderer->cachedLevels(), (std::vector<int>{0, 2, 3})) << "a transient render";
    at(0.0001); // the smallest level is -10
    EXPECT_EQ(f.renderer->cachedLevels(), (std::vector<int>{-10, 0, 3}));
    f.renderer->dropCaches();
    EXPECT_TRUE(f.renderer->cachedLevels().empty());
}

TEST(RendererTest, CopiesOutsideTheirImagesAreSkipped) {
    struct Case {
        std::string name;
        Renderer::Copy copy; // source and into filled in below
        std::vector<std::pair<int, int>> copied;
        std::vector<std::pair<int, int>> untouched;
    };
    const auto copy = [](int x, int y, int toX, int toY, std::optional<int> w, std::optional<int> h) {
        return Renderer::Copy{nullptr, x, y, nullptr, toX, toY, w, h};
    };
    const std::vector<Case> cases = {
        {"whole", copy(0, 0, 0, 0, {}, {}), {{0, 0}, {7, 7}}, {}},
        {"offset and sized", copy(0, 0, 2, 3, 2, 2), {{2, 3}, {3, 4}}, {{4, 3}, {2, 5}, {0, 0}}},
        {"cut by the destination", copy(0, 0, 6, 6, {}, {}), {{6, 6}, {7, 7}}, {{5, 5}}},
        {"source origin outside", copy(8, 0, 0, 0, {}, {}), {}, {{0, 0}}},
        {"negative source origin", copy(-1, 0, 0, 0, {}, {}), {}, {{0, 0}, {3, 3}}},
        {"negative destination", copy(0, 0, -2, 0, {}, {}), {}, {{0, 0}}},
        {"zero width", copy(0, 0, 0, 0, 0, {}), {}, {{0, 0}}},
    };
    for (const Case& c : cases) {
        Fixture f;
        const auto source = f.target(8, 8), into = f.target(8, 8);
        Renderer::Copy k = c.copy;
        k.source = source;
        k.into = into;
        const Renderer::Target t{{}, source, {}, {}};
        const Renderer::Result r = f.renderer->render(
            {}, std::span(&t, 1), {.background = Float4{0, 1, 0, 1}, .after = std::span(&k, 1)});
        EXPECT_EQ(r.results, std::vector<bool>{true}) << c.name;
        const test::Pixels p = f.read(into);
        for (const auto& [x, y] : c.copied)
            EXPECT_EQ(p.at(x, y), (RGBA8{0, 255, 0, 255})) << c.name << " at " << x << "," << y;
        for (const auto& [x, y] : c.untouched)
            EXPECT_EQ(p.at(x, y), (RGBA8{0, 0, 0, 0})) << c.name << " at " << x << "," << y;
    }
}

TEST(RendererTest, BeforeCopiesRunAheadOfDrawingAndCopiesAfterIt) {
    Fixture f;
    const auto target = f.target(8, 8), before = f.target(8, 8), after = f.target(8, 8);
    (void)f.render({}, {{{}, target, {}, {}}}, Float4{0, 1, 0, 1});
    const Renderer::Copy first{target, 0, 0, before, 0, 0, {}, {}};
    const Renderer::Copy last{target, 0, 0, after, 0, 0, {}, {}};
    const Renderer::Target t{{}, target, {}, {}};
    (void)f.renderer->render(
        {}, std::span(&t, 1),
        {.background = Float4{0, 0, 1, 1}, .before = std::span(&first, 1), .after = std::span(&last, 1)});
    EXPECT_EQ(f.read(before).at(3, 3), (RGBA8{0, 255, 0, 255})) << "copied before the blue drawing";
    EXPECT_EQ(f.read(after).at(3, 3), (RGBA8{0, 0, 255, 255})) << "copied after it";
}

TEST(RendererTest, BackdropBlursSeeTheRendersOwnBackground) {
    // Nothing lies under the blur, so inside its shape the backdrop is the background itself.
    struct Case {
        std::string name;
        Float4 background;
        RGBA8 expected;
    };
    const std::vector<Case> cases = {
        {"dark page", {0, 0, 0, 1}, {0, 0, 0, 255}},
        {"blue page", {0, 0, 1, 1}, {0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        Fixture f;
        const std::vector<Frame> frames = {frame({Item::effect(
            Effect::backgroundBlur(2), {rect(8, 8, 24, 24, {1, 1, 1, 1})}, {{8, 8}, {24, 24}})})};
        const auto image = f.target(40, 40);
        const Renderer::Result r = f.render(frames, {{{}, image, {}, {}}}, c.background);
        EXPECT_EQ(r.results, std::vector<bool>{true}) << c.name;
        EXPECT_EQ(r.timing.effects, 1) << c.name;
        const RGBA8 got = f.read(image).at(20, 20);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got[std::size_t(k)], c.expected[std::size_t(k)], 2)
                << c.name << " " << test::describe(got);
    }
}

TEST(RendererTest, EffectsNestThreeDeep) {
    // Layer blurs of sigma 0 draw their content unchanged; each nesting is one more atlas pass.
    const auto nested = [](int depth) {
        std::vector<Item> items = {rect(4, 4, 16, 16, red)};
        for (int i = 0; i < depth; ++i)
            items = {Item::effect(Effect::layerBlur(0), items, {{4, 4}, {16, 16}})};
        return std::vector<Frame>{frame(items)};
    };
    struct Case {
        int depth;
        RGBA8 expected;
    };
    const std::vector<Case> cases = {
        {1, {255, 0, 0, 255}},
        {2, {255, 0, 0, 255}},
        {3, {255, 0, 0, 255}},
        {4, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        Fixture f;
        const auto image = f.target(24, 24);
        (void)f.render(nested(c.depth), {{{}, image, {}, {}}}, Float4{1, 1, 1, 1});
        EXPECT_EQ(f.read(image).at(12, 12), c.expected) << "depth " << c.depth;
    }
}

TEST(RendererTest, ADropShadowDrawsBesideItsContent) {
    Fixture f;
    const std::vector<Frame> frames = {frame({Item::effect(Effect::dropShadow({0, 0, 0, 1}, {10, 0}, 0),
                                                           {rect(4, 4, 10, 10, red)}, {{4, 4}, {10, 10}}),
                                              rect(4, 4, 10, 10, red)})};
    const auto image = f.target(32, 20);
    (void)f.render(frames, {{{}, image, {}, {}}}, Float4{1, 1, 1, 1});
    const test::Pixels p = f.read(image);
    EXPECT_EQ(p.at(8, 8), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(p.at(20, 8), (RGBA8{0, 0, 0, 255})) << "the shadow, 10 pixels to the right";
    EXPECT_EQ(p.at(28, 8), (RGBA8{255, 255, 255, 255}));
}

// Effects drawn into the kept atlas are found again by later renders only while their content,
// effect and placement are unchanged. Each case renders its steps in turn on one renderer; every
// step must show exactly what a new renderer draws for it.
TEST(RendererTest, KeptEffectsShowWhatAFreshRendererDraws) {
    const Color shade{0.1f, 0.2f, 0.6f, 0.8f};
    // A shadowed square whose content is `inner`, inside bounds that stay the same: an edit of the
    // content keeps the job's region.
    const auto shadowed = [&](const Rect& inner) {
        return std::vector<Frame>{
            frame({Item::effect(Effect::dropShadow(shade, {3, 2}, 1.5),
                                {Item::fill(Path::rect(inner), Paint::solid(red), {})}, {{4, 4}, {16, 16}}),
                   rect(6, 6, 4, 4, red)})};
    };
    const std::vector<Frame> square = shadowed({{4, 4}, {16, 16}});
    const std::vector<Frame> edited = shadowed({{8, 6}, {9, 12}});
    // The same frames as a layer of identity 7 at `version`: equal identity and version promise
    // equal items, so a new version must be told apart even where the job's place is the same.
    const auto layer = [](std::vector<Frame> frames, std::uint64_t version) {
        for (Frame& f : frames) {
            f.id = 7;
            f.version = version;
        }
        return frames;
    };
    struct Step {
        std::vector<Frame> frames;
        AffineTransform view;
    };
    const AffineTransform none;
    struct Case {
        std::string name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"a warm frame", {{square, none}, {square, none}}},
        {"the same items built again", {{square, none}, {shadowed({{4, 4}, {16, 16}}), none}}},
        {"an edit of the shadowed layer", {{square, none}, {edited, none}, {square, none}}},
        {"a pan by a fraction of a pixel",
         {{square, none}, {square, AffineTransform::translation(0.25, 0.25)}, {square, none}}},
        {"a pan by whole pixels", {{square, none}, {square, AffineTransform::translation(3, -2)}}},
        {"a zoom", {{square, none}, {square, AffineTransform::scale(2, 2)}, {square, none}}},
        {"a layer built again at its version", {{layer(square, 1), none}, {layer(square, 1), none}}},
        {"a layer edited to new versions",
         {{layer(square, 1), none}, {layer(edited, 2), none}, {layer(square, 3), none}}},
        {"a layer's items equal under a new version", {{layer(square, 1), none}, {layer(square, 2), none}}},
    };
    for (const Case& c : cases) {
        Fixture warm;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const auto image = warm.target(40, 40);
            EXPECT_EQ(warm.render(step.frames, {{step.view, image, {}, {}}}, Float4{1, 1, 1, 1}).results,
                      std::vector<bool>{true});
            Fixture cold;
            const auto expected = cold.target(40, 40);
            (void)cold.render(step.frames, {{step.view, expected, {}, {}}}, Float4{1, 1, 1, 1});
            EXPECT_EQ(warm.read(image).rgba, cold.read(expected).rgba) << c.name << ", step " << i;
        }
    }
}

// A target's own pass keeps its preparation for the next render of the same frames (identities,
// versions, bounds), view and size. Each case renders its steps in turn on one renderer; every step
// must show exactly what a new renderer draws for it.
TEST(RendererTest, RetainedPassesShowWhatAFreshRendererDraws) {
    const Color blue{0, 0, 1, 0.75f};
    const auto layer = [](std::uint64_t id, std::uint64_t version, std::vector<Item> items) {
        return Frame{Rect::infinite(), std::move(items), id, version};
    };
    const Frame shadowed = layer(1, 1,
                                 {Item::effect(Effect::dropShadow({0.1f, 0.2f, 0.6f, 0.8f}, {3, 2}, 1.5),
                                               {rect(4, 4, 16, 16, red)}, {{4, 4}, {16, 16}}),
                                  rect(4, 4, 16, 16, red)});
    const Frame bar = layer(2, 1, {rect(10.5, 12.25, 25, 6, blue)});
    const Frame movedBar = layer(2, 2, {rect(2.5, 30.75, 25, 6, blue)});
    // Without identities a version tells nothing: equal ones here hold other paints.
    const Frame plainRed = {Rect::infinite(), {rect(6, 6, 20, 20, red)}, 0, 1};
    const Frame plainBlue = {Rect::infinite(), {rect(6, 6, 20, 20, blue)}, 0, 1};
    struct Step {
        std::vector<Frame> frames;
        AffineTransform view;
        bool dropCaches = false;
    };
    const AffineTransform none;
    const AffineTransform pan = AffineTransform::translation(3, -2);
    const std::vector<Frame> page = {shadowed, bar};
    struct Case {
        std::string name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"warm frames", {{page, none}, {page, none}, {page, none}}},
        {"an edit of one layer and back",
         {{page, none},
          {page, none},
          {{shadowed, movedBar}, none},
          {{shadowed, movedBar}, none},
          {page, none}}},
        {"layers in another order", {{page, none}, {page, none}, {{bar, shadowed}, none}}},
        {"a layer gone", {{page, none}, {page, none}, {{shadowed}, none}}},
        {"two views in turn", {{page, none}, {page, pan}, {page, none}, {page, pan}, {page, none}}},
        {"a zoom", {{page, none}, {page, none}, {page, AffineTransform::scale(2, 2)}}},
        {"caches dropped", {{page, none}, {page, none}, {page, none, true}, {page, none}}},
        {"layers without identity", {{{plainRed}, none}, {{plainRed}, none}, {{plainBlue}, none}}},
    };
    for (const Case& c : cases) {
        Fixture warm;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            if (step.dropCaches)
                warm.renderer->dropCaches();
            const auto image = warm.target(40, 40);
            EXPECT_EQ(warm.render(step.frames, {{step.view, image, {}, {}}}, Float4{1, 1, 1, 1}).results,
                      std::vector<bool>{true});
            Fixture cold;
            const auto expected = cold.target(40, 40);
            (void)cold.render(step.frames, {{step.view, expected, {}, {}}}, Float4{1, 1, 1, 1});
            EXPECT_EQ(warm.read(image).rgba, cold.read(expected).rgba) << c.name << ", step " << i;
        }
    }
}

// The kept atlas holds an effect's content and its blur, not a shadow's colour, which is applied where
// the blur is composited: a second frame whose shadow differs only in colour (a fade) draws no job
// again, while one whose blur, offset or content differs draws its job anew. Either way the frame
// shows exactly what a fresh renderer draws.
TEST(RendererTest, AShadowThatOnlyChangesColourIsNotDrawnAgain) {
    const Rect box{{8, 6}, {14, 10}};
    const auto content = std::vector<Item>{Item::fill(Path::rect(box), Paint::solid(red), {})};
    const auto scene = [&](const Effect& effect, const std::vector<Item>& items) {
        return std::vector<Frame>{frame({Item::effect(effect, items, box), rect(8, 6, 14, 10, red)})};
    };
    const auto drop = [&](Color c, Point offset, double sigma) {
        return scene(Effect::dropShadow(c, offset, sigma), content);
    };
    const auto inner = [&](Color c, Point offset, double sigma) {
        return scene(Effect::innerShadow(c, offset, sigma), content);
    };
    const Color dark{0, 0, 0, 0.6f}, faded{0, 0, 0, 0.15f}, tinted{0.5f, 0.1f, 0.2f, 0.6f};
    const std::vector<Item> smaller = {Item::fill(Path::rect({{10, 8}, {8, 6}}), Paint::solid(red), {})};
    struct Case {
        std::string name;
        std::vector<Frame> first;
        std::vector<Frame> second;
        std::int64_t drawnAgain;
    };
    const std::vector<Case> cases = {
        {"a drop shadow fading", drop(dark, {2, 3}, 2), drop(faded, {2, 3}, 2), 0},
        {"a drop shadow changing hue", drop(dark, {2, 3}, 2), drop(tinted, {2, 3}, 2), 0},
        {"an inner shadow fading", inner(dark, {2, 3}, 2), inner(faded, {2, 3}, 2), 0},
        {"a drop shadow's blur", drop(dark, {2, 3}, 2), drop(dark, {2, 3}, 3), 1},
        {"a drop shadow's offset", drop(dark, {2, 3}, 2), drop(dark, {1, 3}, 2), 1},
        {"a drop shadow's content", drop(dark, {2, 3}, 2),
         scene(Effect::dropShadow(dark, {2, 3}, 2), smaller), 1},
        {"a drop shadow turned inner", drop(dark, {2, 3}, 2), inner(dark, {2, 3}, 2), 1},
    };
    const Float4 white{1, 1, 1, 1};
    for (const Case& c : cases) {
        Fixture warm;
        const auto before = warm.target(40, 32);
        EXPECT_EQ(warm.render(c.first, {{{}, before, {}, {}}}, white).timing.effectsDrawn, 1) << c.name;
        const auto image = warm.target(40, 32);
        const Renderer::Result second = warm.render(c.second, {{{}, image, {}, {}}}, white);
        EXPECT_EQ(second.results, std::vector<bool>{true}) << c.name;
        EXPECT_EQ(second.timing.effectsDrawn, c.drawnAgain) << c.name;
        Fixture cold;
        const auto expected = cold.target(40, 32);
        (void)cold.render(c.second, {{{}, expected, {}, {}}}, white);
        EXPECT_EQ(warm.read(image).rgba, cold.read(expected).rgba) << c.name;
    }
}

// A floating layer's shadow fades over frames beside two siblings that cast none, while the renders
// finish in different orders: every frame shows what a fresh renderer draws for it, and just under a
// sibling lies the background. A render that finishes late must not lend the places it draws to a
// later render that reads them before they are written.
TEST(RendererTest, AShadowFadingOverFramesLeavesItsSiblingsFlatWhateverOrderTheRendersFinish) {
    const Color blue{0.2f, 0.4f, 0.6f, 1};
    const auto scene = [&](float alpha, std::uint64_t version) {
        const Rect floater{{18, 6}, {12, 10}};
        return std::vector<Frame>{
            {Rect::infinite(), {rect(4, 8, 10, 10, blue)}, 1, 1},
            {Rect::infinite(), {rect(34, 8, 10, 10, blue)}, 2, 1},
            {Rect::infinite(),
             {Item::effect(Effect::dropShadow({0, 0, 0, alpha}, {0, 4}, 2),
                           {Item::fill(Path::rect(floater), Paint::solid(red), {})}, floater)},
             3,
             version},
        };
    };
    // The shadow fades out and comes back: the last frame meets the first one's effect again.
    const std::vector<float> fade = {0.8f, 0.6f, 0.4f, 0.2f, 0.8f};
    struct Case {
        std::string name;
        std::vector<bool> held;
    };
    const std::vector<Case> cases = {
        {"each render finished before the next", {false, false, false, false, false}},
        {"every render held until the last", {true, true, true, true, true}},
        {"held renders finishing after later ones", {true, false, true, false, false}},
        {"the first render finishing last", {true, false, false, false, false}},
    };
    const auto device = std::make_shared<GatedDevice>();
    const std::unique_ptr<Renderer> renderer =
        std::get<std::unique_ptr<Renderer>>(Renderer::create(device, RendererTuning{}));
    const Float4 white{1, 1, 1, 1};
    for (const Case& c : cases) {
        renderer->dropCaches();
        std::vector<std::shared_ptr<DeviceImage>> images;
        for (std::size_t i = 0; i < fade.size(); ++i) {
            device->shut = c.held[i];
            const auto image = device->makeImage({48, 32, false});
            const Renderer::Target target{{}, image, {}, {}};
            EXPECT_EQ(renderer
                          ->render(scene(fade[i], i + 1), std::span(&target, 1),
                                   {.background = white, .wait = !c.held[i]})
                          .results,
                      std::vector<bool>{true})
                << c.name;
            images.push_back(image);
        }
        device->shut = false;
        device->release();
        for (std::size_t i = 0; i < fade.size(); ++i) {
            Fixture cold;
            const auto expected = cold.target(48, 32);
            (void)cold.render(scene(fade[i], i + 1), {{{}, expected, {}, {}}}, white);
            const test::Pixels shown = test::readBack(*device, images[i]);
            EXPECT_EQ(shown.rgba, cold.read(expected).rgba) << c.name << ", frame " << i;
            EXPECT_EQ(shown.at(8, 19), (RGBA8{255, 255, 255, 255}))
                << c.name << ", frame " << i << ": under a sibling";
            EXPECT_NE(shown.at(24, 18), (RGBA8{255, 255, 255, 255}))
                << c.name << ", frame " << i << ": the shadow";
        }
    }
}

// Jobs that outgrow the kept atlas make it taller, then evict the least recently used entries; a
// render still to run keeps the places it reads. Twelve shadows of about 660 × 610 pixels take two
// shelves, which makes the kept atlas 2048 rows tall; a second set of twelve fills a third shelf and
// then needs the places of the first, or a taller atlas while the first is still to run.
TEST(RendererTest, AFullKeptAtlasEvictsOnlyWhatNoRenderStillReads) {
    const auto device = std::make_shared<GatedDevice>();
    const std::unique_ptr<Renderer> renderer =
        std::get<std::unique_ptr<Renderer>>(Renderer::create(device, RendererTuning{}));
    const auto bands = [](double shift) {
        std::vector<Item> items;
        for (int k = 0; k < 12; ++k) {
            const Rect bar{{-280 + shift, 4.0 * k}, {560, 3}};
            items.push_back(Item::effect(Effect::dropShadow({0, 0, 0, 1}, {300, 0}, 0),
                                         {Item::fill(Path::rect(bar), Paint::solid(red), {})}, bar));
        }
        return std::vector<Frame>{frame(items)};
    };
    const std::vector<Frame> first = bands(0), second = bands(7);
    struct Step {
        const std::vector<Frame>* frames;
        bool held;
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"one after another", {{&first, false}, {&second, false}, {&first, false}}},
        {"the first still to run", {{&first, true}, {&second, false}, {&first, false}}},
        // The held render only reads what the render before it drew: places the next one must not
        // take over.
        {"a render still to run reading kept regions", {{&first, false}, {&first, true}, {&second, false}}},
    };
    for (const Case& c : cases) {
        renderer->dropCaches();
        std::vector<std::shared_ptr<DeviceImage>> images;
        for (const Step& step : c.steps) {
            device->shut = step.held;
            const auto image = device->makeImage({64, 48, false});
            const Renderer::Target target{{}, image, {}, {}};
            EXPECT_EQ(renderer->render(*step.frames, std::span(&target, 1), {.wait = !step.held}).results,
                      std::vector<bool>{true})
                << c.name;
            images.push_back(image);
        }
        device->shut = false;
        device->release();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            Fixture cold;
            const auto expected = cold.target(64, 48);
            (void)cold.render(*c.steps[i].frames, {{{}, expected, {}, {}}});
            EXPECT_EQ(test::readBack(*device, images[i]).rgba, cold.read(expected).rgba)
                << c.name << ", step " << i;
        }
    }
}

// An effect the pass cannot give a place in its atlas is not drawn, and the target then answers
// "not drawn", so that the tile goes to the processor's renderer rather than showing the layer
// without its effect. Drop shadows of blur 0 keep the atlas work small; their offset sets the reach.
TEST(RendererTest, EffectsWithoutAnAtlasPlaceFailTheTarget) {
    const Color black{0, 0, 0, 1};
    struct Case {
        std::string name;
        std::vector<Item> items;
        int width, height;
    };
    const std::vector<Case> cases = {
        // A blur reach of 2100 around 16 pixels makes a region of 4216 × 4216, past 2^24 pixels.
        {"region of 2^24 pixels or more",
         {Item::effect(Effect::layerBlur(700), {rect(4, 4, 16, 16, red)}, {{4, 4}, {16, 16}})},
         32,
         32},
        // A job 1 wide and 8100 tall fills the first shelf; a shadow reaching 1024 around one point
        // needs 2049 × 2049, which makes the atlas 2049 wide (so at most 8188 tall) and must go on a
        // shelf of its own below the first.
        {"atlas full",
         {Item::effect(Effect::dropShadow(black, {0, 0}, 0), {rect(0, 0, 1, 8100, red)}, {{0, 0}, {1, 8100}}),
          Item::effect(Effect::dropShadow(black, {1024, 0}, 0), {rect(8, 8, 1, 1, red)}, {{8, 8}, {1, 1}})},
         16,
         8192},
    };
    for (const Case& c : cases) {
        Fixture f;
        const auto image = f.target(c.width, c.height);
        EXPECT_EQ(f.render(std::vector<Frame>{frame(c.items)}, {{{}, image, {}, {}}}).results,
                  std::vector<bool>{false})
            << c.name;
    }
    // Each job alone has its place and is drawn.
    Fixture f;
    const auto image = f.target(16, 8192);
    EXPECT_EQ(f.render(std::vector<Frame>{frame({cases[1].items[1]})}, {{{}, image, {}, {}}}).results,
              std::vector<bool>{true});
}

} // namespace renderertest
} // namespace pelto::GPU
