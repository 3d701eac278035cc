// The folder source on real temporary folders: listing, item ids, limits, finding a moved folder
// again, trash, and reading pictures only from inside the board's own folder.

#include "MoodboardFixtures.h"

#include "core/document/file/ImageHeader.h"
#include "moodboards/MoodboardFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace moodboardstest {
using namespace pelto;
namespace fs = std::filesystem;

namespace {

MoodboardBoard listed(const MoodboardLink& link) {
    MoodboardResult<MoodboardBoard> result = MoodboardFolder::board(link);
    EXPECT_TRUE(std::holds_alternative<MoodboardBoard>(result));
    return std::holds_alternative<MoodboardBoard>(result) ? std::get<MoodboardBoard>(result)
                                                          : MoodboardBoard{};
}

std::vector<std::string> titles(const MoodboardBoard& board) {
    std::vector<std::string> out;
    for (const MoodboardRemoteItem& item : board.items)
        out.push_back(item.title);
    return out;
}

std::optional<MoodboardError> errorOf(const MoodboardResult<MoodboardBoard>& result) {
    if (const auto* error = std::get_if<MoodboardError>(&result))
        return *error;
    return std::nullopt;
}

} // namespace

TEST(MoodboardFolderTest, ListsPicturesDirectlyInsideInFileManagerOrder) {
    TempFolder folder;
    const fs::path dir = folder.path() / "Board";
    write(dir / "b.png", png(4, 4, false));
    write(dir / "a10.jpg", jpeg(4, 4));
    write(dir / "a2.jpg", jpeg(4, 4));
    write(dir / "notes.txt", {1, 2, 3});
    write(dir / "Photo.JPG", jpeg(4, 4));
    write(dir / ".hidden.png", png(4, 4, false));
    write(dir / "sub" / "deep.png", png(4, 4, false));
    fs::create_directories(dir / "x.png");
    write(folder.path() / "outside.png", png(4, 4, false));
    fs::create_symlink(folder.path() / "outside.png", dir / "link.png");

    const MoodboardBoard board = listed(MoodboardFolder::link(dir.string()));
    EXPECT_EQ(titles(board), (std::vector<std::string>{"a2", "a10", "b", "Photo"}));
    EXPECT_EQ(board.title, "Board");
    EXPECT_TRUE(board.complete);
    EXPECT_EQ(board.link.board, dir.string());
    EXPECT_EQ(board.items[0].imageURL, MoodboardFolder::fileURL((dir / "a2.jpg").string()));
    EXPECT_EQ(board.items[0].link, board.items[0].imageURL);
}

TEST(MoodboardFolderTest, ItemIDsFollowNameTimeAndSize) {
    struct Case {
        const char* name;
        double modified;
        std::uintmax_t size;
        const char* id;
    };
    const Case cases[] = {
        {"a.png", 99.5, 2048, "a.png@100-2048"},
        {"a.png", 99.49, 2048, "a.png@99-2048"},
        {"b c.jpg", 0, 0, "b c.jpg@0-0"},
        {"x.png", 1700000000.5, 7, "x.png@1700000001-7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoodboardFolder::itemID(c.name, c.modified, c.size), c.id) << c.name << " " << c.modified;

    // A file touched again is a new item.
    TempFolder folder;
    const fs::path file = folder.path() / "a.png";
    write(file, png(4, 4, false));
    const struct timeval times[2] = {{99, 500000}, {99, 500000}};
    ASSERT_EQ(::utimes(file.c_str(), times), 0);
    const MoodboardBoard before = listed(MoodboardFolder::link(folder.path().string()));
    ASSERT_EQ(before.items.size(), 1u);
    EXPECT_EQ(before.items[0].id, "a.png@100-" + std::to_string(fs::file_size(file)));
    const struct timeval later[2] = {{500, 0}, {500, 0}};
    ASSERT_EQ(::utimes(file.c_str(), later), 0);
    EXPECT_NE(listed(MoodboardFolder::link(folder.path().string())).items[0].id, before.items[0].id);
}

TEST(MoodboardFolderTest, StopsAtTheItemLimit) {
    struct Case {
        int files;
        std::size_t items;
        bool complete;
    };
    for (const Case c : {Case{499, 499, true}, Case{500, 500, false}, Case{600, 500, false}}) {
        TempFolder folder;
        for (int i = 0; i < c.files; ++i)
            write(folder.path() / ("p" + std::to_string(i) + ".png"), {});
        const MoodboardBoard board = listed(MoodboardFolder::link(folder.path().string()));
        EXPECT_EQ(board.items.size(), c.items) << c.files;
        EXPECT_EQ(board.complete, c.complete) << c.files;
        if (!board.items.empty()) {
            EXPECT_EQ(board.items.back().title, "p" + std::to_string(c.items - 1)) << c.files;
        }
    }
}

TEST(MoodboardFolderTest, NamesCompareLikeTheFileManager) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    const Case cases[] = {
        {"a2", "a10", true},      {"a10", "a2", false}, {"B", "a", false},  {"a", "B", true},
        {"img007", "img8", true}, {"x", "x1", true},    {"x1", "x", false}, {"same", "same", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoodboardFolder::nameLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(MoodboardFolderTest, TrashFoldersCountAsMissing) {
    struct Case {
        const char* path;
        bool trash;
    };
    const Case cases[] = {
        {"/home/u/.local/share/Trash/files/Board", true},
        {"/media/disk/.Trash-1000/files/Board", true},
        {"/Volumes/x/.Trashes/501/Board", true},
        {"/home/u/.Trash/Board", true},
        {"/home/u/Trash/Board", false},
        {"/home/u/My.Trash/Board", false},
        {"/home/u/Pictures", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoodboardFolder::inTrash(c.path), c.trash) << c.path;

    TempFolder folder;
    const fs::path trashed = folder.path() / ".local/share/Trash/files/Board";
    fs::create_directories(trashed);
    EXPECT_EQ(errorOf(MoodboardFolder::board(MoodboardFolder::link(trashed.string()))),
              MoodboardError::folderMissing);
}

TEST(MoodboardFolderTest, FindsAMovedOrRenamedFolderByItsIdentity) {
    TempFolder folder;
    const fs::path original = folder.path() / "Refs";
    write(original / "a.png", png(4, 4, false));
    const MoodboardLink link = MoodboardFolder::link(original.string());
    ASSERT_TRUE(link.bookmark.has_value());

    // Renamed in place: found in the old parent, with the new path.
    const fs::path renamed = folder.path() / "Refs 2";
    fs::rename(original, renamed);
    MoodboardBoard board = listed(link);
    EXPECT_EQ(board.link.board, renamed.string());
    EXPECT_EQ(board.items.size(), 1u);

    // Moved a few levels down in the home folder.
    const fs::path moved = folder.path() / "deeper" / "Refs";
    fs::create_directories(moved.parent_path());
    fs::rename(renamed, moved);
    board = listed(link);
    EXPECT_EQ(board.link.board, moved.string());

    // Moved to the trash: missing, although its identity is still there.
    const fs::path trash = fs::path(std::getenv("HOME")) / ".local/share/Trash/files";
    fs::create_directories(trash);
    fs::rename(moved, trash / "Refs-trashed");
    EXPECT_EQ(errorOf(MoodboardFolder::board(link)), MoodboardError::folderMissing);
    EXPECT_EQ(errorOf(MoodboardFolder::board(MoodboardLink::folder("/no/such/folder", std::nullopt))),
              MoodboardError::folderMissing);
}

TEST(MoodboardFolderTest, AnUnreadableFolderReportsNoAccess) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    TempFolder folder;
    const fs::path dir = folder.path() / "Locked";
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0);
    EXPECT_EQ(errorOf(MoodboardFolder::board(MoodboardFolder::link(dir.string()))),
              MoodboardError::folderNoAccess);
    ::chmod(dir.c_str(), 0755);
}

TEST(MoodboardFolderTest, ReadsPicturesFitForTheCanvas) {
    TempFolder folder;
    const fs::path dir = folder.path();
    const MoodboardLink link = MoodboardFolder::link(dir.string());
    struct Case {
        const char* name;
        Bytes data;
        bool same; ///< passed through byte for byte
        int width; ///< of the result
        int height;
        bool isPNG;
    };
    const Case cases[] = {
        {"alpha.png", png(300, 300, true), true, 300, 300, true},
        {"small.jpg", jpeg(100, 80), true, 100, 80, false},
        {"big.jpg", jpeg(4000, 3000), false, 2048, 1536, false},
        {"turned.jpg", jpeg(1000, 800, 6), false, 800, 1000, false},
        {"wide.png", png(3000, 100, true), false, 2048, 68, true},
    };
    for (const Case& c : cases) {
        write(dir / c.name, c.data);
        MoodboardResult<MoodboardBytes> result =
            MoodboardFolder::image(MoodboardFolder::fileURL((dir / c.name).string()), link);
        ASSERT_TRUE(std::holds_alternative<MoodboardBytes>(result)) << c.name;
        const MoodboardBytes& out = std::get<MoodboardBytes>(result);
        EXPECT_EQ(out == c.data, c.same) << c.name;
        const std::optional<Size> size = ImageHeader::pixelSize(out);
        ASSERT_TRUE(size) << c.name;
        EXPECT_EQ(*size, (Size{static_cast<double>(c.width), static_cast<double>(c.height)})) << c.name;
        EXPECT_EQ(ImageHeader::orientation(out), 1) << c.name;
        EXPECT_EQ(out[0] == 0x89, c.isPNG) << c.name;
    }
}

TEST(MoodboardFolderTest, ReadsOnlyRegularFilesInsideTheBoardsFolder) {
    TempFolder folder;
    const fs::path dir = folder.path() / "Board";
    const fs::path other = folder.path() / "Other";
    write(dir / "ok.png", png(8, 8, false));
    write(other / "secret.png", png(8, 8, false));
    write(dir / "damaged.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    write(dir / "photo.heic", {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c'});
    fs::create_symlink(other / "secret.png", dir / "link.png");
    fs::create_directories(dir / "sub");
    write(dir / "sub" / "inner.png", png(8, 8, false));
    const MoodboardLink link = MoodboardFolder::link(dir.string());

    const auto read = [&](const std::string& url) { return MoodboardFolder::image(url, link); };
    EXPECT_TRUE(
        std::holds_alternative<MoodboardBytes>(read(MoodboardFolder::fileURL((dir / "ok.png").string()))));
    const std::string refused[] = {
        MoodboardFolder::fileURL((other / "secret.png").string()),
        MoodboardFolder::fileURL((dir / "link.png").string()),
        MoodboardFolder::fileURL((dir / "sub" / "inner.png").string()),
        MoodboardFolder::fileURL((dir / "damaged.png").string()),
        MoodboardFolder::fileURL((dir / "photo.heic").string()),
        "file://" + dir.string() + "/../Other/secret.png",
        "file://" + dir.string() + "/%2E%2E/Other/secret.png",
        "file://otherhost" + dir.string() + "/ok.png",
        "http://127.0.0.1/ok.png",
        "pelto-photos:ok.png",
    };
    for (const std::string& url : refused) {
        const MoodboardResult<MoodboardBytes> result = read(url);
        ASSERT_TRUE(std::holds_alternative<MoodboardError>(result)) << url;
        EXPECT_EQ(std::get<MoodboardError>(result), MoodboardError::unreadable) << url;
    }
    // A web board cannot make the folder source read a local file.
    EXPECT_TRUE(std::holds_alternative<MoodboardError>(
        MoodboardFolder::image(MoodboardFolder::fileURL((dir / "ok.png").string()),
                               MoodboardLink(MoodboardService::arena, dir.string()))));
}

TEST(MoodboardFolderTest, ErrorMessages) {
    const std::pair<MoodboardError, const char*> cases[] = {
        {MoodboardError::notFound, "Board not found or private"},
        {MoodboardError::offline, "Offline \u2013 showing saved images"},
        {MoodboardError::rateLimited, "Too many requests \u2013 try again in a minute"},
        {MoodboardError::notABoard, "Link is not a board"},
        {MoodboardError::unreadable, "Couldn't read the board"},
        {MoodboardError::folderMissing, "Folder not found on this computer"},
        {MoodboardError::folderNoAccess, "No access to this folder"},
        {MoodboardError::albumMissing, "Album not found on this computer"},
        {MoodboardError::photosNoAccess, "No access to Pictures"},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(message(error), text);
}

} // namespace moodboardstest
