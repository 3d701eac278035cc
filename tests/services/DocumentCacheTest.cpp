#include "ServicesFixture.h"

#include "core/document/file/DocumentFile.h"
#include "services/DocumentCache.h"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace pelto {
namespace documentcachetest {

namespace fs = std::filesystem;

constexpr auto bound = std::chrono::seconds(20); // a wait that ends far sooner unless something is broken

std::span<const std::uint8_t> span(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

/// A document of `layers` stored layers (the page included).
Document documentOf(std::int64_t layers) {
    Document document;
    for (std::int64_t i = document.nodeCount(); i < layers; ++i)
        document.put(Node(NodeID(7, static_cast<std::uint32_t>(i + 10)), NodeKind::rectangle));
    return document;
}

/// Decodes a file's text into a document named after it, counting calls. Files whose text is listed
/// in `held` wait in the decoder until `release`; texts beginning with "bad" fail; "big" gives a
/// document of 90,000 layers.
class FakeDecoder {
public:
    Document decode(std::span<const std::uint8_t> bytes) {
        // Large files are named by their size, so that no copy of their bytes is kept.
        const std::string text = bytes.size() > 1000 ? "size " + std::to_string(bytes.size())
                                                     : std::string(bytes.begin(), bytes.end());
        std::unique_lock lock(mutex_);
        ++calls_[text];
        changed_.notify_all();
        EXPECT_TRUE(changed_.wait_for(lock, bound, [&] { return !held_.count(text); })) << "held " << text;
        lock.unlock();
        if (text.rfind("bad", 0) == 0)
            throw Error("The file " + text + " is damaged.");
        Document document = text == "big" ? big() : Document();
        document.name = text;
        return document;
    }

    DocumentCache::Hooks hooks() {
        DocumentCache::Hooks hooks;
        hooks.decode = [this](std::span<const std::uint8_t> bytes) { return decode(bytes); };
        return hooks;
    }

    void hold(const std::string& text) {
        std::lock_guard lock(mutex_);
        held_.insert(text);
    }
    void release(const std::string& text) {
        std::lock_guard lock(mutex_);
        held_.erase(text);
        changed_.notify_all();
    }
    /// Waits until the decoder has started on `text` `times` times.
    bool waitEntered(const std::string& text, int times = 1) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return calls_[text] >= times; });
    }
    int calls(const std::string& text) {
        std::lock_guard lock(mutex_);
        return calls_[text];
    }
    int totalCalls() {
        std::lock_guard lock(mutex_);
        int total = 0;
        for (const auto& [_, n] : calls_)
            total += n;
        return total;
    }

private:
    static const Document& big() {
        static const Document document = documentOf(90'000);
        return document;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, int> calls_;
    std::set<std::string> held_;
};

struct CacheTest : ::testing::Test {
    test::TempDir temp;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    FakeDecoder decoder;

    /// A file holding its own name as text.
    fs::path file(const std::string& name) {
        const fs::path path = temp / name;
        test::writeFile(path, name);
        return path;
    }
    /// A file of `size` bytes that takes no room on disk.
    fs::path sparse(const std::string& name, std::int64_t size) {
        const fs::path path = temp / name;
        test::writeFile(path, "");
        fs::resize_file(path, static_cast<std::uintmax_t>(size));
        return path;
    }
};

TEST_F(CacheTest, OnlyTheFirstFourListedFilesAreConsidered) {
    DocumentCache cache(clock, decoder.hooks());
    std::vector<fs::path> files;
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        files.push_back(file(name));
    cache.prewarm(files);
    cache.waitUntilIdle();
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(cache.isReady(files[i]), i < 4) << files[i];

    // When none of the first four is worth decoding, nothing is queued, even when the fifth would be.
    DocumentCache::Hooks hooks = decoder.hooks();
    hooks.isLocal = [](const fs::path& path) { return path.filename() != "remote"; };
    DocumentCache picky(clock, hooks);
    fs::create_directories(temp / "folder");
    picky.prewarm(
        {temp / "missing", temp / "folder", file("remote"), sparse("huge", 150'000'001), file("fine")});
    EXPECT_FALSE(picky.isBusy());
    picky.waitUntilIdle();
    EXPECT_FALSE(picky.isReady(temp / "fine"));
    EXPECT_EQ(decoder.calls("remote") + decoder.calls("fine"), 0);
}

TEST_F(CacheTest, FilesUpTo150MillionBytesArePrewarmed) {
    DocumentCache cache(clock, decoder.hooks());
    const fs::path largest = sparse("largest", 150'000'000);
    const fs::path over = sparse("over", 150'000'001);
    cache.prewarm({over, largest});
    cache.waitUntilIdle();
    EXPECT_EQ(decoder.calls("size 150000000"), 1);
    EXPECT_EQ(decoder.totalCalls(), 1) << "the larger file is never read";
    EXPECT_TRUE(cache.isReady(largest));
    EXPECT_FALSE(cache.isReady(over));
}

TEST_F(CacheTest, APrewarmedDocumentServesOneOpen) {
    // The real document file reader, counted.
    int decodes = 0;
    DocumentCache::Hooks hooks;
    hooks.decode = [&](std::span<const std::uint8_t> bytes) {
        ++decodes;
        return DocumentFile::document(bytes);
    };
    DocumentCache cache(clock, hooks);
    Document original;
    original.name = "Plan";
    original.create(NodeKind::frame, "Board", original.pages().front());
    const std::vector<std::uint8_t> container = DocumentFile::containerData(original);
    const fs::path path = temp / "Plan.pelt";
    test::writeFile(path, std::string(container.begin(), container.end()));

    cache.prewarm({path});
    cache.waitUntilIdle();
    ASSERT_TRUE(cache.isReady(path));
    ASSERT_EQ(decodes, 1);
    const Document first = cache.document(path, container);
    EXPECT_EQ(decodes, 1) << "handed over, not decoded again";
    EXPECT_FALSE(cache.isReady(path));
    const Document second = cache.document(path, container);
    EXPECT_EQ(decodes, 2);
    EXPECT_EQ(first.nodeCount(), second.nodeCount());
    EXPECT_EQ(first.allNodeIDs(), DocumentFile::document(container).allNodeIDs());

    // Bytes that are not a document throw what the reader throws, cached or not.
    const fs::path junk = file("junk.pelt");
    cache.prewarm({junk});
    cache.waitUntilIdle();
    EXPECT_FALSE(cache.isReady(junk));
    EXPECT_THROW((void)cache.document(junk, span("junk.pelt")), Error);
}

TEST_F(CacheTest, TwoPathsToOneFileShareOneEntry) {
    DocumentCache cache(clock, decoder.hooks());
    const fs::path real = file("real");
    fs::create_directories(temp / "sub");
    fs::create_symlink(real, temp / "link");
    fs::create_hard_link(real, temp / "hard");
    const fs::path dotted = temp / "sub" / ".." / "real";

    cache.prewarm({temp / "link", real, dotted});
    cache.waitUntilIdle();
    EXPECT_EQ(decoder.calls("real"), 1) << "listed three times, decoded once";
    for (const fs::path& path : {real, temp / "link", dotted, temp / "hard"})
        EXPECT_TRUE(cache.isReady(path)) << path;
    const Document opened = cache.document(dotted, span("real"));
    EXPECT_EQ(opened.name, "real");
    EXPECT_EQ(decoder.calls("real"), 1);
    EXPECT_FALSE(cache.isReady(temp / "link"));
}

TEST_F(CacheTest, AChangedFileIsDecodedFromTheBytesReadNow) {
    DocumentCache cache(clock, decoder.hooks());
    const fs::path path = file("v1");
    cache.prewarm({path});
    cache.waitUntilIdle();
    ASSERT_TRUE(cache.isReady(path));

    // Rewritten in place with as many bytes, possibly within the file system's time step: the bytes
    // given are what counts.
    test::writeFile(path, "v2");
    EXPECT_EQ(cache.document(path, span("v2")).name, "v2");
    test::writeFile(path, "v2 and more");
    EXPECT_FALSE(cache.isReady(path));
    EXPECT_EQ(cache.document(path, span("v2 and more")).name, "v2 and more");

    // Prewarming it again replaces the stale entry; bytes of another length are never matched to it.
    cache.prewarm({path});
    cache.waitUntilIdle();
    ASSERT_TRUE(cache.isReady(path));
    EXPECT_EQ(cache.document(path, span("v2")).name, "v2");
    EXPECT_TRUE(cache.isReady(path)) << "an entry that did not match stays";
    EXPECT_EQ(cache.document(path, span("v2 and more")).name, "v2 and more");
    EXPECT_EQ(decoder.calls("v2 and more"), 2);
    EXPECT_FALSE(cache.isReady(path));
}

TEST_F(CacheTest, BudgetsEvictTheLeastRecentlyStored) {
    DocumentCache cache(clock, decoder.hooks());
    std::vector<fs::path> files;
    for (const char* name : {"one", "two", "three", "four", "five"})
        files.push_back(file(name));
    cache.prewarm({files[0], files[1], files[2], files[3]});
    cache.waitUntilIdle();
    cache.prewarm({files[4]});
    cache.waitUntilIdle();
    EXPECT_FALSE(cache.isReady(files[0])) << "the first stored goes when a fifth comes";
    for (std::size_t i = 1; i < files.size(); ++i)
        EXPECT_TRUE(cache.isReady(files[i])) << files[i];

    // A single document over the layer budget stays alone; the next one pushes it out.
    DocumentCache layers(clock, decoder.hooks());
    const fs::path big = file("big");
    layers.prewarm({big});
    layers.waitUntilIdle();
    EXPECT_TRUE(layers.isReady(big));
    layers.prewarm({files[1]});
    layers.waitUntilIdle();
    EXPECT_FALSE(layers.isReady(big));
    EXPECT_TRUE(layers.isReady(files[1]));
}

TEST_F(CacheTest, AnOpenWaitsForTheRunningDecodeOfItsFile) {
    DocumentCache::Hooks hooks = decoder.hooks();
    hooks.waiting = [&] { decoder.release("slow"); };
    DocumentCache cache(clock, hooks);
    const fs::path slow = file("slow");
    decoder.hold("slow");
    cache.prewarm({slow});
    ASSERT_TRUE(decoder.waitEntered("slow"));
    EXPECT_TRUE(cache.isBusy());
    const Document opened = cache.document(slow, span("slow"));
    EXPECT_EQ(opened.name, "slow");
    EXPECT_EQ(decoder.calls("slow"), 1) << "the open took the prewarmed result instead of decoding again";
    EXPECT_FALSE(cache.isReady(slow));
}

TEST_F(CacheTest, AnOpenDoesNotWaitLongerThanItsLimit) {
    DocumentCache::Hooks hooks = decoder.hooks();
    hooks.decodeWait = 0;
    DocumentCache cache(clock, hooks);
    const fs::path slow = file("slow");
    decoder.hold("slow");
    cache.prewarm({slow});
    ASSERT_TRUE(decoder.waitEntered("slow"));
    std::thread opener([&] {
        // The open decodes the bytes itself, which the held decoder lets through only once released.
        EXPECT_EQ(cache.document(slow, span("slow")).name, "slow");
    });
    EXPECT_TRUE(decoder.waitEntered("slow", 2));
    decoder.release("slow");
    opener.join();
    cache.waitUntilIdle();
    EXPECT_EQ(decoder.calls("slow"), 2);
    EXPECT_TRUE(cache.isReady(slow)) << "the prewarm still stored its result";
}

TEST_F(CacheTest, APrewarmWhileDecodingReplacesTheQueue) {
    DocumentCache cache(clock, decoder.hooks());
    const fs::path a = file("a"), b = file("b"), c = file("c"), d = file("d");
    decoder.hold("a");
    cache.prewarm({a, b, c});
    ASSERT_TRUE(decoder.waitEntered("a"));
    cache.prewarm({a, d}); // "a" is running, so only "d" is queued
    decoder.release("a");
    cache.waitUntilIdle();
    EXPECT_TRUE(cache.isReady(a));
    EXPECT_TRUE(cache.isReady(d));
    EXPECT_FALSE(cache.isReady(b));
    EXPECT_FALSE(cache.isReady(c));
    EXPECT_EQ(decoder.calls("a"), 1);
}

TEST_F(CacheTest, HoverPrewarmsAfterTheDelayOnly) {
    DocumentCache cache(clock, decoder.hooks());
    const fs::path passed = file("passed");
    const fs::path rested = file("rested");
    cache.prewarmOnHover(passed);
    clock->advance(0.1);
    cache.prewarmOnHover(std::nullopt);
    clock->advance(1);
    EXPECT_FALSE(cache.isBusy());
    cache.prewarmOnHover(passed);
    clock->advance(0.1);
    cache.prewarmOnHover(rested); // moving to another card starts its own delay
    clock->advance(0.1);
    EXPECT_FALSE(cache.isBusy());
    clock->advance(0.1);
    cache.waitUntilIdle();
    EXPECT_TRUE(cache.isReady(rested));
    EXPECT_EQ(decoder.calls("passed"), 0);
}

TEST_F(CacheTest, RemoveAllDropsEntriesAndQueueButNotTheRunningDecode) {
    DocumentCache cache(clock, decoder.hooks());
    const fs::path kept = file("kept"), running = file("running"), queued = file("queued");
    cache.prewarm({kept});
    cache.waitUntilIdle();
    decoder.hold("running");
    cache.prewarm({running, queued});
    ASSERT_TRUE(decoder.waitEntered("running"));
    cache.removeAll();
    EXPECT_FALSE(cache.isReady(kept));
    EXPECT_TRUE(cache.isBusy()) << "the running decode";
    decoder.release("running");
    cache.waitUntilIdle();
    EXPECT_FALSE(cache.isBusy());
    EXPECT_TRUE(cache.isReady(running));
    EXPECT_FALSE(cache.isReady(queued));
    EXPECT_EQ(decoder.calls("queued"), 0);
}

TEST_F(CacheTest, FailedPrewarmsLeaveNoEntryAndReportNothing) {
    DocumentCache cache(clock, decoder.hooks());
    const fs::path bad = file("bad");
    fs::create_symlink(temp / "nowhere", temp / "dangling");
    ::mkfifo((temp / "pipe").c_str(), 0600);
    cache.prewarm({bad, temp / "dangling", temp / "pipe"});
    cache.waitUntilIdle();
    EXPECT_FALSE(cache.isReady(bad));
    EXPECT_EQ(decoder.totalCalls(), 1) << "only the regular file is read";
    EXPECT_THROW((void)cache.document(bad, span("bad")), Error);
}

TEST_F(CacheTest, StampsNameTheFilesState) {
    const fs::path path = file("stamped");
    const auto first = DocumentCache::stamp(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size, 7);
    EXPECT_EQ(DocumentCache::stamp(temp / "stamped"), first);
    test::writeFile(path, "stamped!");
    EXPECT_NE(DocumentCache::stamp(path), first);
    EXPECT_FALSE(DocumentCache::stamp(temp / "missing"));
    EXPECT_FALSE(DocumentCache::stamp(temp.path())) << "a folder has no stamp";
}

} // namespace documentcachetest
} // namespace pelto
