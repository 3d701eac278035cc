#include "app/windows/CoordinatedFile.h"

#include "app/windows/FilePresenters.h"
#include "app/windows/FolderWatcher.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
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
/// its name, before the writer could tell the window what it wrote.
class MovedAtOnce final : public FilePresenter {
public:
    MovedAtOnce(FolderWatcher& watcher, std::filesystem::path to) : watcher_(watcher), to_(std::move(to)) {}
    ~MovedAtOnce() override { FilePresenters::remove(*this); }
    void presentedItemChanged() override {}
    void ownWriteFinished(const FileStamp& stamp, int written) override {
        std::filesystem::rename(from, to_);
        stamps.push_back(stamp);
        watcher_.writtenAs(written);
    }
    std::filesystem::path from;
    std::vector<FileStamp> stamps;

private:
    FolderWatcher& watcher_;
    std::filesystem::path to_;
};

TEST(CoordinatedFileTest, AFileMovedAwayTheMomentItIsSavedIsFollowedWhereItWent) {
    QTemporaryDir dir;
    const auto folder = folderOf(dir);
    const auto path = folder / "Doc.pelt";
    const auto elsewhere = folder / "Elsewhere";
    std::filesystem::create_directories(elsewhere);
    CoordinatedFile::write(std::vector<std::uint8_t>{1}, path, nullptr);

    FolderWatcher watcher;
    ASSERT_TRUE(watcher.watch(folder));
    watcher.follow(path);
    MovedAtOnce window(watcher, elsewhere / "Doc.pelt");
    window.from = path;
    FilePresenters::add(window, path);
    std::vector<std::filesystem::path> movedTo;
    int removed = 0;
    QObject::connect(&watcher, &FolderWatcher::moved,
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
