// The reading side of the cloud benchmark's commit-to-delivery between two processes: it follows one
// zone's change feed and prints the counter of every batch it receives, one line each, at once.
//   cloud_bench_peer sqlite <store file> <account> <zone> <owner> spin
//   cloud_bench_peer postgresql <socket folder> <account> <zone> <owner> spin|wake
// "spin" polls the feed without pause, the store's own floor; "wake" polls when the server announces
// a change (or every quarter second without one), as the program's wake-up does. It ends when its
// standard input closes.

#include "cloud/store/PostgresBackend.h"
#include "cloud/store/SqliteBackend.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

using namespace pelto::cloud;

namespace {

bool inputClosed() {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0)
        return false;
    char c;
    return ::read(STDIN_FILENO, &c, 1) <= 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7)
        return 2;
    const std::string kind = argv[1], where = argv[2], account = argv[3], mode = argv[6];
    const ZoneID zone{argv[4], argv[5]};
    const Scope scope = zone.ownerName == kCurrentUserDefaultName || zone.ownerName == account
                            ? Scope::privateDatabase
                            : Scope::sharedDatabase;
    StoreOptions options;
    options.assetCache = std::filesystem::temp_directory_path() / ("pelto-bench-peer-" + randomHex(6));
    std::unique_ptr<Backend> store;
    std::unique_ptr<PostgresBackend> wake;
    const std::string conninfo = "host=" + where + " dbname=pelto user=" + account;
    if (kind == "sqlite")
        store = std::make_unique<SqliteBackend>(where, account, options);
    else
        store = std::make_unique<PostgresBackend>(conninfo, options);
    if (mode == "wake") {
        if (kind == "sqlite")
            return 2;
        wake = std::make_unique<PostgresBackend>(conninfo, options);
    }
    auto token = store->fetchZoneChanges(scope, zone, std::nullopt, 400).token;
    std::printf("ready\n");
    std::fflush(stdout);
    while (!inputClosed()) {
        if (wake)
            wake->waitForChange(0.25);
        auto page = store->fetchZoneChanges(scope, zone, token, 400);
        token = page.token;
        for (const auto& r : page.changed)
            if (auto counter = r.get<std::int64_t>("counter"))
                std::printf("%lld\n", static_cast<long long>(*counter));
        if (!page.changed.empty())
            std::fflush(stdout);
    }
    std::filesystem::remove_all(options.assetCache);
    return 0;
}
