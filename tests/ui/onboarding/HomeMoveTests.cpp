// Home moves on real folders: free names, the question before leaving the cloud folder, the report,
// stored paths and open documents following, the queue, and moves across file systems.

#include "MoveFixture.h"

#include "base/Error.h"
#include "services/PathRewrite.h"
#include "ui/onboarding/StorageMove.h"

#include <QMetaObject>
#include <QTimer>

#include <deque>
#include <future>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pelto::test {
namespace {

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using HomeMoveTest = MoveFixture;

TEST_F(HomeMoveTest, ItemsTakeTheFirstFreeNameAndKeepTheirContents) {
    struct Case {
        const char* label;
        std::vector<std::string> alreadyThere; // names in the target folder
        std::string item;                      // made in Drafts; a trailing "/" makes a folder
        std::string arrivesAs;
    };
    const std::vector<Case> cases{
        {"free name", {}, "Poster.pelt", "Poster.pelt"},
        {"document clash", {"Poster.pelt"}, "Poster.pelt", "Poster 2.pelt"},
        {"two clashes", {"Poster.pelt", "Poster 2.pelt"}, "Poster.pelt", "Poster 3.pelt"},
        {"upper-case extension", {"Plan.PELT"}, "Plan.PELT", "Plan 2.PELT"},
        {"folder clash", {"Sub/"}, "Sub/", "Sub 2"},
        {"other file clash", {"notes.txt"}, "notes.txt", "notes.txt 2"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path source = drafts / ("case" + std::to_string(n));
        const fs::path target = root / ("target" + std::to_string(n++));
        fs::create_directories(target);
        for (const std::string& name : c.alreadyThere) {
            if (name.back() == '/')
                write(target / name / "old.pelt", "old");
            else
                write(target / name, "old");
        }
        fs::path item = source / c.item;
        if (c.item.back() == '/') {
            item = item.parent_path();
            write(item / "inner.pelt", "inner of " + c.item);
        } else {
            write(item, "bytes of " + c.item);
        }
        const auto before = fs::is_directory(item) ? checksums(item) : std::map<std::string, QByteArray>{};
        moveAndWait({item.string()}, toFolder(target));
        ASSERT_EQ(mover->lastOutcome().moved.size(), 1u);
        EXPECT_EQ(mover->lastOutcome().moved[0].second, (target / c.arrivesAs).string());
        EXPECT_FALSE(fs::exists(item));
        if (fs::is_directory(target / c.arrivesAs))
            EXPECT_EQ(checksums(target / c.arrivesAs), before);
        else
            EXPECT_EQ(read(target / c.arrivesAs), "bytes of " + c.item);
        for (const std::string& name : c.alreadyThere) {
            const fs::path kept = name.back() == '/' ? target / name / "old.pelt" : target / name;
            EXPECT_EQ(read(kept), "old") << "an item already there was replaced";
        }
    }
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(mover->pending(), 0);
}

TEST_F(HomeMoveTest, QuestionBeforeLeavingTheCloudFolder) {
    struct Case {
        const char* label;
        std::vector<std::string> inCloud, onThisComputer;
        std::function<HomeMoveDestination()> destination;
        std::optional<MoveAlert> question;
    };
    const auto thisComputer = [] { return toThisComputer(); };
    const auto cloudFolder = [] { return toCloud(); };
    const auto cloudSub = [this] { return toFolder(cloudDocuments / "Sub"); };
    const auto draftsSub = [this] { return toFolder(drafts / "Sub"); };
    const std::vector<Case> cases{
        {"one leaves",
         {"Poster.pelt"},
         {},
         thisComputer,
         MoveAlert{"Move \u201cPoster\u201d out of the cloud folder?",
                   "It will be removed from the cloud folder and from your other computers, and kept only "
                   "on this computer in \u201cPelto (this computer)\u201d.",
                   {"Move", "Cancel"}}},
        {"two of three leave",
         {"A.pelt", "B.pelt"},
         {"C.pelt"},
         draftsSub,
         MoveAlert{"Move 2 items out of the cloud folder?",
                   "They will be removed from the cloud folder and from your other computers, and kept "
                   "only on this computer in \u201cSub\u201d.",
                   {"Move", "Cancel"}}},
        {"within the cloud folder", {"A.pelt"}, {}, cloudSub, std::nullopt},
        {"within this computer", {}, {"A.pelt"}, draftsSub, std::nullopt},
        {"into the cloud folder", {}, {"A.pelt"}, cloudFolder, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        alerts.clear();
        std::vector<std::string> paths;
        for (const std::string& name : c.inCloud)
            paths.push_back(write(cloudDocuments / name, name).string());
        for (const std::string& name : c.onThisComputer)
            paths.push_back(write(drafts / name, name).string());
        fs::create_directories(drafts / "Sub");
        fs::create_directories(cloudDocuments / "Sub");
        // Cancel when asked: nothing of the move happens, the items outside the cloud included.
        answers = {1};
        moveAndWait(paths, c.destination());
        if (c.question) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0], *c.question);
            EXPECT_TRUE(mover->lastOutcome().moved.empty());
            for (const std::string& path : paths)
                EXPECT_TRUE(fs::exists(path)) << path;
        } else {
            EXPECT_TRUE(alerts.empty());
            EXPECT_EQ(mover->lastOutcome().moved.size(), paths.size());
        }
        answers.clear();
        for (const std::string& path : paths)
            fs::remove(path);
        fs::remove_all(drafts / "Sub");
        fs::remove_all(cloudDocuments / "Sub");
        fs::remove_all(local);
        fs::create_directories(local);
    }
}

TEST_F(HomeMoveTest, AnsweringMoveCarriesTheItemsOut) {
    const fs::path poster = write(cloudDocuments / "Poster.pelt", "poster");
    answers = {0};
    moveAndWait({poster.string()}, toThisComputer());
    EXPECT_EQ(read(local / "Poster.pelt"), "poster");
    EXPECT_FALSE(fs::exists(poster));
    // The folder of this computer was not in the sidebar: it is added and shown with the item chosen.
    EXPECT_TRUE(store->isAddedFolder(local.string()));
    EXPECT_EQ(store->location(), HomeLocation::folder(local.string()));
    EXPECT_EQ(store->selection(), std::set<std::string>{(local / "Poster.pelt").string()});
}

TEST_F(HomeMoveTest, AFolderOfHomeIsOnlyRefreshedNotAdded) {
    const fs::path poster = write(drafts / "Poster.pelt", "poster");
    fs::create_directories(drafts / "Sub");
    moveAndWait({poster.string()}, toFolder(drafts / "Sub"));
    EXPECT_TRUE(fs::exists(drafts / "Sub" / "Poster.pelt"));
    EXPECT_TRUE(store->folders().empty());
}

TEST_F(HomeMoveTest, AnUnreachableCloudFolderMovesNothing) {
    settings->remove(std::string(FileStorage::cloudFolderKey));
    const fs::path poster = write(drafts / "Poster.pelt", "poster");
    moveAndWait({poster.string()}, toCloud());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], HomeMove::unavailableAlert());
    EXPECT_TRUE(fs::exists(poster));
}

TEST_F(HomeMoveTest, ARememberedCloudFolderThatWasDeletedIsMadeAgain) {
    (void)mover->folder(toCloud()); // remembers the documents folder
    fs::remove_all(cloudDocuments);
    const fs::path poster = write(drafts / "Poster.pelt", "poster");
    moveAndWait({poster.string()}, toCloud());
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(read(cloudDocuments / "Poster.pelt"), "poster");
}

TEST_F(HomeMoveTest, ReportTexts) {
    struct Case {
        const char* label;
        std::size_t shared;
        std::vector<std::string> failed;
        std::optional<std::string> text;
    };
    const auto names = [](int n) {
        std::vector<std::string> out;
        for (int i = 1; i <= n; ++i)
            out.push_back("/x/F" + std::to_string(i) + ".pelt");
        return out;
    };
    const std::vector<Case> cases{
        {"nothing stayed", 0, {}, std::nullopt},
        {"one failure",
         0,
         {"/x/Poster.pelt"},
         "1 item couldn\u2019t be moved: Poster. They are still where they were."},
        {"five failures", 0, names(5),
         "5 items couldn\u2019t be moved: F1, F2, F3, F4, F5. They are still where they were."},
        {"six failures", 0, names(6),
         "6 items couldn\u2019t be moved: F1, F2, F3, F4, F5 and 1 more. They are still where they were."},
        {"seven failures", 0, names(7),
         "7 items couldn\u2019t be moved: F1, F2, F3, F4, F5 and 2 more. They are still where they were."},
        {"one shared file",
         1,
         {},
         "1 file shared with you by others stayed on this computer: only the owner can move a shared file "
         "into the cloud folder."},
        {"shared and failed",
         2,
         {"/x/Sub"},
         "2 files shared with you by others stayed on this computer: only the owner can move a shared "
         "file into the cloud folder.\n\n1 item couldn\u2019t be moved: Sub. They are still where they "
         "were."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<MoveAlert> report = HomeMove::report(c.shared, c.failed);
        ASSERT_EQ(report.has_value(), c.text.has_value());
        if (report) {
            EXPECT_EQ(report->message, "Some Files Stayed Where They Were");
            EXPECT_EQ(report->informative, *c.text);
            EXPECT_TRUE(report->buttons.empty());
        }
    }
}

TEST_F(HomeMoveTest, FilesSharedByOthersKeepTheirItemOnThisComputer) {
    const fs::path shared = write(drafts / "Team" / "Shared.pelt", "a");
    write(drafts / "Team" / "Also.pelt", "b");
    const fs::path own = write(drafts / "Own.pelt", "own");
    mover->hooks.carryProjects = [shared](const fs::path& item) -> CarryWork {
        return [shared, item] {
            if (item.filename() == "Team")
                return CarryResult{CarryResult::Kind::sharedByOthers, {shared, item / "Also.pelt"}};
            return CarryResult{};
        };
    };
    moveAndWait({(drafts / "Team").string(), own.string()}, toCloud());
    EXPECT_TRUE(fs::exists(shared));
    EXPECT_EQ(read(cloudDocuments / "Own.pelt"), "own");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].informative, "2 files shared with you by others stayed on this computer: only the "
                                     "owner can move a shared file into the cloud folder.");
}

TEST_F(HomeMoveTest, AFailedItemIsReportedAndTheOthersStillMove) {
    const fs::path gone = drafts / "Gone.pelt";
    const fs::path kept = write(drafts / "Kept.pelt", "kept");
    fs::create_directories(drafts / "Sub");
    moveAndWait({gone.string(), kept.string()}, toFolder(drafts / "Sub"));
    EXPECT_TRUE(fs::exists(drafts / "Sub" / "Kept.pelt"));
    ASSERT_EQ(mover->lastOutcome().failed.size(), 1u);
    EXPECT_EQ(mover->lastOutcome().failed[0].second,
              "\u201cGone.pelt\u201d couldn\u2019t be moved because it no longer exists.");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].informative, "1 item couldn\u2019t be moved: Gone. They are still where they were.");
}

TEST_F(HomeMoveTest, StoredPathsAndOpenDocumentsFollow) {
    const fs::path poster = write(drafts / "Poster.pelt", "poster");
    const fs::path logo = write(drafts / "Brand" / "Logo.pelt", "logo");
    settings->set("PeltoHomeRecents",
                  SettingArray{SettingValue(poster.string()), SettingValue(logo.string())});
    settings->set("OtherApp", poster.string());
    std::vector<std::pair<std::string, std::string>> followed;
    std::vector<std::string> steps; // holds, follows and releases in the order they came
    mover->hooks.holdSaves = [&](const std::string& path) { steps.push_back("hold " + path); };
    mover->hooks.releaseSaves = [&](const std::string& path) { steps.push_back("release " + path); };
    mover->hooks.fileMoved = [&](const std::string& from, const std::string& to) {
        followed.emplace_back(from, to);
        steps.push_back("follow " + from);
    };
    fs::create_directories(drafts / "Sub");
    moveAndWait({poster.string(), (drafts / "Brand").string()}, toFolder(drafts / "Sub"));
    const std::string brand = (drafts / "Brand").string();
    EXPECT_EQ(steps, (std::vector<std::string>{"hold " + poster.string(), "hold " + brand,
                                               "follow " + poster.string(), "follow " + brand,
                                               "release " + poster.string(), "release " + brand}));
    EXPECT_EQ(followed, (std::vector<std::pair<std::string, std::string>>{
                            {poster.string(), (drafts / "Sub" / "Poster.pelt").string()},
                            {(drafts / "Brand").string(), (drafts / "Sub" / "Brand").string()}}));
    const std::optional<SettingArray> recents = settings->array("PeltoHomeRecents");
    ASSERT_TRUE(recents);
    ASSERT_EQ(recents->size(), 2u);
    EXPECT_EQ((*recents)[0], SettingValue((drafts / "Sub" / "Poster.pelt").string()));
    EXPECT_EQ((*recents)[1], SettingValue((drafts / "Sub" / "Brand" / "Logo.pelt").string()));
    EXPECT_EQ(settings->string("OtherApp"), poster.string()) << "only Pelto's settings are rewritten";
}

TEST_F(HomeMoveTest, AnAutomaticSaveRacingAMoveNeverWritesTheOldPath) {
    // A stand-in for an open document: it saves to the path it knows at every turn of the event loop,
    // unless its saves are held, as the automatic saves do. The loop turns while the file moves.
    const fs::path poster = write(drafts / "Poster.pelt", "v1");
    fs::path documentPath = poster;
    bool held = false;
    int savesWhileHeld = 0;
    QTimer saver;
    QObject::connect(&saver, &QTimer::timeout, [&] {
        if (held) {
            ++savesWhileHeld;
            return;
        }
        std::ofstream(documentPath, std::ios::binary) << "v2";
    });
    mover->hooks.holdSaves = [&](const std::string&) { held = true; };
    mover->hooks.releaseSaves = [&](const std::string&) { held = false; };
    mover->hooks.fileMoved = [&](const std::string& from, const std::string& to) {
        if (fs::path(from) == documentPath)
            documentPath = to;
    };
    // The move's file work waits, once the saves are held, until the loop has turned meanwhile.
    std::function<void()> job;
    mover->hooks.background = [&](std::function<void()> work) { job = std::move(work); };
    fs::create_directories(drafts / "Sub");
    mover->move({poster.string()}, toFolder(drafts / "Sub"));
    saver.start(0);
    while (mover->pending() > 0) {
        QCoreApplication::processEvents();
        if (job && (!held || savesWhileHeld > 0))
            std::exchange(job, nullptr)();
    }
    QCoreApplication::processEvents();
    saver.stop();
    EXPECT_GT(savesWhileHeld, 0);
    EXPECT_FALSE(fs::exists(poster)) << "a save recreated the file at its old path";
    EXPECT_EQ(read(drafts / "Sub" / "Poster.pelt"), "v2");
}

TEST_F(HomeMoveTest, TheWindowIsServedWhileTheFilesMove) {
    // The file work is held here: the move must return to the event loop and wait for it.
    std::deque<std::function<void()>> jobs;
    mover->hooks.background = [&](std::function<void()> job) { jobs.push_back(std::move(job)); };
    store->moveHandler = [&](const std::vector<std::string>& paths, const HomeMoveDestination& to) {
        mover->move(paths, to);
    };
    const fs::path poster = write(drafts / "Poster.pelt", "poster");
    fs::create_directories(drafts / "Sub");
    HomeItem item;
    item.path = poster.string();
    item.name = "Poster";
    store->move({item}, toFolder(drafts / "Sub"));
    EXPECT_EQ(mover->pending(), 1) << "the move returned before its file work";
    bool served = false;
    QTimer::singleShot(0, [&] { served = true; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(served);
    EXPECT_TRUE(fs::exists(poster));
    // A second request only queues behind the first.
    const fs::path logo = write(drafts / "Logo.pelt", "logo");
    mover->move({logo.string()}, toFolder(drafts / "Sub"));
    EXPECT_EQ(mover->pending(), 2);
    for (int guard = 0; guard < 20 && mover->pending() > 0; ++guard) {
        QCoreApplication::processEvents();
        if (!jobs.empty()) {
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
    }
    EXPECT_EQ(mover->pending(), 0);
    EXPECT_EQ(read(drafts / "Sub" / "Poster.pelt"), "poster");
    EXPECT_EQ(read(drafts / "Sub" / "Logo.pelt"), "logo");
    EXPECT_TRUE(alerts.empty());
}

TEST_F(HomeMoveTest, MovesRunOneAfterAnotherInTheOrderAsked) {
    const fs::path a = write(cloudDocuments / "A.pelt", "a");
    const fs::path b = write(drafts / "B.pelt", "b");
    fs::create_directories(drafts / "Sub");
    // While the first move's question is on screen, two more are asked: they wait, then run in order,
    // the second seeing A where the first put it.
    std::vector<std::int64_t> pendingWhileAsked;
    onAlert = [&](const MoveAlert&) {
        pendingWhileAsked.push_back(mover->pending());
        if (pendingWhileAsked.size() == 1) {
            mover->move({(drafts / "Sub" / "A.pelt").string()}, toFolder(drafts));
            mover->move({b.string()}, toFolder(drafts / "Sub"));
        }
    };
    moveAndWait({a.string()}, toFolder(drafts / "Sub"));
    EXPECT_EQ(pendingWhileAsked, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(mover->pending(), 0);
    EXPECT_EQ(read(drafts / "A.pelt"), "a");
    EXPECT_EQ(read(drafts / "Sub" / "B.pelt"), "b");
    EXPECT_EQ(mover->lastOutcome().moved.size(), 1u);
    EXPECT_EQ(mover->lastOutcome().moved[0].first, b.string());
}

TEST_F(HomeMoveTest, AnEmptyRequestIsNotCounted) {
    moveAndWait({}, toCloud());
    EXPECT_EQ(mover->pending(), 0);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(HomeMoveTest, TheStoresMoveHandlerDrivesTheMover) {
    store->moveHandler = [&](const std::vector<std::string>& paths, const HomeMoveDestination& to) {
        mover->move(paths, to);
    };
    const fs::path poster = write(drafts / "Poster.pelt", "poster");
    store->reload();
    QCoreApplication::processEvents();
    HomeItem item;
    item.path = poster.string();
    item.name = "Poster";
    store->move({item}, toCloud());
    waitForMoves();
    EXPECT_EQ(read(cloudDocuments / "Poster.pelt"), "poster");
    EXPECT_EQ(store->location(), HomeLocation::folder(cloudDocuments.string()));
}

// ---- Across file systems: this computer's folder on a tmpfs, the cloud folder on the disk.

class CrossDeviceMoveTest : public MoveFixture {
protected:
    void SetUp() override {
        MoveFixture::SetUp();
        if (!fs::is_directory("/dev/shm"))
            GTEST_SKIP() << "no /dev/shm here";
        shm = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/pelto-move-XXXXXX"));
        ASSERT_TRUE(shm->isValid());
        local = fs::path(shm->path().toStdString()) / "Pelto";
        fs::create_directories(local);
        struct stat a {
        }, b{};
        ::stat(local.c_str(), &a);
        ::stat(cloudDocuments.c_str(), &b);
        if (a.st_dev == b.st_dev)
            GTEST_SKIP() << "/dev/shm is on the disk's file system here";
        mover->localFolder = local;
    }
    std::unique_ptr<QTemporaryDir> shm;
};

TEST_F(CrossDeviceMoveTest, EveryFileArrivesOnceWithItsBytes) {
    for (int i = 0; i < 5; ++i)
        write(local / ("Doc " + std::to_string(i) + ".pelt"), std::string(1000 + i * 4096, char('a' + i)));
    write(local / "Folder" / "Deep" / "Inner.pelt", "inner");
    write(cloudDocuments / "Doc 0.pelt", "a different file of that name");
    const auto before = checksums(local);
    std::vector<std::string> paths;
    for (const fs::path& item : FileStorage::items(local))
        paths.push_back(item.string());
    moveAndWait(paths, toCloud());
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(FileStorage::items(local).empty()) << "originals are removed once their copies match";
    auto after = checksums(cloudDocuments);
    EXPECT_EQ(after.at("Doc 0 2.pelt"), before.at("Doc 0.pelt"));
    after.erase("Doc 0.pelt");
    after["Doc 0.pelt"] = after.at("Doc 0 2.pelt");
    after.erase("Doc 0 2.pelt");
    EXPECT_EQ(after, before);
    for (const auto& entry : fs::directory_iterator(cloudDocuments))
        EXPECT_NE(entry.path().filename().string().front(), '.') << "a temporary copy was left behind";

    // And back, with the question answered: each file once more, now on the tmpfs.
    answers = {0};
    moveAndWait({(cloudDocuments / "Folder").string()}, toThisComputer());
    EXPECT_EQ(read(local / "Folder" / "Deep" / "Inner.pelt"), "inner");
    EXPECT_FALSE(fs::exists(cloudDocuments / "Folder"));
}

TEST_F(CrossDeviceMoveTest, AnItemThatCannotBeCopiedIsKeptWholeAndNoHalfCopyStays) {
    // A pipe cannot be copied: the copy of its folder fails half-way, whoever runs the test.
    const fs::path folder = local / "Folder";
    write(folder / "a.pelt", "a");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    write(folder / "z.pelt", "z");
    moveAndWait({folder.string()}, toCloud());
    EXPECT_EQ(read(folder / "a.pelt"), "a");
    EXPECT_EQ(read(folder / "z.pelt"), "z");
    EXPECT_TRUE(fs::is_fifo(folder / "pipe"));
    for (const auto& entry : fs::directory_iterator(cloudDocuments))
        ADD_FAILURE() << "left behind: " << entry.path();
    ASSERT_EQ(mover->lastOutcome().failed.size(), 1u);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].informative,
              "1 item couldn\u2019t be moved: Folder. They are still where they were.");
}

/// Makes `file` impossible to remove: immutable for root (who may remove anything else), its folder
/// read-only for anyone else; `on` false undoes it. False when the file system allows neither.
bool pin(const fs::path& file, bool on) {
    if (::geteuid() != 0) {
        std::error_code error;
        fs::permissions(file.parent_path(),
                        on ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all, error);
        return !error;
    }
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

TEST_F(CrossDeviceMoveTest, AnOriginalLeftPartlyBehindIsReportedWithWhereTheCopyIs) {
    // The copy arrives whole and matches; removing the original then stops half-way.
    const fs::path folder = local / "Folder";
    write(folder / "a.pelt", "a");
    const fs::path stuck = write(folder / "Locked" / "b.pelt", "b");
    if (!pin(stuck, true))
        GTEST_SKIP() << "no way to keep a file from being removed here";
    std::vector<std::pair<std::string, std::string>> followed;
    mover->hooks.fileMoved = [&](const std::string& from, const std::string& to) {
        followed.emplace_back(from, to);
    };
    moveAndWait({folder.string()}, toCloud());
    pin(stuck, false);
    EXPECT_EQ(read(cloudDocuments / "Folder" / "a.pelt"), "a");
    EXPECT_EQ(read(cloudDocuments / "Folder" / "Locked" / "b.pelt"), "b");
    EXPECT_TRUE(fs::exists(stuck)) << "what could not be removed is still there";
    // The complete copy is the item now: open documents and stored paths follow it.
    EXPECT_EQ(followed, (std::vector<std::pair<std::string, std::string>>{
                            {folder.string(), (cloudDocuments / "Folder").string()}}));
    EXPECT_TRUE(mover->lastOutcome().failed.empty());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Some Files Stayed Where They Were");
    EXPECT_EQ(alerts[0].informative,
              "1 item was copied but couldn\u2019t be removed completely from the old folder: Folder. The "
              "complete copy is in \u201cPelto (cloud)\u201d; what is left in the old folder may be "
              "incomplete.");
}

// ---- One item

TEST(StorageMoveTest, NamesThatWouldLeaveTheirFolderAreRefused) {
    struct Case {
        std::string name;
        bool plain;
    };
    for (const Case& c : std::vector<Case>{{"Poster.pelt", true},
                                           {"..", false},
                                           {".", false},
                                           {"", false},
                                           {"a/b", false},
                                           {std::string("a\0b", 3), false},
                                           {"..hidden", true}})
        EXPECT_EQ(StorageMove::isPlainName(c.name), c.plain) << c.name;

    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    fs::create_directories(root / "a" / "b");
    const auto refused = [&](const fs::path& item) {
        return std::async(std::launch::async,
                          [&] {
                              try {
                                  (void)StorageMove::moveItem(item, root / "target");
                              } catch (const Error& error) {
                                  return std::string(error.what());
                              }
                              return std::string();
                          })
            .get();
    };
    EXPECT_EQ(refused(root / "a" / "b" / ".."), "\u201c" + (root / "a" / "b" / "..").string() +
                                                    "\u201d has no name that can be placed in a folder.");
    EXPECT_EQ(refused(root / "a" / "b" / ""), "\u201c" + (root / "a" / "b" / "").string() +
                                                  "\u201d has no name that can be placed in a folder.");
    EXPECT_TRUE(fs::is_directory(root / "a" / "b"));
    EXPECT_FALSE(fs::exists(root / "target"));
}

TEST(StorageMoveTest, EachFailureSaysWhatHappenedAndKeepsTheItem) {
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    const fs::path poster = root / "Poster.pelt";
    std::ofstream(poster) << "poster";
    std::ofstream(root / "plain") << "a file, not a folder";
    struct Case {
        fs::path item, folder;
        std::string reason;
    };
    const std::vector<Case> cases{
        {root / "Gone.pelt", root / "target",
         "\u201cGone.pelt\u201d couldn\u2019t be moved because it no longer exists."},
        {poster, root / "plain" / "inside",
         "\u201cPoster.pelt\u201d couldn\u2019t be moved because the folder \u201c" +
             (root / "plain" / "inside").string() + "\u201d couldn\u2019t be made: Not a directory."},
    };
    for (const Case& c : cases) {
        const std::string reason = std::async(std::launch::async, [&] {
                                       try {
                                           (void)StorageMove::moveItem(c.item, c.folder);
                                       } catch (const Error& error) {
                                           return std::string(error.what());
                                       }
                                       return std::string();
                                   }).get();
        EXPECT_EQ(reason, c.reason);
    }
    EXPECT_EQ(read(poster), "poster");
}

} // namespace
} // namespace pelto::test
