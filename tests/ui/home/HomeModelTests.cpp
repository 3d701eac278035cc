// Home's values, file helpers, stored lists, navigation, listing and order.

#include "HomeFixture.h"

#include "services/StorageLocation.h"
#include "ui/home/HomeFiles.h"
#include "ui/home/HomeItemActions.h"

#include <QDeadlineTimer>

#include <algorithm>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace pelto::test {
namespace {

using Kind = HomeLocation::Kind;

TEST(HomeValues, RawTextsAndTrashRecords) {
    EXPECT_EQ(homeSortFromString("modified"), HomeSort::modified);
    EXPECT_EQ(homeSortFromString("size"), std::nullopt);
    EXPECT_EQ(homeViewModeFromString("List"), std::nullopt);
    EXPECT_EQ(toString(HomeRecentsTab::starred), "starred");

    const std::vector<HomeTrashRecord> records{{"/a/b.pelt", "/t/files/b.pelt", 12.5}};
    EXPECT_EQ(decodeTrashRecords(encodeTrashRecords(records)), records);
    EXPECT_EQ(decodeTrashRecords(R"([{"original":"/a","trashed":"/b","date":1,"extra":true}])")->size(), 1u);
    for (const char* bad :
         {R"([{"original":"/a","trashed":"/b"}])", R"([{"original":1,"trashed":"/b","date":1}])",
          R"({"original":"/a"})", "not json"}) {
        EXPECT_EQ(decodeTrashRecords(bad), std::nullopt) << bad;
    }
}

TEST(HomeDates, RelativeTexts) {
    const double now = 800000000;
    const struct {
        double date;
        const char* text;
    } cases[] = {
        {HomeDates::distantPast, "a long time ago"},
        {now + 30, "just now"},
        {now - 59, "just now"},
        {now - 60, "1 minute ago"},
        {now - 5 * 60 - 20, "5 minutes ago"},
        {now - 3 * 3600, "3 hours ago"},
        {now - 2 * 86400, "2 days ago"},
        {now - 15 * 86400, "2 weeks ago"},
        {now - 400 * 86400, "1 year ago"},
        {now + 2 * 86400, "just now"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HomeDates::relative(c.date, now), c.text) << c.date;
    }
}

class HomeFilesTest : public HomeFixture {};

TEST_F(HomeFilesTest, ItemsCountsAndWhatIsLeftOut) {
    const fs::path f = root / "F";
    touch(f / "a.pelt");
    touch(f / "b.PELT");
    touch(f / "c.pelto");
    fs::create_directories(f / "sub.pelt");
    touch(f / "notes.txt");
    touch(f / ".hidden.pelt");
    fs::create_directories(f / "Inner");
    ASSERT_EQ(::mkfifo((f / "pipe.pelt").c_str(), 0600), 0);

    // Counting looks at names only: a, b, the hidden one, the folder document and the pipe; not the
    // older form.
    EXPECT_EQ(HomeFiles::documentCount(f), 5);

    std::map<std::string, HomeItem> byName;
    for (const HomeItem& item : HomeFiles::scan(f)) {
        byName[item.name] = item;
    }
    // The pipe is no regular file, so it is never listed (nor read); hidden names and other files are
    // left out.
    EXPECT_EQ(byName.size(), 5u);
    EXPECT_FALSE(byName.count("pipe"));
    ASSERT_TRUE(byName.count("sub"));
    EXPECT_EQ(byName["sub"].kind, HomeItem::Kind::file);
    EXPECT_EQ(byName["sub"].fileCount, std::nullopt);
    EXPECT_EQ(byName["c"].kind, HomeItem::Kind::file);
    EXPECT_EQ(byName["Inner"].kind, HomeItem::Kind::folder);
    EXPECT_EQ(byName["Inner"].fileCount, 0);
    EXPECT_EQ(byName["a"].place, HomeItem::Place::local);

    EXPECT_EQ(HomeFiles::item(f / "gone.pelt", std::nullopt, false), std::nullopt);
    EXPECT_TRUE(HomeFiles::scan(root / "missing").empty());

    HomeFiles::Places places{root};
    EXPECT_EQ(HomeFiles::place(f / "a.pelt", places), HomeItem::Place::iCloud);
    EXPECT_EQ(HomeFiles::place("/home/x/Library/CloudStorage/a.pelt", places), std::nullopt);
}

class HomeStoreTest : public HomeFixture {};

TEST_F(HomeStoreTest, ACloudFolderChosenWhileRunningTagsItsFilesAtOnce) {
    HomeStore& s = makeStore(); // no cloud folder yet, as at the first start
    const std::filesystem::path cloud = root / "cloud";
    touch(cloud / "Documents" / "Moved.pelt");
    // The first-start sheet chooses the cloud folder, and the files go into it.
    settings->set(std::string(FileStorage::cloudFolderKey), cloud.string());
    s.relocateDrafts((cloud / "Documents").string());
    s.navigate(HomeLocation::drafts());
    settle();
    ASSERT_EQ(s.items().size(), 1u);
    EXPECT_EQ(s.items()[0].place, HomeItem::Place::iCloud);
    std::vector<std::string> titles;
    for (const auto& entry : HomeItemActions::menu(s.items()[0], s))
        titles.push_back(entry ? entry->title : "-");
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Move to this Computer\u2026"), titles.end());
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "Move to Cloud Folder"), titles.end());
}

TEST_F(HomeStoreTest, RecentsKeepAllInMemoryAndStoreTheNewest300) {
    HomeStore& s = makeStore();
    for (int i = 0; i < 400; ++i) {
        s.noteOpened((root / ("f" + std::to_string(i) + ".pelt")).string(), 1000.0 + i);
    }
    EXPECT_EQ(s.recents().size(), 400u);
    EXPECT_EQ(settings->array("PeltoHomeRecents")->size(), 300u);
    s.noteOpened((root / "f10.pelt").string(), 5000);
    EXPECT_EQ(s.recents().size(), 400u);
    EXPECT_EQ(s.recents().front().path, (root / "f10.pelt").string());
    EXPECT_EQ(s.recents().front().date, 5000);

    makeStore();
    EXPECT_EQ(store->recents().size(), 300u);
    EXPECT_EQ(store->recents().front().path, (root / "f10.pelt").string());
}

TEST_F(HomeStoreTest, StoredListsReadUrlsAndPathsAndDropMalformedEntries) {
    settings->set("PeltoHomeRecents",
                  SettingArray{SettingDictionary{{"url", "file:///x/a%20b.pelt"}, {"date", 3.0}},
                               SettingDictionary{{"url", "/x/./c/../d.pelt"}, {"date", 2.0}},
                               SettingDictionary{{"url", "/x/e.pelt"}}, SettingValue(7)});
    settings->set("PeltoHomeFolders", SettingArray{"file:///work/A", "/work/B/"});
    settings->set("PeltoHomeViewMode", "tiles");
    HomeStore& s = makeStore();
    ASSERT_EQ(s.recents().size(), 2u);
    EXPECT_EQ(s.recents()[0].path, "/x/a b.pelt");
    EXPECT_EQ(s.recents()[1].path, "/x/d.pelt");
    EXPECT_EQ(s.folders(), (std::vector<std::string>{"/work/A", "/work/B"}));
    EXPECT_EQ(s.viewMode(), HomeViewMode::grid);
    EXPECT_EQ(settings->string("PeltoHomeViewMode"), "tiles");
}

TEST_F(HomeStoreTest, RecentsSeedFromTheDesktopListOfRecentFiles) {
    const fs::path data = dataHome;
    touch(data / "recently-used.xbel",
          R"(<?xml version="1.0"?><xbel version="1.0">
<bookmark href="file:///w/old.pelt" visited="2026-01-01T00:00:00Z"/>
<bookmark href="file:///w/photo.png" visited="2026-03-01T00:00:00Z"/>
<bookmark href="file:///w/new.pelt" visited="2026-02-01T00:00:00Z"/>
</xbel>)");
    HomeStore& s = makeStore();
    fs::remove(data / "recently-used.xbel");
    ASSERT_EQ(s.recents().size(), 2u);
    EXPECT_EQ(s.recents()[0].path, "/w/new.pelt");
    EXPECT_EQ(s.recents()[0].date - s.recents()[1].date, 1.0);
    EXPECT_FALSE(settings->contains("PeltoHomeRecents"));
}

TEST_F(HomeStoreTest, StarsFoldersAndOutsideChanges) {
    HomeStore& s = makeStore();
    s.setStarred("/a.pelt", false, true);
    s.setStarred("/b.pelt", false, true);
    s.setStarred("/a.pelt", false, true);
    EXPECT_EQ(s.starredFiles(), (std::vector<std::string>{"/b.pelt", "/a.pelt"}));
    s.setStarred("/c.pelt", false, false);
    EXPECT_EQ(s.starredFiles().size(), 2u);

    // The application's own star command writes the setting; the store follows without a listing.
    settings->set("PeltoStarredFiles", SettingArray{"file:///z.pelt"});
    EXPECT_EQ(s.starredFiles(), (std::vector<std::string>{"/z.pelt"}));
    EXPECT_TRUE(jobs.empty());

    EXPECT_EQ(s.addFolder(drafts.string() + "/"), drafts.string());
    EXPECT_TRUE(s.folders().empty());
    s.addFolder("/w/A");
    s.addFolder("/w/A/../A");
    EXPECT_EQ(s.folders(), (std::vector<std::string>{"/w/A"}));
}

TEST_F(HomeStoreTest, BreadcrumbsAndTitles) {
    HomeStore& s = makeStore();
    const std::string x = (root / "X").string();
    const std::string xy = (root / "X/Y").string();
    s.addFolder(x);
    s.addFolder(xy);
    const std::string d = drafts.string();
    using C = std::vector<std::pair<std::string, HomeLocation>>;
    const struct {
        HomeLocation location;
        std::string title;
        C crumbs;
    } cases[] = {
        {HomeLocation::trash(), "Trash", {{"Trash", HomeLocation::trash()}}},
        {HomeLocation::folder(d + "/A/B"),
         "B",
         {{"Drafts", HomeLocation::drafts()}, {"A", HomeLocation::folder(d + "/A")}}},
        {HomeLocation::folder(d), "Drafts", {{"Drafts", HomeLocation::drafts()}}},
        {HomeLocation::folder(x), "X", {{"All folders", HomeLocation::allFolders()}}},
        {HomeLocation::folder(x + "/A"),
         "A",
         {{"All folders", HomeLocation::allFolders()}, {"X", HomeLocation::folder(x)}}},
        // The deeper added folder is the root.
        {HomeLocation::folder(xy + "/Q"),
         "Q",
         {{"All folders", HomeLocation::allFolders()}, {"Y", HomeLocation::folder(xy)}}},
        {HomeLocation::folder("/elsewhere/P/Q"), "Q", {{"P", HomeLocation::folder("/elsewhere/P")}}},
    };
    for (const auto& c : cases) {
        s.navigate(c.location);
        EXPECT_EQ(s.title(), c.title) << c.location.payload;
        C got;
        for (const auto& crumb : s.breadcrumbs()) {
            got.emplace_back(crumb.title, crumb.location);
        }
        EXPECT_EQ(got, c.crumbs) << c.location.payload;
    }
    s.setSearchText("  plan ");
    EXPECT_EQ(s.title(), "Search results");
    EXPECT_EQ(s.effectiveLocation(), HomeLocation::search("plan"));
    s.setSearchText("   ");
    EXPECT_EQ(s.effectiveLocation().kind, Kind::folder);
}

TEST_F(HomeStoreTest, BackAndForward) {
    HomeStore& s = makeStore();
    EXPECT_FALSE(s.canGoBack());
    s.navigate(HomeLocation::drafts());
    s.navigate(HomeLocation::drafts());
    EXPECT_EQ(s.backStack().size(), 1u);
    s.goBack();
    EXPECT_TRUE(s.canGoForward());
    EXPECT_FALSE(s.canGoBack());
    EXPECT_EQ(s.location(), HomeLocation::recents());
    s.goBack();
    EXPECT_EQ(s.location(), HomeLocation::recents());
    s.navigate(HomeLocation::trash());
    EXPECT_FALSE(s.canGoForward());
    s.setSearchText("x");
    s.navigate(HomeLocation::allFolders());
    EXPECT_EQ(s.searchText(), "");
}

TEST_F(HomeStoreTest, AStaleListingNeverOverwritesANewerOne) {
    touch(drafts / "a.pelt");
    fs::create_directories(root / "F");
    touch(root / "F/b.pelt");
    HomeStore& s = makeStore();
    s.navigate(HomeLocation::drafts());
    s.navigate(HomeLocation::folder((root / "F").string()));
    ASSERT_EQ(jobs.size(), 2u);
    // The newer listing finishes first; the older one arrives later and is dropped.
    auto older = std::move(jobs.front());
    jobs.pop_front();
    jobs.front()();
    jobs.clear();
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.isLoading());
    EXPECT_EQ(names(), std::vector<std::string>{"b"});
    older();
    QCoreApplication::processEvents();
    EXPECT_EQ(names(), std::vector<std::string>{"b"});

    // While the newest is still running, an older result leaves the store loading.
    s.navigate(HomeLocation::drafts());
    s.navigate(HomeLocation::trash());
    jobs.front()();
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.isLoading());
    EXPECT_TRUE(s.items().empty());
    settle();
}

TEST_F(HomeStoreTest, TypingIsCoalescedIntoOneSearch) {
    touch(drafts / "Card Kit.pelt");
    touch(drafts / "Sub/Cards.pelt");
    touch(drafts / "Sub/Deeper/Card deep.pelt");
    touch(root / "Added/Other card.pelt");
    HomeStore& s = makeStore();
    s.addFolder((root / "Added").string());
    s.noteOpened((drafts / "Card Kit.pelt").string(), 5);
    settle();
    clock->advance(1);
    settle();
    for (const char* text : {"c", "ca", " card "}) {
        s.setSearchText(text);
        clock->advance(0.1);
    }
    EXPECT_TRUE(jobs.empty());
    clock->advance(0.05);
    EXPECT_EQ(jobs.size(), 1u);
    settle();
    std::vector<std::string> found = names();
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Card Kit", "Cards", "Other card"}));
    // The recent entry is listed once, with its viewed date.
    for (const HomeItem& item : s.items()) {
        if (item.name == "Card Kit") {
            EXPECT_EQ(item.viewed, 5.0);
        }
    }
}

TEST_F(HomeStoreTest, OrderFilterAndSelection) {
    HomeStore& s = makeStore();
    auto at = [&](const std::string& name, double modified, bool folder = false) {
        const fs::path p = drafts / (folder ? name : name + ".pelt");
        if (folder) {
            fs::create_directories(p);
        } else {
            touch(p);
        }
        const auto t =
            fs::file_time_type::clock::now() - std::chrono::seconds(static_cast<int>(100000 - modified));
        fs::last_write_time(p, t);
    };
    at("file 10", 50);
    at("File 9", 50);
    at("beta", 70);
    at("Zoo", 10, true);
    at("Alpha", 90, true);
    s.navigate(HomeLocation::drafts());
    settle();
    // Folders first, each group newest first, equal dates by name with numbers as numbers.
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Zoo", "beta", "File 9", "file 10"}));
    s.setFolderSort(HomeSort::name);
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Zoo", "beta", "File 9", "file 10"}));
    s.setFolderSort(HomeSort::viewed); // outside Recents: by modification date
    EXPECT_EQ(names().front(), "Alpha");

    s.setSelection({(drafts / "beta.pelt").string(), (drafts / "Zoo").string()});
    s.setFilter(HomeFilter::folders);
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Zoo"}));
    EXPECT_EQ(s.selection(), std::set<std::string>{(drafts / "Zoo").string()});
}

TEST_F(HomeStoreTest, RecentsListEachPathOnceAndNeverGroupFolders) {
    touch(drafts / "a.pelt");
    touch(drafts / "b.pelt");
    settings->set("PeltoHomeRecents",
                  SettingArray{SettingDictionary{{"url", (drafts / "b.pelt").string()}, {"date", 30.0}},
                               SettingDictionary{{"url", (drafts / "gone.pelt").string()}, {"date", 20.0}},
                               SettingDictionary{{"url", (drafts / "a.pelt").string()}, {"date", 10.0}},
                               SettingDictionary{{"url", (drafts / "b.pelt").string()}, {"date", 40.0}}});
    HomeStore& s = makeStore();
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(s.items()[0].viewed, 30.0);
    EXPECT_EQ(s.recents().size(), 4u);
    s.setRecentsSort(HomeSort::name);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(HomeStoreTest, AllFoldersMakesAMissingDrafts) {
    fs::remove_all(drafts);
    HomeStore& s = makeStore();
    s.navigate(HomeLocation::allFolders());
    settle();
    EXPECT_TRUE(fs::is_directory(drafts));
    EXPECT_EQ(names(), std::vector<std::string>{"Drafts"});
}

TEST_F(HomeStoreTest, PathsChangedNavigatesAndSelects) {
    HomeStore& s = makeStore();
    touch(root / "F/x.pelt");
    s.pathsChanged({(root / "F/./x.pelt").string()}, (root / "F").string());
    EXPECT_EQ(s.location(), HomeLocation::folder((root / "F").string()));
    EXPECT_EQ(s.selection(), std::set<std::string>{(root / "F/x.pelt").string()});
    fs::remove_all(root / "F");
    s.pathsChanged({}, std::nullopt);
    EXPECT_EQ(s.location(), HomeLocation::drafts());
}

TEST_F(HomeStoreTest, AFileMadeInTheShownFolderRelistsOnceAQuarterSecondLater) {
    fs::create_directories(drafts / "Sub");
    HomeStore& s = makeStore();
    s.navigate(HomeLocation::drafts());
    settle();
    EXPECT_EQ(s.watchedPath(), drafts.string());

    // inotify's answer arrives through the event loop: wait on events, bounded, never on a sleep.
    auto processFor = [](int ms, const std::function<bool()>& done) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired() && !done()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    };
    touch(drafts / "Sub/inner.pelt");
    processFor(300, [] { return false; });
    EXPECT_EQ(clock->pending(), 0u) << "a change in a sub-folder schedules nothing";

    touch(drafts / "new.pelt");
    touch(drafts / "new2.pelt");
    processFor(5000, [this] { return clock->pending() > 0; });
    processFor(100, [] { return false; });
    clock->advance(0.2);
    EXPECT_TRUE(jobs.empty());
    clock->advance(0.05);
    EXPECT_EQ(jobs.size(), 1u);
    settle();
    EXPECT_EQ(s.items().size(), 3u);
}

} // namespace
} // namespace pelto::test
