// Home's file operations and its trash list, on real folders and the desktop trash of a temporary home.

#include "HomeFixture.h"

#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"
#include "services/Trash.h"
#include "ui/home/HomeFiles.h"
#include "ui/home/HomeItemActions.h"
#include "ui/home/HomeMenu.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace pelto::test {
namespace {

std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class HomeFileOperations : public HomeFixture {
protected:
    HomeItem itemAt(const fs::path& p) {
        auto item = HomeFiles::item(p, std::nullopt, true);
        EXPECT_TRUE(item) << p;
        return item.value_or(HomeItem{});
    }
    HomeItem trashedItem(const std::string& name) {
        store->navigate(HomeLocation::trash());
        settle();
        for (const HomeItem& item : store->items()) {
            if (item.name == name) {
                return item;
            }
        }
        ADD_FAILURE() << "no trash entry " << name;
        return {};
    }
};

TEST_F(HomeFileOperations, NewFilesTakeTheNextFreeUntitledName) {
    HomeStore& s = makeStore();
    std::vector<std::pair<std::string, bool>> opened;
    s.openHandler = [&](const std::string& path, bool newTab) { opened.emplace_back(path, newTab); };
    touch(drafts / "Untitled.pelt");
    touch(drafts / "Untitled 2.pelt");
    s.navigate(HomeLocation::trash()); // every place but a folder creates in Drafts
    s.createFile();
    const fs::path made = drafts / "Untitled 3.pelt";
    ASSERT_TRUE(fs::is_regular_file(made));
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, bool>>{{made.string(), false}}));
    EXPECT_EQ(HomeFiles::readDocument(made).name, "Untitled 3");
    EXPECT_EQ(s.recents().front().path, made.string());
    EXPECT_EQ(read(drafts / "Untitled.pelt"), "x");

    s.navigate(HomeLocation::folder((root / "New/Deep").string()));
    s.createFile();
    EXPECT_TRUE(fs::exists(root / "New/Deep/Untitled.pelt"));

    std::vector<std::string> handed;
    s.createHandler = [&](const std::string& folder) { handed.push_back(folder); };
    s.navigate(HomeLocation::recents());
    settle();
    s.createFile();
    EXPECT_EQ(handed, std::vector<std::string>{drafts.string()});
    EXPECT_FALSE(fs::exists(drafts / "Untitled 4.pelt"));
    EXPECT_TRUE(jobs.empty());
    clock->advance(0.25);
    EXPECT_EQ(jobs.size(), 1u);
    settle();
}

TEST_F(HomeFileOperations, DuplicatesAreNumberedAndNeverReplaceAnything) {
    HomeStore& s = makeStore();
    touch(drafts / "Plan.pelt", "plan");
    touch(drafts / "Plan copy 2.pelt", "someone else's");
    s.duplicate({itemAt(drafts / "Plan.pelt")});
    EXPECT_EQ(s.selection(), std::set<std::string>{(drafts / "Plan copy.pelt").string()});
    s.duplicate({itemAt(drafts / "Plan.pelt")});
    EXPECT_EQ(s.selection(), std::set<std::string>{(drafts / "Plan copy 3.pelt").string()});
    EXPECT_EQ(read(drafts / "Plan copy 2.pelt"), "someone else's");
    EXPECT_EQ(read(drafts / "Plan copy 3.pelt"), "plan");

    // A folder is copied with its contents; a link inside stays a link.
    touch(drafts / "Assets/a.pelt", "a");
    fs::create_symlink("/etc/hostname", drafts / "Assets/link");
    s.duplicate({itemAt(drafts / "Assets")});
    EXPECT_EQ(read(drafts / "Assets copy/a.pelt"), "a");
    EXPECT_TRUE(fs::is_symlink(drafts / "Assets copy/link"));
    EXPECT_EQ(fs::read_symlink(drafts / "Assets copy/link"), "/etc/hostname");

    // No scratch files are left behind.
    for (const auto& entry : fs::directory_iterator(drafts)) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
}

TEST_F(HomeFileOperations, AFailedDuplicateSaysWhyAndLeavesNothingBehind) {
    HomeStore& s = makeStore();
    std::vector<std::pair<std::string, std::string>> said;
    s.hooks.alert = [&](const std::string& message, const std::string& detail) {
        said.emplace_back(message, detail);
    };
    // The file goes (another program moved it) between the menu opening and the click.
    const fs::path plan = touch(drafts / "Plan.pelt", "plan");
    s.navigate(HomeLocation::drafts());
    settle();
    const HomeMenu::Entries menu = HomeItemActions::menu(itemAt(plan), s);
    fs::remove(plan);
    bool chosen = false;
    for (const auto& entry : menu) {
        if (entry && entry->title == "Duplicate" && entry->action) {
            entry->action();
            chosen = true;
        }
    }
    ASSERT_TRUE(chosen);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].first, "\u201cPlan\u201d couldn\u2019t be duplicated.");
    EXPECT_FALSE(said[0].second.empty());
    EXPECT_NE(said[0].second, std::error_code().message()) << "the reason is the copy's, not a success";
    for (const auto& entry : fs::directory_iterator(drafts)) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << "left behind: " << entry.path();
    }
    EXPECT_FALSE(fs::exists(drafts / "Plan copy.pelt"));
}

TEST_F(HomeFileOperations, RenameCleansNamesAndRefusesATakenName) {
    HomeStore& s = makeStore();
    touch(drafts / "Old.pelto");
    touch(drafts / "Taken.pelt", "keep me");
    touch(drafts / "Mine.pelt", "mine");
    s.rename(itemAt(drafts / "Old.pelto"), "a/b:c");
    EXPECT_TRUE(fs::exists(drafts / "a-b-c.pelt"));
    EXPECT_EQ(s.selection(), std::set<std::string>{(drafts / "a-b-c.pelt").string()});

    s.rename(itemAt(drafts / "Mine.pelt"), "Taken");
    EXPECT_EQ(read(drafts / "Taken.pelt"), "keep me");
    EXPECT_EQ(read(drafts / "Mine.pelt"), "mine");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front(), "“Mine” couldn’t be renamed to “Taken”.");

    // Blank names passed directly are used as they are; the prompt trims them to nothing.
    s.rename(itemAt(drafts / "Mine.pelt"), "  ");
    EXPECT_TRUE(fs::exists(drafts / "  .pelt"));
    s.hooks.prompt = [](const std::string&, const std::string&, const std::string&) {
        return std::string("  \n");
    };
    EXPECT_EQ(s.prompt("Rename", "x", "Rename"), std::nullopt);
}

TEST_F(HomeFileOperations, RenamingAFolderRewritesEveryReferenceAndTellsOpenDocuments) {
    HomeStore& s = makeStore();
    const fs::path work = root / "Work";
    const fs::path jobsFolder = root / "Jobs";
    touch(work / "a.pelt");
    s.addFolder(work.string());
    s.setStarred(work.string(), true, true);
    s.noteOpened((work / "a.pelt").string(), 10);
    settings->set("PeltoLastExportFolder", (work / "exports").string());
    settings->set("OtherApp", (work / "a.pelt").string());
    s.navigate(HomeLocation::folder(work.string()));
    s.navigate(HomeLocation::folder((work / "Inner").string()));
    settle();
    std::vector<std::string> settled;
    std::vector<std::pair<std::string, std::string>> moved;
    s.willMove = [&](const std::string& p) { settled.push_back(p); };
    s.fileMoved = [&](const std::string& from, const std::string& to) { moved.emplace_back(from, to); };

    s.rename(itemAt(work), "Jobs");
    EXPECT_EQ(settled, std::vector<std::string>{work.string()});
    EXPECT_EQ(moved,
              (std::vector<std::pair<std::string, std::string>>{{work.string(), jobsFolder.string()}}));
    EXPECT_EQ(s.folders(), std::vector<std::string>{jobsFolder.string()});
    EXPECT_EQ(s.starredFolders(), std::vector<std::string>{jobsFolder.string()});
    EXPECT_EQ(s.recents().front().path, (jobsFolder / "a.pelt").string());
    EXPECT_EQ(s.location(), HomeLocation::folder((jobsFolder / "Inner").string()));
    EXPECT_EQ(s.backStack().back(), HomeLocation::folder(jobsFolder.string()));
    EXPECT_EQ(settings->string("PeltoLastExportFolder"), (jobsFolder / "exports").string());
    EXPECT_EQ(settings->string("OtherApp"), (work / "a.pelt").string());
}

TEST_F(HomeFileOperations, MovableRulesAndTargets) {
    const struct {
        std::vector<std::string> paths;
        std::string into;
        std::vector<std::string> kept;
    } cases[] = {
        {{"/A", "/A/b", "/C"}, "/A/x", {"/C"}},
        {{"/D/f"}, "/D", {}},
        {{"/D/f", "/E"}, "/E", {"/D/f"}},
        {{"/Workshop/f"}, "/Work", {"/Workshop/f"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HomeStore::movableByPath(c.paths, c.into), c.kept) << c.into;
    }
    HomeStore& s = makeStore();
    s.addFolder("/Added");
    EXPECT_EQ(s.movable({drafts.string(), "/Added", "/C/f"}, "/X"), std::vector<std::string>{"/C/f"});

    std::vector<std::string> handed;
    s.moveHandler = [&](const std::vector<std::string>& paths, const HomeMoveDestination&) {
        handed = paths;
    };
    HomeItem trashed;
    trashed.path = "/t/files/x.pelt";
    trashed.trash = HomeTrashRecord{"/x.pelt", "/t/files/x.pelt", 1};
    HomeItem draftsItem;
    draftsItem.path = drafts.string();
    draftsItem.kind = HomeItem::Kind::folder;
    s.move({trashed, draftsItem}, {HomeMoveDestination::Kind::folder, "/X"});
    EXPECT_TRUE(handed.empty());

    touch(drafts / "a.pelt");
    touch(drafts / "b.pelt");
    s.navigate(HomeLocation::drafts());
    settle();
    s.setSelection({(drafts / "a.pelt").string(), (drafts / "b.pelt").string()});
    EXPECT_EQ(s.targets(itemAt(drafts / "a.pelt")).size(), 2u);
    touch(drafts / "c.pelt");
    EXPECT_EQ(s.targets(itemAt(drafts / "c.pelt")).size(), 1u);
}

TEST_F(HomeFileOperations, TrashAndRestoreInTheDesktopLayout) {
    HomeStore& s = makeStore();
    touch(drafts / "Plan.pelt", "v1");
    s.setStarred((drafts / "Plan.pelt").string(), false, true);
    s.noteOpened((drafts / "Plan.pelt").string(), 1);
    std::vector<std::pair<std::string, std::string>> moved;
    s.fileMoved = [&](const std::string& from, const std::string& to) { moved.emplace_back(from, to); };
    s.moveToTrash({itemAt(drafts / "Plan.pelt")});
    ASSERT_EQ(s.trash().size(), 1u);
    const HomeTrashRecord record = s.trash().front();
    EXPECT_EQ(record.original, (drafts / "Plan.pelt").string());
    EXPECT_EQ(fs::path(record.trashed).parent_path(), Trash::homeTrash() / "files");
    EXPECT_TRUE(fs::exists(Trash::homeTrash() / "info" / "Plan.pelt.trashinfo"));
    EXPECT_TRUE(s.starredFiles().empty());
    EXPECT_TRUE(s.recents().empty());
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved.front().second, record.trashed);

    // A new file took the old name: the restored one comes back numbered.
    touch(drafts / "Plan.pelt", "v2");
    touch(drafts / "Plan 2.pelt", "other");
    s.restore({trashedItem("Plan")});
    EXPECT_EQ(read(drafts / "Plan 3.pelt"), "v1");
    EXPECT_EQ(read(drafts / "Plan.pelt"), "v2");
    EXPECT_TRUE(s.trash().empty());
    EXPECT_FALSE(fs::exists(Trash::homeTrash() / "info" / "Plan.pelt.trashinfo"));
    EXPECT_EQ(s.recents().front().path, (drafts / "Plan 3.pelt").string());
}

TEST_F(HomeFileOperations, ASecondTrashedFileOfOneNameIsListedAndRestored) {
    HomeStore& s = makeStore();
    touch(drafts / "Plan.pelt", "first");
    s.moveToTrash({itemAt(drafts / "Plan.pelt")});
    touch(drafts / "Plan.pelt", "second");
    s.moveToTrash({itemAt(drafts / "Plan.pelt")});
    // The trash names the second entry "Plan.pelt 2": it is still a design file named "Plan".
    EXPECT_EQ(fs::path(s.trash().front().trashed).filename(), "Plan.pelt 2");
    s.navigate(HomeLocation::trash());
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"Plan", "Plan"}));
    s.restore({s.items().front()});
    EXPECT_EQ(read(drafts / "Plan.pelt"), "second");
}

TEST_F(HomeFileOperations, AnItemOnAnotherVolumeGoesToThatVolumesTrash) {
    struct stat shm {
    }, dev{}, here{};
    // /dev/shm must be a file system's top of its own (as a tmpfs is), not a folder of /dev's.
    if (::stat("/dev/shm", &shm) != 0 || ::stat("/dev", &dev) != 0 || ::stat(root.c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev || shm.st_dev == dev.st_dev) {
        GTEST_SKIP() << "no second file system mounted at /dev/shm";
    }
    QTemporaryDir volume(QStringLiteral("/dev/shm/pelto-home-XXXXXX"));
    ASSERT_TRUE(volume.isValid());
    const fs::path file = fs::path(volume.path().toStdString()) / "Plan.pelt";
    touch(file, "on the other volume");
    HomeStore& s = makeStore();
    s.moveToTrash({itemAt(file)});
    ASSERT_EQ(s.trash().size(), 1u) << (alerts.empty() ? "" : alerts.front());
    const fs::path trashed = s.trash().front().trashed;
    const fs::path volumeTrash = fs::path("/dev/shm") / (".Trash-" + std::to_string(::getuid()));
    EXPECT_EQ(trashed.parent_path(), volumeTrash / "files");
    EXPECT_TRUE(HomeStore::isCurrent(s.trash().front()));
    s.restore({trashedItem("Plan")});
    EXPECT_EQ(read(file), "on the other volume");
    EXPECT_TRUE(s.trash().empty());
    std::error_code ignored;
    for (const char* sub : {"files", "info", ""}) {
        fs::remove(volumeTrash / sub, ignored); // only when empty: another program's entries stay
    }
}

TEST_F(HomeFileOperations, RestoreNamesForOlderFilesFoldersAndMissingFolders) {
    HomeStore& s = makeStore();
    touch(drafts / "Old.pelto", "old");
    touch(drafts / "Deep/Inside/x.pelt", "x");
    fs::create_directories(drafts / "Assets");
    s.moveToTrash(
        {itemAt(drafts / "Old.pelto"), itemAt(drafts / "Deep/Inside/x.pelt"), itemAt(drafts / "Assets")});
    ASSERT_EQ(s.trash().size(), 3u);
    touch(drafts / "Old.pelto");
    touch(drafts / "Old.pelt");
    fs::create_directories(drafts / "Assets");
    fs::remove_all(drafts / "Deep");
    s.restore({trashedItem("Old"), trashedItem("x"), trashedItem("Assets")});
    EXPECT_EQ(read(drafts / "Old 2.pelt"), "old");
    EXPECT_EQ(read(drafts / "Deep/Inside/x.pelt"), "x");
    EXPECT_TRUE(fs::is_directory(drafts / "Assets 2"));
    EXPECT_TRUE(s.trash().empty());
}

TEST_F(HomeFileOperations, AStaleRecordNeverTouchesWhatTheTrashPutInItsPlace) {
    HomeStore& s = makeStore();
    touch(drafts / "Plan.pelt", "mine");
    s.moveToTrash({itemAt(drafts / "Plan.pelt")});
    const HomeTrashRecord record = s.trash().front();
    const HomeItem stale = trashedItem("Plan");

    // The trash was emptied, and another program trashed an unrelated file under the same name.
    fs::remove(record.trashed);
    fs::remove(Trash::homeTrash() / "info" / "Plan.pelt.trashinfo");
    touch(root / "Elsewhere/Plan.pelt", "unrelated");
    const fs::path unrelated = Trash::moveToTrash(root / "Elsewhere/Plan.pelt");
    ASSERT_EQ(unrelated.string(), record.trashed);

    s.restore({stale});
    EXPECT_EQ(read(unrelated), "unrelated");
    EXPECT_FALSE(fs::exists(drafts / "Plan.pelt"));
    EXPECT_TRUE(s.trash().empty());

    // Deleting for good through a stale record removes nothing but the record.
    s.hooks.confirm = [](const std::string&, const std::string&, const std::string&) { return true; };
    s.deletePermanently({stale});
    EXPECT_EQ(read(unrelated), "unrelated");

    // And the Trash place does not list it.
    settings->set("PeltoHomeTrash", SettingData{encodeTrashRecords({record})});
    makeStore();
    store->navigate(HomeLocation::trash());
    settle();
    EXPECT_TRUE(store->items().empty());
    EXPECT_TRUE(store->trash().empty());
}

// The info files are read with the rest of the listing, off the main thread: until the listing has
// run, showing the Trash has read none of them, and the stale record it finds goes then.
TEST_F(HomeFileOperations, ShowingTheTrashReadsItsInfoFilesInTheListing) {
    HomeStore& s = makeStore();
    touch(drafts / "Plan.pelt");
    touch(drafts / "Kept.pelt");
    s.moveToTrash({itemAt(drafts / "Plan.pelt"), itemAt(drafts / "Kept.pelt")});
    settle();
    ASSERT_EQ(s.trash().size(), 2u);
    fs::remove(Trash::homeTrash() / "info" / "Plan.pelt.trashinfo");

    s.navigate(HomeLocation::trash());
    EXPECT_EQ(s.trash().size(), 2u) << "an info file was read on the main thread";
    ASSERT_FALSE(jobs.empty());
    settle();
    ASSERT_EQ(s.trash().size(), 1u);
    EXPECT_EQ(fs::path(s.trash().front().original).filename(), "Kept.pelt");
    ASSERT_EQ(s.items().size(), 1u);
    EXPECT_EQ(s.items().front().name, "Kept");

    // The record is forgotten for good, not just left out of this listing.
    makeStore();
    EXPECT_EQ(store->trash().size(), 1u);
}

TEST_F(HomeFileOperations, DeletePermanentlyAsksFirst) {
    HomeStore& s = makeStore();
    touch(drafts / "Plan.pelt");
    touch(drafts / "A.pelt");
    touch(drafts / "B.pelt");
    std::vector<std::string> asked;
    bool answer = false;
    s.hooks.confirm = [&](const std::string& message, const std::string& detail, const std::string& ok) {
        asked.push_back(message + " | " + detail + " | " + ok);
        return answer;
    };
    s.moveToTrash({itemAt(drafts / "Plan.pelt"), itemAt(drafts / "A.pelt"), itemAt(drafts / "B.pelt")});
    s.deletePermanently({trashedItem("Plan")});
    EXPECT_EQ(s.trash().size(), 3u);
    answer = true;
    s.deletePermanently(store->items());
    EXPECT_EQ(asked,
              (std::vector<std::string>{"Delete “Plan” permanently? | This can’t be undone. | Delete",
                                        "Delete 3 files permanently? | This can’t be undone. | Delete"}));
    EXPECT_TRUE(s.trash().empty());
    EXPECT_TRUE(fs::is_empty(Trash::homeTrash() / "files"));
    EXPECT_TRUE(fs::is_empty(Trash::homeTrash() / "info"));
}

TEST_F(HomeFileOperations, RemovingFromTheListKeepsTheFiles) {
    HomeStore& s = makeStore();
    touch(drafts / "Plan.pelt");
    s.moveToTrash({itemAt(drafts / "Plan.pelt")});
    const std::string trashed = s.trash().front().trashed;
    s.removeFromTrashList({trashedItem("Plan")});
    EXPECT_TRUE(s.trash().empty());
    EXPECT_TRUE(fs::exists(trashed));
}

} // namespace
} // namespace pelto::test
