#include "ScopedEnv.h"
#include "ServicesFixture.h"

#include "base/Error.h"
#include "services/FileTransfer.h"
#include "services/PathRewrite.h"
#include "services/SettingsStore.h"
#include "services/Trash.h"

#include <QUrl>

#include <regex>

namespace pelto {
namespace filetransfertest {

namespace fs = std::filesystem;
using FileStorage::TransferDirection;
using Kind = FileStorage::TransferResult::Kind;
using test::readFile;
using test::writeFile;

struct Transfer : ::testing::Test {
    test::TempDir temp;
    test::ScopedEnv env;
    fs::path local = temp / "home" / "Documents" / "Pelto";
    fs::path cloud = temp / "cloud" / "Documents";

    void SetUp() override { env.home((temp / "home").string()); }
    fs::path trash() const { return temp / "home" / ".local" / "share" / "Trash"; }
};

TEST_F(Transfer, IntoTheCloudMovesAndNeverReplaces) {
    writeFile(local / "Plan.pelt", "mine");
    writeFile(cloud / "Plan.pelt", "theirs");
    const auto result = FileStorage::transfer(local / "Plan.pelt", cloud, TransferDirection::intoCloud);
    EXPECT_EQ(result, (FileStorage::TransferResult{Kind::done, cloud / "Plan 2.pelt"}));
    EXPECT_EQ(readFile(cloud / "Plan.pelt"), "theirs");
    EXPECT_EQ(readFile(cloud / "Plan 2.pelt"), "mine");
    EXPECT_FALSE(fs::exists(local / "Plan.pelt"));
}

TEST_F(Transfer, AnIdenticalCopyIsAlreadyThere) {
    // Into the cloud the local copy goes to the trash, with a record of where it came from.
    writeFile(local / "Plan.pelt", "same");
    writeFile(cloud / "Plan.pelt", "same");
    auto result = FileStorage::transfer(local / "Plan.pelt", cloud, TransferDirection::intoCloud);
    EXPECT_EQ(result, (FileStorage::TransferResult{Kind::alreadyThere, cloud / "Plan.pelt"}));
    EXPECT_FALSE(fs::exists(local / "Plan.pelt"));
    EXPECT_EQ(readFile(trash() / "files" / "Plan.pelt"), "same");
    const std::string info = readFile(trash() / "info" / "Plan.pelt.trashinfo");
    EXPECT_NE(info.find("[Trash Info]\nPath=" + (local / "Plan.pelt").string() + "\nDeletionDate="),
              std::string::npos)
        << info;
    EXPECT_TRUE(std::regex_search(info, std::regex(R"(\nDeletionDate=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\n$)")))
        << info;

    // Back to this machine both copies stay.
    writeFile(local / "Plan.pelt", "same");
    result = FileStorage::transfer(cloud / "Plan.pelt", local, TransferDirection::toThisMac);
    EXPECT_EQ(result, (FileStorage::TransferResult{Kind::alreadyThere, local / "Plan.pelt"}));
    EXPECT_TRUE(fs::exists(cloud / "Plan.pelt"));
    EXPECT_TRUE(fs::exists(local / "Plan.pelt"));

    // Folders compare by their whole contents.
    writeFile(local / "Set" / "a.pelt", "a");
    writeFile(cloud / "Set" / "a.pelt", "a");
    EXPECT_TRUE(FileStorage::contentsEqual(local / "Set", cloud / "Set"));
    writeFile(cloud / "Set" / "b.pelt", "b");
    EXPECT_FALSE(FileStorage::contentsEqual(local / "Set", cloud / "Set"));
}

TEST_F(Transfer, ToThisMacCopiesUnderTheNextFreeName) {
    writeFile(cloud / "Plan.pelt", "cloud");
    writeFile(local / "Plan.pelt", "local");
    writeFile(cloud / "Photos" / "a.png", "png");
    auto result = FileStorage::transfer(cloud / "Plan.pelt", local, TransferDirection::toThisMac);
    EXPECT_EQ(result, (FileStorage::TransferResult{Kind::done, local / "Plan 2.pelt"}));
    EXPECT_EQ(readFile(local / "Plan 2.pelt"), "cloud");
    EXPECT_EQ(readFile(local / "Plan.pelt"), "local");
    EXPECT_EQ(readFile(cloud / "Plan.pelt"), "cloud");
    result = FileStorage::transfer(cloud / "Photos", local, TransferDirection::toThisMac);
    EXPECT_EQ(result, (FileStorage::TransferResult{Kind::done, local / "Photos"}));
    EXPECT_EQ(readFile(local / "Photos" / "a.png"), "png");
    // Nothing half-copied stays behind under a hidden name.
    for (const auto& entry : fs::directory_iterator(local))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

TEST_F(Transfer, AFailedCarryLeavesTheItemWhereItWas) {
    writeFile(local / "Plan.pelt", "mine");
    writeFile(temp / "blocked", "a file where the folder should be");
    const auto result =
        FileStorage::transfer(local / "Plan.pelt", temp / "blocked", TransferDirection::intoCloud);
    EXPECT_EQ(result.kind, Kind::failed);
    EXPECT_EQ(readFile(local / "Plan.pelt"), "mine");
    EXPECT_EQ(FileStorage::transfer(local / "Gone.pelt", cloud, TransferDirection::toThisMac).kind,
              Kind::failed);
}

TEST_F(Transfer, MovesBetweenFileSystemsCopyThenRemove) {
    // /dev/shm is a file system of its own on most machines; the cloud folder may well be on another.
    std::string pattern = "/dev/shm/pelto-services-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        GTEST_SKIP() << "no /dev/shm to move across to";
    const fs::path other = pattern;
    struct Cleanup {
        fs::path path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{other};
    writeFile(local / "Set" / "a.pelt", "a");
    writeFile(local / "Set" / "deep" / "b.pelt", "b");
    writeFile(other / "Set" / "held.pelt", "already there");
    const auto result = FileStorage::transfer(local / "Set", other, TransferDirection::intoCloud);
    EXPECT_EQ(result, (FileStorage::TransferResult{Kind::done, other / "Set 2"}));
    EXPECT_EQ(readFile(other / "Set 2" / "deep" / "b.pelt"), "b");
    EXPECT_EQ(readFile(other / "Set" / "held.pelt"), "already there");
    EXPECT_FALSE(fs::exists(local / "Set"));
    EXPECT_EQ(FileStorage::moveAcross(other / "Set 2" / "a.pelt", local), local / "a.pelt");
    EXPECT_EQ(readFile(local / "a.pelt"), "a");
    EXPECT_FALSE(fs::exists(other / "Set 2" / "a.pelt"));
}

TEST_F(Transfer, TrashNeverReplacesWhatIsAlreadyInIt) {
    writeFile(temp / "a" / "Plan.pelt", "first");
    writeFile(temp / "b" / "Plan.pelt", "second");
    writeFile(trash() / "files" / "Plan.pelt 2", "an orphan without an info file");
    EXPECT_EQ(Trash::moveToTrash(temp / "a" / "Plan.pelt"), trash() / "files" / "Plan.pelt");
    EXPECT_EQ(Trash::moveToTrash(temp / "b" / "Plan.pelt"), trash() / "files" / "Plan.pelt 3");
    EXPECT_EQ(readFile(trash() / "files" / "Plan.pelt"), "first");
    EXPECT_EQ(readFile(trash() / "files" / "Plan.pelt 2"), "an orphan without an info file");
    EXPECT_EQ(readFile(trash() / "files" / "Plan.pelt 3"), "second");
    EXPECT_TRUE(fs::exists(trash() / "info" / "Plan.pelt 3.trashinfo"));
    EXPECT_FALSE(fs::exists(trash() / "info" / "Plan.pelt 2.trashinfo"));
    EXPECT_THROW(Trash::moveToTrash(temp / "missing"), Error);
}

TEST_F(Transfer, AWholeStorageChangeCarriesEveryItemAndStoredPathsFollow) {
    writeFile(local / "Plan.pelt", "plan");
    writeFile(local / ".DS_Store", "hidden");
    writeFile(local / "Work" / "Board.pelt", "board");
    writeFile(cloud / "Plan.pelt", "plan");
    SettingsStore settings((temp / "settings.ini").string());
    const std::string board = (local / "Work" / "Board.pelt").string();
    const std::string boardURL = QUrl::fromLocalFile(QString::fromStdString(board)).toString().toStdString();
    settings.set("PeltoRecentFiles", SettingArray{board, (local / "Plan.pelt").string()});
    settings.set("PeltoHomeFolder", boardURL);

    const auto batch = FileStorage::transferAll(local, cloud, TransferDirection::intoCloud);
    EXPECT_TRUE(batch.failed.empty());
    ASSERT_EQ(batch.moved.size(), 2u);
    EXPECT_TRUE(fs::exists(local / ".DS_Store"));
    EXPECT_EQ(readFile(cloud / "Work" / "Board.pelt"), "board");
    PathRewrite::rewriteSettings(settings, "Pelto",
                                 PathRewrite::Moves(batch.moved.begin(), batch.moved.end()));
    EXPECT_EQ(settings.array("PeltoRecentFiles"),
              (SettingArray{(cloud / "Work" / "Board.pelt").string(), (cloud / "Plan.pelt").string()}));
    EXPECT_EQ(settings.string("PeltoHomeFolder"),
              QUrl::fromLocalFile(QString::fromStdString((cloud / "Work" / "Board.pelt").string()))
                  .toString()
                  .toStdString());

    // One move alone, and a stored value rewritten by its pairs.
    PathRewrite::rewriteSettings(settings, "Pelto", cloud / "Work", local / "Work");
    EXPECT_EQ(settings.array("PeltoRecentFiles")->front(), SettingValue(board));
    EXPECT_EQ(PathRewrite::rewrite(SettingValue("/A/B/x.pelt"), "/A/B", "/C"), SettingValue("/C/x.pelt"));
    EXPECT_EQ(PathRewrite::rewrite(SettingValue("/A/Bx.pelt"), "/A/B", "/C"), SettingValue("/A/Bx.pelt"));
}

} // namespace filetransfertest
} // namespace pelto
