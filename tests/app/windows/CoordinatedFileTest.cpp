#include "app/windows/CoordinatedFile.h"

#include "app/windows/FilePresenters.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    void ownWriteFinished(const FileStamp& stamp) override { ownWrites.push_back(stamp); }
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

TEST(CoordinatedFileTest, FailedReadsAndWritesSayWhy) {
    QTemporaryDir dir;
    const auto missing = folderOf(dir) / "Missing.pelt";
    EXPECT_THROW((void)CoordinatedFile::read(missing, nullptr), FileAccessError);
    const auto noFolder = folderOf(dir) / "no" / "such" / "Doc.pelt";
    EXPECT_THROW(CoordinatedFile::write(std::vector<std::uint8_t>{1}, noFolder, nullptr), FileAccessError);
}

} // namespace
} // namespace pelto
