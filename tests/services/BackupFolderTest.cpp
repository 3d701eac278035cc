#include "ServicesFixture.h"

#include "core/document/file/DocumentFile.h"
#include "core/document/tree/ImageAsset.h"
#include "services/BackupFolder.h"

#include <cstdlib>

namespace pelto {
namespace backupfoldertest {

using test::TempDir;
using test::writeFile;

std::string documentBytes(const std::string& name) {
    Document document;
    document.name = name;
    return DocumentFile::encode(document);
}

void writeBackup(const std::filesystem::path& folder, const std::string& name, double created) {
    writeFile(folder / "document.json", documentBytes(name));
    writeFile(folder / "info.json",
              BackupInfo{name, std::nullopt, std::nullopt, created, created + 1, std::nullopt}.encode());
}

// Restores an environment variable on scope exit.
struct EnvGuard {
    std::string name;
    std::optional<std::string> old;
    explicit EnvGuard(std::string n) : name(std::move(n)) {
        if (const char* v = std::getenv(name.c_str()))
            old = v;
    }
    ~EnvGuard() {
        if (old)
            ::setenv(name.c_str(), old->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
};

TEST(BackupFolder, DefaultDirectoryTable) {
    EnvGuard dir("PELTO_AUTOSAVE_DIR");
    EnvGuard home("HOME");
    ::setenv("HOME", "/home/someone", 1);
    ::setenv("PELTO_AUTOSAVE_DIR", "~/backups", 1);
    EXPECT_EQ(BackupFolder::defaultDirectory(), std::filesystem::path("/home/someone/backups"));
    ::setenv("PELTO_AUTOSAVE_DIR", "/var/tmp/pelto", 1);
    EXPECT_EQ(BackupFolder::defaultDirectory(), std::filesystem::path("/var/tmp/pelto"));
    ::setenv("PELTO_AUTOSAVE_DIR", "", 1);
    const auto fallback = BackupFolder::defaultDirectory();
    EXPECT_EQ(fallback.filename(), "Autosave");
    EXPECT_EQ(fallback.parent_path().filename(), "Pelto");
}

TEST(BackupFolder, InfoCodingKeepsOptionalsAndRefusesMissingRequiredKeys) {
    const BackupInfo full{"Plan", "/home/a/Plan.pelt", 0x100000002ull, 1.5, 2.25, 3.0};
    EXPECT_EQ(BackupInfo::decode(full.encode()), full);
    const BackupInfo bare{"Plan", std::nullopt, std::nullopt, 1, 2, std::nullopt};
    EXPECT_EQ(bare.encode().find("file"), std::string::npos);
    EXPECT_EQ(BackupInfo::decode(bare.encode()), bare);
    EXPECT_TRUE(BackupInfo::decode(R"({"name":"a","created":1,"saved":2,"extra":true})"));
    EXPECT_FALSE(BackupInfo::decode(R"({"name":"a","created":1})")) << "no saved";
    EXPECT_FALSE(BackupInfo::decode(R"({"name":3,"created":1,"saved":2})")) << "mistyped name";
    EXPECT_FALSE(BackupInfo::decode("not json"));
}

TEST(BackupFolder, ScanOfMissingDirectoryIsEmptyAndCreatesNothing) {
    TempDir temp;
    EXPECT_TRUE(BackupFolder::recover(temp / "none", {}).empty());
    EXPECT_FALSE(std::filesystem::exists(temp / "none"));
}

TEST(BackupFolder, ScanSkipsHiddenFilesAndOwnSlotsAndOrdersByCreated) {
    TempDir temp;
    writeBackup(temp / "B", "second", 200);
    writeBackup(temp / "A", "third", 300);
    writeBackup(temp / "C", "first", 100);
    writeBackup(temp / ".Trash", "hidden", 0);
    writeBackup(temp / "OWN", "own", 0);
    writeFile(temp / "stray-file", "x");
    const auto entries = BackupFolder::recover(temp.path(), {"OWN"});
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(e.document.name);
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_FALSE(std::filesystem::exists(temp / ".Trash" / ".lock")) << "hidden folders are never touched";
    EXPECT_FALSE(std::filesystem::exists(temp / "OWN" / ".lock"));
    EXPECT_EQ(entries[0].saved, 101);
}

TEST(BackupFolder, FolderWithoutDocumentIsDeletedButAnUnreadableOneIsKept) {
    TempDir temp;
    writeFile(temp / "unfinished" / "images" / "x", "");
    // A document.json that exists but cannot be read (here a folder: EISDIR) may be a good backup
    // behind a passing error; only a missing one marks an unfinished backup.
    std::filesystem::create_directories(temp / "unreadable" / "document.json");
    writeFile(temp / "undecodable" / "document.json", "{ not a document");
    EXPECT_TRUE(BackupFolder::recover(temp.path(), {}).empty());
    EXPECT_FALSE(std::filesystem::exists(temp / "unfinished"));
    EXPECT_TRUE(std::filesystem::exists(temp / "unreadable" / "document.json"));
    EXPECT_TRUE(std::filesystem::exists(temp / "undecodable" / "document.json"));
}

TEST(BackupFolder, MissingInfoFallsBackToTheDocumentDate) {
    TempDir temp;
    writeFile(temp / "X" / "document.json", documentBytes("Lonely"));
    const auto entries = BackupFolder::recover(temp.path(), {});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].created, entries[0].saved);
    EXPECT_NEAR(entries[0].created, referenceDateNow(), 600);
    EXPECT_FALSE(entries[0].file);
    EXPECT_FALSE(entries[0].page);
    EXPECT_FALSE(entries[0].fileDate);
}

TEST(BackupFolder, WriteAndScanKeepImagesOnlyUnderHashNames) {
    TempDir temp;
    Document document;
    const std::vector<std::uint8_t> bytes{1, 2, 3, 4};
    ImageAssetPtr image = document.addImage(bytes);
    image->setPreview(std::vector<std::uint8_t>{9, 9});
    BackupFolder::write(temp / "F", document,
                        BackupInfo{"With image", std::nullopt, std::nullopt, 1, 2, std::nullopt});
    EXPECT_EQ(test::readFile(temp / "F" / "images" / image->hash()), std::string("\1\2\3\4"));
    EXPECT_EQ(test::readFile(temp / "F" / "previews" / image->hash()), std::string("\x09\x09"));

    // Names that are not content hashes are never read, and neither are bytes renamed to another hash.
    writeFile(temp / "F" / "images" / "evil", "x");
    writeFile(temp / "F" / "images" / std::string(32, 'a'), "not the bytes of that hash");
    const auto entries = BackupFolder::recover(temp.path(), {});
    ASSERT_EQ(entries.size(), 1u);
    const auto& images = entries[0].document.images().get();
    EXPECT_EQ(images.count("evil"), 0u);
    EXPECT_EQ(images.count(std::string(32, 'a')), 0u);

    // A later write removes what the document no longer holds.
    BackupFolder::write(temp / "F", Document(),
                        BackupInfo{"Empty", std::nullopt, std::nullopt, 1, 3, std::nullopt});
    EXPECT_FALSE(std::filesystem::exists(temp / "F" / "images" / image->hash()));
    EXPECT_FALSE(std::filesystem::exists(temp / "F" / "images" / "evil"));
    EXPECT_FALSE(std::filesystem::exists(temp / "F" / "previews" / image->hash()));
}

TEST(BackupFolder, AFolderLockedByAnotherProcessIsLeftAlone) {
    TempDir temp;
    writeBackup(temp / "Held", "held", 1);
    // flock(1) takes the folder's lock and prints once it holds it; closing its input ends it.
    test::Child holder(
        {"flock", "--exclusive", (temp / "Held" / ".lock").string(), "-c", "echo locked; cat"});
    ASSERT_TRUE(holder.started());
    ASSERT_EQ(holder.readLine(), "locked");
    EXPECT_TRUE(BackupFolder::recover(temp.path(), {}).empty());
    EXPECT_TRUE(std::filesystem::exists(temp / "Held" / "document.json"));
    EXPECT_FALSE(FolderLock::take(temp / "Held"));

    holder.closeInput();
    holder.wait();
    const auto entries = BackupFolder::recover(temp.path(), {});
    ASSERT_EQ(entries.size(), 1u);
    // The entry holds the lock now, so flock(1) cannot take it.
    test::Child second({"flock", "--nonblock", (temp / "Held" / ".lock").string(), "-c", "echo took"});
    EXPECT_EQ(second.readLine(), "");
    EXPECT_NE(WEXITSTATUS(second.wait()), 0);
}

} // namespace backupfoldertest
} // namespace pelto
