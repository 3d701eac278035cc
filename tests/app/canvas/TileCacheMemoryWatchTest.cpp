// Memory pressure: which pressure files the watch arms and with which trigger, that each report
// reaches the handler until the file stops or fails, that the kernel's file is opened, armed and left
// cleanly, and that a report reaches the tile cache as a trim on the main thread.

#include "app/canvas/TileCacheMemoryWatch.h"
#include "app/canvas/CanvasTestSupport.h"

#include "editor/EditorClock.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

namespace pelto::memorywatchtest {

using namespace canvastest;

constexpr std::string_view kernelText = "some avg10=0.00 avg60=1.25 avg300=0.40 total=81141992\n"
                                        "full avg10=0.00 avg60=0.00 avg300=0.00 total=25743454\n";

/// What a scripted file saw, kept apart from the file, which the watch owns.
struct Log {
    std::mutex lock;
    std::vector<std::string> written;
    std::promise<void> drained;
};

/// A pressure file that reads `text`, accepts or refuses writes in turn, answers its waits from a
/// script and then blocks until interrupted, telling the test that the script ran out.
class ScriptedFile final : public PressureFile {
public:
    ScriptedFile(std::optional<std::string> text, std::vector<bool> accepts, std::deque<Wait> waits,
                 std::shared_ptr<Log> log)
        : text_(std::move(text)), accepts_(std::move(accepts)), waits_(std::move(waits)),
          log_(std::move(log)) {}

    std::optional<std::string> read() override { return text_; }
    bool write(std::string_view trigger) override {
        const std::lock_guard guard(log_->lock);
        const std::size_t n = log_->written.size();
        log_->written.emplace_back(trigger);
        return n < accepts_.size() && accepts_[n];
    }
    Wait wait() override {
        if (!waits_.empty()) {
            const Wait next = waits_.front();
            waits_.pop_front();
            return next;
        }
        log_->drained.set_value();
        std::unique_lock guard(lock_);
        woken_.wait(guard, [&] { return interrupted_; });
        return Wait::stopped;
    }
    void interrupt() override {
        {
            const std::lock_guard guard(lock_);
            interrupted_ = true;
        }
        woken_.notify_all();
    }

private:
    std::optional<std::string> text_;
    std::vector<bool> accepts_;
    std::deque<Wait> waits_;
    std::shared_ptr<Log> log_;
    std::mutex lock_;
    std::condition_variable woken_;
    bool interrupted_ = false;
};

TEST(MemoryPressureWatch, ArmsOnlyFilesThatAccountStallsWithTheFirstTriggerAccepted) {
    const std::string first(MemoryPressureWatch::triggers[0]);
    const std::string second(MemoryPressureWatch::triggers[1]);
    struct Case {
        const char* what;
        std::optional<std::string> text;
        std::vector<bool> accepts;
        std::optional<std::string> armed;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"kernel text, first accepted", std::string(kernelText), {true}, first, {first}},
        {"one-second windows refused", std::string(kernelText), {false, true}, second, {first, second}},
        {"every trigger refused", std::string(kernelText), {false, false}, std::nullopt, {first, second}},
        {"unreadable", std::nullopt, {true}, std::nullopt, {}},
        {"empty", std::string(), {true}, std::nullopt, {}},
        {"full line only",
         std::string("full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"),
         {true},
         std::nullopt,
         {}},
        {"no line break",
         std::string("some avg10=0.00 avg60=0.00 avg300=0.00 total=0"),
         {true},
         first,
         {first}},
        {"cpu-style text",
         std::string("some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00"),
         {true},
         first,
         {first}},
        {"a field missing", std::string("some avg10=0.00 avg60=0.00 total=0\n"), {true}, std::nullopt, {}},
        {"a number that does not read",
         std::string("some avg10=0.00 avg60=x avg300=0.00 total=0\n"),
         {true},
         std::nullopt,
         {}},
        {"a negative number",
         std::string("some avg10=-1 avg60=0.00 avg300=0.00 total=0\n"),
         {true},
         std::nullopt,
         {}},
    };
    for (const Case& c : cases) {
        auto log = std::make_shared<Log>();
        auto watch = MemoryPressureWatch::start(
            std::make_unique<ScriptedFile>(c.text, c.accepts, std::deque<PressureFile::Wait>{}, log), [] {});
        ASSERT_EQ(watch != nullptr, c.armed.has_value()) << c.what;
        if (watch) {
            EXPECT_EQ(watch->trigger(), *c.armed) << c.what;
        }
        watch.reset();
        EXPECT_EQ(log->written, c.written) << c.what;
    }
    EXPECT_EQ(MemoryPressureWatch::start(nullptr, [] {}), nullptr);
}

TEST(MemoryPressureWatch, EachReportReachesTheHandlerUntilTheFileStopsOrFails) {
    using Wait = PressureFile::Wait;
    {
        auto log = std::make_shared<Log>();
        std::future<void> drained = log->drained.get_future();
        std::atomic<int> reports{0};
        auto watch = MemoryPressureWatch::start(
            std::make_unique<ScriptedFile>(std::string(kernelText), std::vector<bool>{true},
                                           std::deque<Wait>{Wait::pressure, Wait::pressure, Wait::pressure},
                                           log),
            [&] { ++reports; });
        ASSERT_NE(watch, nullptr);
        drained.wait();
        EXPECT_EQ(reports.load(), 3);
        watch.reset(); // interrupts the blocked wait and joins
        EXPECT_EQ(reports.load(), 3);
    }
    {
        // A failing file ends the thread; the watch still stops cleanly afterwards.
        auto log = std::make_shared<Log>();
        std::atomic<int> reports{0};
        auto watch = MemoryPressureWatch::start(
            std::make_unique<ScriptedFile>(std::string(kernelText), std::vector<bool>{true},
                                           std::deque<Wait>{Wait::pressure, Wait::failed, Wait::pressure},
                                           log),
            [&] { ++reports; });
        ASSERT_NE(watch, nullptr);
        watch.reset();
        EXPECT_EQ(reports.load(), 1);
    }
}

TEST(MemoryPressureWatch, TheKernelFileIsArmedWithAZeroEndedTriggerAndLeftWhenStopped) {
    EXPECT_EQ(openPressureFile("/nonexistent/pressure/memory"), nullptr);
    // A plain file in the kernel file's place: it reads the same and takes the trigger as written,
    // and a wait on it blocks until the watch stops (it never reports pressure).
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("memory")).toStdString();
    std::ofstream(path) << kernelText;
    std::atomic<int> reports{0};
    auto watch = MemoryPressureWatch::start(openPressureFile(path.c_str()), [&] { ++reports; });
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->trigger(), MemoryPressureWatch::triggers[0]);
    watch.reset();
    EXPECT_EQ(reports.load(), 0);
    std::stringstream written;
    written << std::ifstream(path).rdbuf();
    const std::string trigger(MemoryPressureWatch::triggers[0]);
    EXPECT_EQ(written.str().substr(0, trigger.size() + 1), trigger + '\0');
}

// The test programs run with the variable set empty, so no cache of theirs trims because of other
// work on the machine; a path in it stands for the kernel's file.
TEST(MemoryPressureWatch, ACacheWatchesTheFileTheEnvironmentNames) {
    const QByteArray kept = qgetenv("PELTO_MEMORY_PRESSURE_FILE");
    auto clock = std::make_shared<FakeClock>();
    ManualExecutor executor;
    EXPECT_FALSE(TileCache(std::make_shared<RecordingRenderer>(), executor, *clock).watchesMemoryPressure());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("memory"));
    std::ofstream(path.toStdString()) << kernelText;
    qputenv("PELTO_MEMORY_PRESSURE_FILE", path.toUtf8());
    EXPECT_TRUE(TileCache(std::make_shared<RecordingRenderer>(), executor, *clock).watchesMemoryPressure());
    qputenv("PELTO_MEMORY_PRESSURE_FILE", "/nonexistent/pressure/memory");
    EXPECT_FALSE(TileCache(std::make_shared<RecordingRenderer>(), executor, *clock).watchesMemoryPressure());
    qputenv("PELTO_MEMORY_PRESSURE_FILE", kept);
}

TEST(MemoryPressureWatch, AReportTrimsTheTileCacheOnTheMainThread) {
    Document doc;
    const NodeID page = doc.pages().front();
    addRectangle(doc, page, {{0, 0}, {3000, 3000}});
    auto clock = std::make_shared<FakeClock>();
    ManualExecutor executor;
    auto cache = std::make_unique<TileCache>(std::make_shared<RecordingRenderer>(), executor, *clock);
    cache->backingScale = 1;
    cache->setScene(doc, page);
    cache->viewSize = {800, 600};
    cache->layout();
    ASSERT_NE(cache->base(), nullptr);

    auto log = std::make_shared<Log>();
    std::future<void> drained = log->drained.get_future();
    cache->watchMemoryPressure(
        std::make_unique<ScriptedFile>(std::string(kernelText), std::vector<bool>{true},
                                       std::deque<PressureFile::Wait>{PressureFile::Wait::pressure}, log));
    ASSERT_TRUE(cache->watchesMemoryPressure());
    drained.wait();
    EXPECT_NE(cache->base(), nullptr) << "the watch's thread never trims by itself";
    QCoreApplication::processEvents();
    EXPECT_EQ(cache->base(), nullptr);
    cache->layout();
    EXPECT_EQ(cache->base(), nullptr) << "lean layout after the report";

    // A report queued for a cache that is gone by the time the main thread turns is dropped.
    auto late = std::make_shared<Log>();
    std::future<void> lateDrained = late->drained.get_future();
    cache->watchMemoryPressure(
        std::make_unique<ScriptedFile>(std::string(kernelText), std::vector<bool>{true},
                                       std::deque<PressureFile::Wait>{PressureFile::Wait::pressure}, late));
    lateDrained.wait();
    cache.reset();
    QCoreApplication::processEvents();

    // A file that refuses every trigger leaves the cache without a watch.
    TileCache unwatched(std::make_shared<RecordingRenderer>(), executor, *clock);
    unwatched.watchMemoryPressure(std::make_unique<ScriptedFile>(std::string(kernelText), std::vector<bool>{},
                                                                 std::deque<PressureFile::Wait>{},
                                                                 std::make_shared<Log>()));
    EXPECT_FALSE(unwatched.watchesMemoryPressure());
}

} // namespace pelto::memorywatchtest
