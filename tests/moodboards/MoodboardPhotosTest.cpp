// Picture folders as albums on real temporary folders: the album tree, boards, picture addresses,
// and identifiers from a document that try to leave the Pictures folder.

#include "MoodboardFixtures.h"

#include "core/document/file/ImageHeader.h"
#include "moodboards/MoodboardPhotos.h"

#include <gtest/gtest.h>

namespace moodboardstest {
using namespace pelto;
namespace fs = std::filesystem;

namespace {

MoodboardLink album(const std::string& id) {
    return MoodboardLink::photos(id, std::nullopt);
}

} // namespace

TEST(MoodboardPhotosTest, AlbumsAreSubFoldersWithPictures) {
    TempFolder pictures;
    const fs::path root = pictures.path();
    write(root / "loose.png", png(2, 2, false));
    write(root / "Trips" / "a.jpg", jpeg(2, 2));
    write(root / "Cats" / "b.png", png(2, 2, false));
    write(root / "Years" / "2024" / "c.png", png(2, 2, false));
    fs::create_directories(root / "Years" / "Empty");
    fs::create_directories(root / "Nothing");
    fs::create_directories(root / ".cache" / "x");
    write(root / ".cache" / "x" / "d.png", png(2, 2, false));

    const std::vector<MoodboardAlbum> expected{
        {"Pictures", album("favorites"), {}},
        {"Cats", album("Cats"), {}},
        {"Trips", album("Trips"), {}},
        {"Years", std::nullopt, {{"2024", album("Years/2024"), {}}}},
    };
    EXPECT_EQ(MoodboardPhotos::albums(root.string()), expected);
    EXPECT_EQ(MoodboardPhotos::access(root.string()), PhotosAccess::allowed);
    EXPECT_EQ(MoodboardPhotos::access((root / "none").string()), PhotosAccess::unavailable);
    EXPECT_TRUE(MoodboardPhotos::albums((root / "none").string()).empty());
}

TEST(MoodboardPhotosTest, BoardsListTheAlbumsPictures) {
    TempFolder pictures;
    const fs::path root = pictures.path();
    write(root / "top.png", png(2, 2, false));
    write(root / "Years" / "2024" / "b 1.png", png(2, 2, false));
    write(root / "Years" / "2024" / "a.jpg", jpeg(2, 2));

    const MoodboardResult<MoodboardBoard> favorites =
        MoodboardPhotos::board(album("favorites"), root.string());
    ASSERT_TRUE(std::holds_alternative<MoodboardBoard>(favorites));
    EXPECT_EQ(std::get<MoodboardBoard>(favorites).title, "Pictures");
    ASSERT_EQ(std::get<MoodboardBoard>(favorites).items.size(), 1u);
    EXPECT_EQ(std::get<MoodboardBoard>(favorites).items[0].id, "top.png");

    const MoodboardResult<MoodboardBoard> result = MoodboardPhotos::board(album("Years/2024"), root.string());
    ASSERT_TRUE(std::holds_alternative<MoodboardBoard>(result));
    const MoodboardBoard& board = std::get<MoodboardBoard>(result);
    EXPECT_EQ(board.title, "2024");
    EXPECT_TRUE(board.complete);
    ASSERT_EQ(board.items.size(), 2u);
    EXPECT_EQ(board.items[0],
              (MoodboardRemoteItem{"Years/2024/a.jpg", "a", "", "pelto-photos:Years%2F2024%2Fa%2Ejpg"}));
    EXPECT_EQ(board.items[1].id, "Years/2024/b 1.png");

    EXPECT_EQ(std::get<MoodboardError>(MoodboardPhotos::board(album("Years/2023"), root.string())),
              MoodboardError::albumMissing);
    EXPECT_EQ(std::get<MoodboardError>(MoodboardPhotos::board(album("Years"), (root / "none").string())),
              MoodboardError::photosNoAccess);
}

TEST(MoodboardPhotosTest, AlbumOfFiveHundredIsCompleteAndOfFiveHundredOneIsNot) {
    for (const int count : {500, 501}) {
        TempFolder pictures;
        for (int i = 0; i < count; ++i)
            write(pictures.path() / "A" / ("p" + std::to_string(i) + ".png"), {});
        const MoodboardBoard board =
            std::get<MoodboardBoard>(MoodboardPhotos::board(album("A"), pictures.path().string()));
        EXPECT_EQ(board.items.size(), 500u) << count;
        EXPECT_EQ(board.complete, count == 500) << count;
    }
}

TEST(MoodboardPhotosTest, IdentifiersThatLeaveThePicturesFolderFindNothing) {
    TempFolder pictures;
    const fs::path root = pictures.path() / "Pictures";
    write(root / "A" / "a.png", png(2, 2, false));
    write(pictures.path() / "Private" / "p.png", png(2, 2, false));
    fs::create_symlink(pictures.path() / "Private", root / "Link");
    for (const char* id :
         {"../Private", "/etc", "A/../../Private", "Link", ".", "", "A/", ".hidden", "A//"}) {
        const MoodboardResult<MoodboardBoard> result = MoodboardPhotos::board(album(id), root.string());
        ASSERT_TRUE(std::holds_alternative<MoodboardError>(result)) << id;
        EXPECT_EQ(std::get<MoodboardError>(result), MoodboardError::albumMissing) << id;
    }
}

TEST(MoodboardPhotosTest, PictureAddressesRoundTrip) {
    for (const std::string id : {"a.png", "Years/2024/b 1.png", "été/ü-x.jpg", "100%.png"}) {
        const std::string url = MoodboardPhotos::imageURL(id);
        EXPECT_EQ(MoodboardPhotos::asset(url), id) << url;
        EXPECT_EQ(url.substr(13).find_first_of("/ -."), std::string::npos) << url;
    }
    EXPECT_EQ(MoodboardPhotos::imageURL("a/b-c"), "pelto-photos:a%2Fb%2Dc");
    for (const char* url :
         {"file:///a.png", "https://x/a", "pelto-photos:%zz", "pelto-photos:%4", "Pelto-photos:a"})
        EXPECT_EQ(MoodboardPhotos::asset(url), std::nullopt) << url;
}

TEST(MoodboardPhotosTest, ReadsPicturesOnlyFromTheSyncedAlbum) {
    TempFolder pictures;
    const fs::path root = pictures.path();
    write(root / "A" / "alpha.png", png(100, 50, true));
    write(root / "A" / "big.jpg", jpeg(4000, 3000));
    write(root / "B" / "b.png", png(10, 10, false));
    write(root / "top.png", png(10, 10, false));

    struct Case {
        const char* id;
        int width;
        int height;
        bool isPNG;
    };
    for (const Case c : {Case{"A/alpha.png", 100, 50, true}, Case{"A/big.jpg", 2048, 1536, false}}) {
        const MoodboardResult<MoodboardBytes> result =
            MoodboardPhotos::image(MoodboardPhotos::imageURL(c.id), album("A"), root.string());
        ASSERT_TRUE(std::holds_alternative<MoodboardBytes>(result)) << c.id;
        const MoodboardBytes& data = std::get<MoodboardBytes>(result);
        EXPECT_EQ(ImageHeader::pixelSize(data), (Size{double(c.width), double(c.height)})) << c.id;
        EXPECT_EQ(data[0] == 0x89, c.isPNG) << c.id;
    }
    for (const char* id : {"B/b.png", "top.png", "A/../B/b.png", "A/missing.png", "/etc/passwd"}) {
        const MoodboardResult<MoodboardBytes> result =
            MoodboardPhotos::image(MoodboardPhotos::imageURL(id), album("A"), root.string());
        EXPECT_TRUE(std::holds_alternative<MoodboardError>(result)) << id;
    }
}

} // namespace moodboardstest
