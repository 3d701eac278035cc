// The embedded store's locks on its file, as the kernel lists them. A connection that closes takes the
// write-ahead log away when no other process holds a lock on the store's file, so every process with
// the store open must keep its locks there as long as it has a connection, however many stores it
// makes on the file.

#include "StoreWorld.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace pelto::sqlitelockstest {

namespace fs = std::filesystem;
using namespace cloud;
using namespace cloud::testing;

/// Whether this process holds a lock on `file` in /proc/locks ("1: POSIX ADVISORY READ <pid>
/// <major>:<minor>:<inode> <start> <end>").
bool holdsLock(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return false;
    const std::string pid = std::to_string(::getpid());
    const std::string inode = ":" + std::to_string(st.st_ino);
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream in(line);
        std::string previous, word;
        while (in >> word) {
            if (std::count(word.begin(), word.end(), ':') == 2) {
                if (previous == pid && word.size() > inode.size() &&
                    word.compare(word.size() - inode.size(), inode.size(), inode) == 0)
                    return true;
                break;
            }
            previous = word;
        }
    }
    return false;
}

// The program makes more than one store on the file (its sharing, its updates); making, using and
// dropping another leaves the first one's locks in place.
TEST(SqliteStoreLocks, AnotherStoreOnTheSameFileLeavesTheFirstItsLocks) {
    TempFolder folder;
    const fs::path file = folder.path() / "cloud.db";
    SqliteBackend first(file, "alice");
    const ZoneID zone{"project", kCurrentUserDefaultName};
    first.saveZone(zone);
    ASSERT_TRUE(fs::exists(file.string() + "-wal"));
    ASSERT_TRUE(holdsLock(file)) << "an open connection holds no lock on the store's file";

    {
        SqliteBackend second(file, "bob");
        EXPECT_TRUE(holdsLock(file)) << "making a second store dropped the first one's locks";
        second.saveZone(ZoneID{"notes", kCurrentUserDefaultName});
    }
    EXPECT_TRUE(holdsLock(file)) << "dropping the second store dropped the first one's locks";
    EXPECT_NO_THROW(first.fetchZone(Scope::privateDatabase, zone));
}

} // namespace pelto::sqlitelockstest
