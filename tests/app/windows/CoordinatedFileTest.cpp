#include "app/windows/CoordinatedFile.h"

#include "app/windows/FilePresenters.h"
#include "app/windows/FolderWatcher.h"
#include "BoundedChild.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pelto {
namespace {

std::filesystem::path folderOf(const QTemporaryDir& dir) {
    return dir.path().toStdString();
}

void touch(const std::filesystem::path& path) {
    std::ofstream(path) << "x";
}

TEST(CoordinatedFileTest, FreeSiblingNumbersFromTwo) {
    QTemporaryDir dir;
    const auto folder = folderOf(dir);
    const auto logo = folder / "Logo.pelt";
    EXPECT_EQ(CoordinatedFile::freeSibling(logo, "Studio"), folder / "Logo (Studio).pelt");
    touch(folder / "Logo (Studio).pelt");
    EXPECT_EQ(CoordinatedFile::freeSibling(logo, "Studio"), folder / "Logo (Studio) 2.pelt");
    touch(folder / "Logo (Studio) 2.pelt");
    EXPECT_EQ(CoordinatedFile::freeSibling(logo, "Studio"), folder / "Logo (Studio) 3.pelt");
}

TEST(CoordinatedFileTest, ComputerNameRule) {
    struct Case {
        const char* machineInfo;
        const char* hostName;
        const char* expected;
    };
    const Case cases[] = {
        {"PRETTY_HOSTNAME=\"Studio: Left/Right\"\nCHASSIS=desktop\n", "box", "Studio- Left-Right"},
        {"PRETTY_HOSTNAME=Studio\n", "box", "Studio"},
        {"CHASSIS=laptop\n", "my:box", "my-box"},
        {"", "", "this computer"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CoordinatedFile::computerName(c.machineInfo, c.hostName), c.expected) << c.machineInfo;
    }
}

class RecordingPresenter final : public FilePresenter {
public:
    int changes = 0;
    std::vector<FileStamp> ownWrites;
    void presentedItemChanged() override { ++changes; }
    void ownWriteFinished(const FileStamp& stamp, int) override { ownWrites.push_back(stamp); }
    ~RecordingPresenter() override { FilePresenters::remove(*this); }
};

TEST(CoordinatedFileTest, WritesReplaceWholeAndTellOnlyOtherPresenters) {
    QTemporaryDir dir;
    const auto path = folderOf(dir) / "Doc.pelt";
    const std::vector<std::uint8_t> first{1, 2, 3};
    CoordinatedFile::write(first, path, nullptr);
    EXPECT_EQ(CoordinatedFile::read(path, nullptr), first);

    RecordingPresenter mine;
    RecordingPresenter other;
    FilePresenters::add(mine, path);
    FilePresenters::add(other, folderOf(dir) / "." / "Doc.pelt");
    const std::vector<std::uint8_t> second{9, 8};
    CoordinatedFile::write(second, path, &mine);
    QCoreApplication::processEvents();
    EXPECT_EQ(CoordinatedFile::read(path, nullptr), second);
    EXPECT_EQ(mine.changes, 0) << "a window's own write is not reported to it";
    ASSERT_EQ(mine.ownWrites.size(), 1u);
    EXPECT_EQ(mine.ownWrites[0], *fileStamp(path));
    EXPECT_EQ(other.changes, 1);

    CoordinatedFile::write(first, path, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(mine.changes, 1) << "the same write without a presenter is reported";
}

/// A window whose file another program moves into a folder nobody watches the moment a save gave it
/// its name, before the writer could tell the window what it wrote; with `drainAtOnce`, the window's
/// watcher reads that move before the writer tells it, as the main thread may while a worker saves.
class MovedAtOnce final : public FilePresenter {
public:
    MovedAtOnce(FolderWatcher& watcher, std::filesystem::path to, bool drainAtOnce)
        : watcher_(watcher), to_(std::move(to)), drainAtOnce_(drainAtOnce) {}
    ~MovedAtOnce() override { FilePresenters::remove(*this); }
    void presentedItemChanged() override {}
    void ownWriteLanding(int written) override { watcher_.writing(written); }
    void ownWriteFinished(const FileStamp& stamp, int written) override {
        std::filesystem::rename(from, to_);
        if (drainAtOnce_)
            watcher_.drain();
        stamps.push_back(stamp);
        watcher_.writtenAs(written);
    }
    std::filesystem::path from;
    std::vector<FileStamp> stamps;

private:
    FolderWatcher& watcher_;
    std::filesystem::path to_;
    bool drainAtOnce_;
};

TEST(CoordinatedFileTest, AFileMovedAwayTheMomentItIsSavedIsFollowedWhereItWent) {
    struct Case {
        const char* label;
        bool drainAtOnce;
    };
    const Case cases[] = {
        {"the move read after the writer told", false},
        {"the move read before the writer told", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const auto folder = folderOf(dir);
        const auto path = folder / "Doc.pelt";
        const auto elsewhere = folder / "Elsewhere";
        std::filesystem::create_directories(elsewhere);
        CoordinatedFile::write(std::vector<std::uint8_t>{1}, path, nullptr);

        FolderWatcher watcher;
        ASSERT_TRUE(watcher.watch(folder));
        watcher.follow(path);
        MovedAtOnce window(watcher, elsewhere / "Doc.pelt", c.drainAtOnce);
        window.from = path;
        FilePresenters::add(window, path);
        std::vector<std::filesystem::path> movedTo;
        int removed = 0;
        QObject::connect(
            &watcher, &FolderWatcher::moved,
            [&](const std::filesystem::path&, const std::filesystem::path& to) { movedTo.push_back(to); });
        QObject::connect(&watcher, &FolderWatcher::removed, [&](const std::filesystem::path&) { ++removed; });

        CoordinatedFile::write(std::vector<std::uint8_t>{2, 2}, path, &window);
        watcher.drain();
        ASSERT_EQ(window.stamps.size(), 1u) << "the writer told nothing once the name was gone";
        EXPECT_EQ(window.stamps[0], *fileStamp(elsewhere / "Doc.pelt")) << "the stamp is the written file's";
        // The save's own rename onto the name is a move too; the last one is the other program's.
        ASSERT_FALSE(movedTo.empty()) << "the move was taken for a deletion";
        EXPECT_EQ(movedTo.back(), elsewhere / "Doc.pelt");
        EXPECT_EQ(removed, 0);
    }
}

TEST(CoordinatedFileTest, WriteThroughASymlinkKeepsTheLinkAndPermissions) {
    QTemporaryDir dir;
    const auto target = folderOf(dir) / "Real.pelt";
    const auto link = folderOf(dir) / "Link.pelt";
    CoordinatedFile::write(std::vector<std::uint8_t>{1}, target, nullptr);
    std::filesystem::permissions(target,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_symlink(target, link);
    CoordinatedFile::write(std::vector<std::uint8_t>{2, 2}, link, nullptr);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(CoordinatedFile::read(target, nullptr), (std::vector<std::uint8_t>{2, 2}));
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A read answers every byte of the file: empty, small and big ones, and a file that tells no size
// (as the system's own files under /proc do) read to its end.
TEST(CoordinatedFileTest, ReadsAnswerTheWholeFile) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::size_t size;
    };
    const Case cases[] = {{"empty", 0}, {"one byte", 1}, {"five megabytes and three bytes", 5'000'003}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(c.size);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        const auto path = folderOf(dir) / (std::string(c.name) + ".pelt");
        CoordinatedFile::write(bytes, path, nullptr);
        EXPECT_EQ(CoordinatedFile::read(path, nullptr), bytes) << c.name;
    }
    const std::filesystem::path sizeless = "/proc/self/cmdline";
    ASSERT_EQ(std::filesystem::file_size(sizeless), 0u);
    std::ifstream in(sizeless, std::ios::binary);
    const std::vector<std::uint8_t> expected((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(CoordinatedFile::read(sizeless, nullptr), expected);
}

// A save leaves the file alone in its folder, whatever the length of its name (up to the file
// system's 255 bytes, where a temporary named after it would not fit).
TEST(CoordinatedFileTest, ASaveLeavesNothingBesideTheFile) {
    for (const std::size_t length : {std::size_t{8}, std::size_t{200}, std::size_t{250}}) {
        QTemporaryDir dir;
        const auto path = folderOf(dir) / (std::string(length - 5, 'n') + ".pelt");
        CoordinatedFile::write(std::vector<std::uint8_t>{1, 2}, path, nullptr);
        CoordinatedFile::write(std::vector<std::uint8_t>{3}, path, nullptr);
        EXPECT_EQ(CoordinatedFile::read(path, nullptr), std::vector<std::uint8_t>{3}) << length;
        std::vector<std::filesystem::path> inFolder;
        for (const auto& entry : std::filesystem::directory_iterator(folderOf(dir)))
            inFolder.push_back(entry.path());
        EXPECT_EQ(inFolder, std::vector<std::filesystem::path>{path}) << length;
    }
}

/// Hidden files beside `path` whose names begin like the temporaries a save of it makes.
std::vector<std::filesystem::path> temporariesOf(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const std::string prefix = name.size() <= 200 ? "." + name + "." : std::string(".pelto-save.");
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(entry.path());
    return found;
}

/// A save of `path` in a copy of this process, killed by the system half-way through writing its
/// temporary (past a limit on the size of files it may write). Answers the temporary it left.
std::filesystem::path killedHalfWay(const std::filesystem::path& path) {
    const std::string outcome = testing::runBounded([&] {
        rlimit none{};
        ::setrlimit(RLIMIT_CORE, &none);
        rlimit small{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::signal(SIGXFSZ, SIG_DFL);
        CoordinatedFile::write(std::vector<std::uint8_t>(5000, 7), path, nullptr);
        return std::string("the save was not killed");
    });
    EXPECT_EQ(outcome, "crashed with signal " + std::to_string(SIGXFSZ));
    const std::vector<std::filesystem::path> left = temporariesOf(path);
    EXPECT_EQ(left.size(), 1u) << "the killed save left no temporary";
    return left.empty() ? path : left.front();
}

void dateBack(const std::filesystem::path& file, std::chrono::hours by) {
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) - by);
}

// A save clears what saves of the same file left beside it when they were killed between making their
// temporary and renaming it, whatever the length of its name, and nothing else: not a temporary
// another copy of the program is writing now (it holds a lock on it), not one made after the file was
// last saved (its writer may not hold the lock yet), not another file's, not a link named like one.
TEST(CoordinatedFileTest, ASaveClearsTheTemporariesKilledSavesOfTheFileLeft) {
    namespace fs = std::filesystem;
    struct Case {
        const char* label;
        std::size_t nameLength;
        /// Leaves something beside `path` and answers it; `held` may take a descriptor to keep open.
        std::function<fs::path(const fs::path& path, int& held)> leave;
        bool cleared;
    };
    const auto madeAs = [](const fs::path& path, const std::string& name, bool locked, int& held) {
        const fs::path file = path.parent_path() / name;
        held = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        EXPECT_EQ(::write(held, "half", 4), 4);
        dateBack(file, std::chrono::hours(1));
        if (locked) {
            EXPECT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        }
        return file;
    };
    const auto killedInAnEarlierRun = [](const fs::path& path, int&) {
        const fs::path left = killedHalfWay(path);
        dateBack(left, std::chrono::hours(1));
        return left;
    };
    const Case cases[] = {
        {"a save killed half-way", 8, killedInAnEarlierRun, true},
        {"a save of a long name killed half-way", 250, killedInAnEarlierRun, true},
        {"another copy writing now", 8,
         [&](const fs::path& path, int& held) {
             return madeAs(path, "." + path.filename().string() + ".Wr1tng", true, held);
         },
         false},
        {"made after the last save", 8,
         [&](const fs::path& path, int& held) {
             const fs::path file = madeAs(path, "." + path.filename().string() + ".N3wer0", false, held);
             dateBack(file, std::chrono::hours(-2));
             return file;
         },
         false},
        {"another file's", 8,
         [&](const fs::path& path, int& held) { return madeAs(path, ".Other.pelt.0therX", false, held); },
         false},
        {"a link named like one", 8,
         [](const fs::path& path, int&) {
             const fs::path outside = path.parent_path() / "outside";
             std::ofstream(outside) << "keep";
             const fs::path link = path.parent_path() / ("." + path.filename().string() + ".L1nked");
             fs::create_symlink(outside, link);
             return link;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const fs::path path = folderOf(dir) / (std::string(c.nameLength - 5, 'n') + ".pelt");
        CoordinatedFile::write(std::vector<std::uint8_t>{1}, path, nullptr);
        int held = -1;
        const fs::path left = c.leave(path, held);
        ASSERT_TRUE(fs::exists(fs::symlink_status(left)));
        CoordinatedFile::write(std::vector<std::uint8_t>{2}, path, nullptr);
        EXPECT_EQ(fs::exists(fs::symlink_status(left)), !c.cleared);
        EXPECT_EQ(CoordinatedFile::read(path, nullptr), std::vector<std::uint8_t>{2});
        if (fs::exists(path.parent_path() / "outside")) {
            EXPECT_EQ(CoordinatedFile::read(path.parent_path() / "outside", nullptr).size(), 4u);
        }
        if (held >= 0)
            ::close(held);
    }
}

TEST(CoordinatedFileTest, FailedReadsAndWritesSayWhy) {
    QTemporaryDir dir;
    const auto missing = folderOf(dir) / "Missing.pelt";
    EXPECT_THROW((void)CoordinatedFile::read(missing, nullptr), FileAccessError);
    const auto noFolder = folderOf(dir) / "no" / "such" / "Doc.pelt";
    EXPECT_THROW(CoordinatedFile::write(std::vector<std::uint8_t>{1}, noFolder, nullptr), FileAccessError);
}

// A write the file system refuses half-way (a full disk; here a limit on the size of files this
// process may write) leaves the file as it was, nothing beside it, and says why.
TEST(CoordinatedFileTest, AWriteRefusedHalfWayLeavesTheFileAsItWas) {
    QTemporaryDir dir;
    const auto path = folderOf(dir) / "Doc.pelt";
    const std::vector<std::uint8_t> before(100, 1);
    CoordinatedFile::write(before, path, nullptr);

    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string why;
    try {
        CoordinatedFile::write(std::vector<std::uint8_t>(5000, 2), path, nullptr);
    } catch (const FileAccessError& e) {
        why = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);

    EXPECT_EQ(why, "The file \u201cDoc.pelt\u201d couldn\u2019t be saved: File too large.");
    EXPECT_EQ(CoordinatedFile::read(path, nullptr), before);
    std::vector<std::filesystem::path> inFolder;
    for (const auto& entry : std::filesystem::directory_iterator(folderOf(dir)))
        inFolder.push_back(entry.path());
    EXPECT_EQ(inFolder, std::vector<std::filesystem::path>{path});
}

} // namespace
} // namespace pelto
