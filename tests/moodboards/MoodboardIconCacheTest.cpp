// The icons of web services on disk: fresh for a week, a stale one shown while a new one is fetched,
// written only after a successful fetch of the real web fetcher; with any other fetcher the cache is
// neither read nor written. The web site is a loopback server.

#include "moodboards/MoodboardIconCache.h"

#include "LoopbackServer.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "moodboards/MoodboardSyncer.h"
#include "moodboards/MoodboardWebFetcher.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace moodboardstest {
using namespace pelto;

namespace {

constexpr std::int64_t day = 86'400;

void writeAged(const std::string& path, const std::string& bytes, std::int64_t ageSeconds) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    { std::ofstream(path, std::ios::binary) << bytes; }
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds),
                              QFileDevice::FileModificationTime));
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

MoodboardBytes bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

/// Pictures only; an icon from it is "FAKE".
class FakeIcons final : public MoodboardFetching {
public:
    int asked = 0;
    void board(const MoodboardLink&, QObject*,
               std::function<void(MoodboardResult<MoodboardBoard>)>) override {}
    void image(const std::string&, const MoodboardLink&, QObject*,
               std::function<void(MoodboardResult<MoodboardBytes>)>) override {}
    void favicon(MoodboardService, QObject* context,
                 std::function<void(MoodboardResult<MoodboardBytes>)> done) override {
        ++asked;
        QMetaObject::invokeMethod(
            context, [done] { done(bytesOf("FAKE")); }, Qt::QueuedConnection);
    }
};

} // namespace

TEST(MoodboardIconCacheTest, AFileIsFreshForAWeek) {
    QTemporaryDir dir;
    const MoodboardIconCache cache(dir.path().toStdString() + "/Pelto/Favicons");
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    struct Case {
        const char* label;
        std::int64_t age;
        bool fresh;
    };
    const Case cases[] = {
        {"three days", 3 * day, true},
        {"just under a week", 7 * day - 60, true},
        {"ten days", 10 * day, false},
        {"dated in the future", -2 * day, true},
    };
    for (const Case& c : cases) {
        writeAged(cache.file(MoodboardService::arena), "ICON", c.age);
        const auto cached = cache.read(MoodboardService::arena, now);
        ASSERT_TRUE(cached) << c.label;
        EXPECT_EQ(cached->data, bytesOf("ICON")) << c.label;
        EXPECT_EQ(cached->fresh, c.fresh) << c.label;
    }
    writeAged(cache.file(MoodboardService::pinterest), "", 0);
    EXPECT_FALSE(cache.read(MoodboardService::pinterest, now)) << "an empty file is no icon";
    EXPECT_FALSE(cache.write(MoodboardService::pinterest, {})) << "an empty download is not cached";
    EXPECT_FALSE(cache.write(MoodboardService::folder, bytesOf("X"))) << "local boards have no file";
    EXPECT_FALSE(cache.read(MoodboardService::folder, now));
    EXPECT_EQ(cache.file(MoodboardService::pinterest),
              dir.path().toStdString() + "/Pelto/Favicons/pinterest");
}

TEST(MoodboardIconCacheTest, TheSyncerShowsACachedIconAndFetchesOnlyAStaleOne) {
    struct Case {
        const char* label;
        std::optional<std::int64_t> cachedAge; // none: no file
        bool fetches;
    };
    const Case cases[] = {
        {"fresh file", 3 * day, false},
        {"stale file", 10 * day, true},
        {"no file", std::nullopt, true},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        auto cache = std::make_shared<MoodboardIconCache>(dir.path().toStdString());
        if (c.cachedAge)
            writeAged(cache->file(MoodboardService::arena), "OLD", *c.cachedAge);
        LoopbackServer server;
        server.route("/", {200, "<html></html>", {}, false});
        server.route("/favicon.ico", {200, "NEW", {}, false});
        MoodboardWebFetcher::Settings settings;
        settings.arena.site = server.base();
        auto fetcher = std::make_shared<MoodboardWebFetcher>(settings);
        Editor editor{Document(), std::make_shared<FakeClock>()};
        MoodboardSyncer syncer(editor, fetcher);
        syncer.setIconCache(cache);
        int overlays = 0;
        QObject::connect(&editor, &Editor::overlayChanged, [&] { ++overlays; });

        syncer.requestIcon(MoodboardService::arena);
        EXPECT_FALSE(syncer.icon(MoodboardService::arena)) << c.label << ": nothing at once";
        if (c.cachedAge) {
            ASSERT_TRUE(spinUntil([&] { return syncer.icon(MoodboardService::arena).has_value(); }))
                << c.label;
            EXPECT_EQ(*syncer.icon(MoodboardService::arena), bytesOf("OLD")) << c.label;
        }
        if (c.fetches) {
            ASSERT_TRUE(spinUntil([&] { return syncer.icon(MoodboardService::arena) == bytesOf("NEW"); }))
                << c.label;
            EXPECT_EQ(readAll(cache->file(MoodboardService::arena)), "NEW") << c.label;
        } else {
            QCoreApplication::processEvents();
            EXPECT_TRUE(server.seen().empty()) << c.label;
        }
        EXPECT_EQ(overlays, (c.cachedAge ? 1 : 0) + (c.fetches ? 1 : 0)) << c.label;
        // Asked again in the same editor: nothing new starts.
        const std::size_t requests = server.seen().size();
        syncer.requestIcon(MoodboardService::arena);
        QCoreApplication::processEvents();
        EXPECT_EQ(server.seen().size(), requests) << c.label;
    }
}

TEST(MoodboardIconCacheTest, AnotherFetcherNeitherReadsNorWritesTheCache) {
    QTemporaryDir dir;
    auto cache = std::make_shared<MoodboardIconCache>(dir.path().toStdString());
    writeAged(cache->file(MoodboardService::pinterest), "OLD", day);
    auto fake = std::make_shared<FakeIcons>();
    Editor editor{Document(), std::make_shared<FakeClock>()};
    MoodboardSyncer syncer(editor, fake);
    syncer.setIconCache(cache);
    syncer.requestIcon(MoodboardService::pinterest);
    ASSERT_TRUE(spinUntil([&] { return syncer.icon(MoodboardService::pinterest).has_value(); }));
    EXPECT_EQ(*syncer.icon(MoodboardService::pinterest), bytesOf("FAKE"));
    EXPECT_EQ(fake->asked, 1);
    EXPECT_EQ(readAll(cache->file(MoodboardService::pinterest)), "OLD");
}

} // namespace moodboardstest
