#include "app/shell/UpdateArchive.h"

#include "UpdateTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace pelto {
namespace {

namespace fs = std::filesystem;
using testing::applicationItems;
using testing::ArchiveItem;
using testing::zipArchive;

TEST(UpdateArchive, OnlyTheReleaseKeysSignatureOfTheVeryBytesIsAccepted) {
    const testing::SigningKey key;
    const testing::SigningKey stranger;
    std::vector<std::uint8_t> archive = zipArchive(applicationItems("Pelto.app", 12));
    const std::vector<std::uint8_t> signature = key.sign(archive);

    EXPECT_TRUE(UpdateArchive::signatureValid(archive, signature, key.publicKey()));
    EXPECT_FALSE(UpdateArchive::signatureValid(archive, signature, stranger.publicKey()));
    EXPECT_FALSE(UpdateArchive::signatureValid(archive, stranger.sign(archive), key.publicKey()));
    EXPECT_FALSE(UpdateArchive::signatureValid(archive, {}, key.publicKey()));
    EXPECT_FALSE(UpdateArchive::signatureValid(archive, std::span(signature).first(63), key.publicKey()));
    archive[archive.size() / 2] ^= 1;
    EXPECT_FALSE(UpdateArchive::signatureValid(archive, signature, key.publicKey()));
}

TEST(UpdateArchive, KeysAndBuildNumbersAreReadStrictly) {
    EXPECT_FALSE(UpdateArchive::parseKey(""));
    EXPECT_FALSE(UpdateArchive::parseKey(std::string(63, 'a')));
    EXPECT_FALSE(UpdateArchive::parseKey(std::string(62, 'a') + "zz"));
    ASSERT_TRUE(UpdateArchive::parseKey(std::string(62, '0') + "ff"));
    EXPECT_EQ(UpdateArchive::parseKey(std::string(62, '0') + "ff")->back(), 0xff);

    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> builds = {
        {"12", 12},
        {"+7", 7},
        {"-3", -3},
        {"0", 0},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"1.2", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"99999999999999999999", std::nullopt}};
    for (const auto& [text, build] : builds)
        EXPECT_EQ(UpdateArchive::parseBuild(text), build) << text;
}

TEST(UpdateArchive, UnpacksTheApplicationWithItsModesAndRemembersWhatItWrote) {
    QTemporaryDir temp;
    const fs::path into = fs::path(temp.path().toStdString()) / "unpacked";
    std::vector<ArchiveItem> items = applicationItems("Pelto.app", 12);
    items.push_back({"Pelto.app/lib/libpelto.so", "library", S_IFREG | 04755});
    items.push_back({"Pelto.app/lib/current", "libpelto.so", S_IFLNK | 0777});
    fs::create_directories(into / "stale");

    const UpdateArchive::Unpacked unpacked = UpdateArchive::unpack(zipArchive(items), into);

    EXPECT_EQ(unpacked.app, into / "Pelto.app");
    EXPECT_FALSE(fs::exists(into / "stale"));
    EXPECT_EQ(UpdateArchive::bundleBuild(unpacked.app), 12);
    const fs::perms tool = fs::status(unpacked.app / "bin/pelto").permissions();
    EXPECT_NE(tool & fs::perms::owner_exec, fs::perms::none);
    // A set-user-ID bit never comes from a download.
    EXPECT_EQ(fs::status(unpacked.app / "lib/libpelto.so").permissions() & fs::perms::set_uid,
              fs::perms::none);
    EXPECT_EQ(fs::read_symlink(unpacked.app / "lib/current"), "libpelto.so");

    EXPECT_EQ(unpacked.manifest, UpdateArchive::manifestOf(into));
    std::ofstream(unpacked.app / "bin/pelto", std::ios::app) << "tampered";
    EXPECT_NE(unpacked.manifest, UpdateArchive::manifestOf(into));
}

TEST(UpdateArchive, RefusesEveryArchiveThatWouldWriteOrPointOutsideItsFolder) {
    const auto app = applicationItems("Pelto.app", 12);
    const auto with = [&](std::vector<ArchiveItem> extra) {
        std::vector<ArchiveItem> items = app;
        items.insert(items.end(), extra.begin(), extra.end());
        return items;
    };
    const std::vector<std::pair<std::string, std::vector<ArchiveItem>>> cases = {
        {"a name climbing out", with({{"../escaped", "x"}})},
        {"a name climbing out from inside", with({{"Pelto.app/../../escaped", "x"}})},
        {"an absolute name", with({{"/tmp/escaped", "x"}})},
        {"a backslash name", with({{"Pelto.app\\..\\..\\escaped", "x"}})},
        {"a link to an absolute path", with({{"Pelto.app/etc", "/etc", S_IFLNK | 0777}})},
        {"a link climbing out", with({{"Pelto.app/up", "../../..", S_IFLNK | 0777}})},
        {"a chain of links that leads out", with({{"Pelto.app/x/here", ".", S_IFLNK | 0777},
                                                  {"Pelto.app/x/out", "here/../../..", S_IFLNK | 0777}})},
        {"a write through a link",
         with({{"Pelto.app/l", "bin", S_IFLNK | 0777}, {"Pelto.app/l/pelto2", "x"}})},
        {"a device", with({{"Pelto.app/dev", "", S_IFCHR | 0644}})},
        {"two applications", with(applicationItems("Other.app", 12))},
        {"no application", {{"README", "hello"}}},
    };
    for (const auto& [what, items] : cases) {
        QTemporaryDir temp;
        const fs::path root = temp.path().toStdString();
        try {
            (void)UpdateArchive::unpack(zipArchive(items), root / "work" / "unpacked");
            ADD_FAILURE() << what << " was unpacked";
        } catch (const UpdateError& error) {
            EXPECT_EQ(error.kind(), UpdateError::Kind::damaged) << what;
        }
        EXPECT_FALSE(fs::exists(root / "escaped")) << what;
        EXPECT_FALSE(fs::exists(root / "work" / "escaped")) << what;
    }
}

TEST(UpdateArchive, StopsAtTheSizeAndCountCapsAndOnBytesThatAreNoArchive) {
    QTemporaryDir temp;
    const fs::path into = fs::path(temp.path().toStdString()) / "unpacked";
    std::vector<ArchiveItem> items = applicationItems("Pelto.app", 12);
    items.push_back({"Pelto.app/big", std::string(4096, 'x')});
    EXPECT_THROW((void)UpdateArchive::unpack(zipArchive(items), into, {.totalBytes = 4000, .entries = 100}),
                 UpdateError);
    EXPECT_THROW((void)UpdateArchive::unpack(zipArchive(items), into, {.totalBytes = 1 << 20, .entries = 3}),
                 UpdateError);
    const std::vector<std::uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'};
    EXPECT_THROW((void)UpdateArchive::unpack(junk, into), UpdateError);
    EXPECT_NO_THROW(
        (void)UpdateArchive::unpack(zipArchive(items), into, {.totalBytes = 1 << 20, .entries = 4}));
}

} // namespace
} // namespace pelto
