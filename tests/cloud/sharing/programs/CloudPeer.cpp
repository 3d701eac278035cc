// One copy of the program as the sharing tests start it: a process of its own on a shared SQLite store.
//   cloud-peer create <store> <account> <title>             prints "<zone> <link>"
//   cloud-peer join <store> <account> <link>                 prints "<zone> <owner>"
//   cloud-peer send <store> <account> <zone> <owner> <client> <count>
//   cloud-peer poll <store> <account> <zone> <owner> <batches> <people>
//   cloud-peer flood <store> <account> <zone> <owner> <client>   prints "saved <counter>" per saved batch

#include "cloud/CloudSharing.h"
#include "cloud/CloudTransport.h"
#include "cloud/store/SqliteBackend.h"

#include <QCoreApplication>
#include <QTimer>

#include <iostream>
#include <set>

using namespace pelto;

namespace {

SyncBatch batch(std::uint64_t counter, std::uint32_t client) {
    SyncBatch b;
    b.stamp = {counter, client};
    b.changes.push_back(SyncChange::documentName("name " + std::to_string(counter)));
    return b;
}

CloudProjectRef refOf(const std::string& zone, const std::string& owner, const std::string& me) {
    const bool mine = owner == me || owner == cloud::kCurrentUserDefaultName;
    return {zone, mine ? std::string(cloud::kCurrentUserDefaultName) : owner, mine, "Shared"};
}

/// Runs the event loop until `done` holds, checking after every event batch; fails after a minute.
int runUntil(const std::function<bool()>& done) {
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            QCoreApplication::exit(0);
    });
    check.start(5);
    QTimer::singleShot(60000, [] {
        std::cout << "FAIL: timed out" << std::endl;
        QCoreApplication::exit(1);
    });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 3)
        return 2;
    const std::string command = args[0], me = args[2];
    cloud::StoreOptions options;
    options.assetCache = std::filesystem::path(args[1]).parent_path() / ("assets-" + me);
    auto store = std::make_shared<cloud::SqliteBackend>(args[1], me, options);
    CloudSharing sharing(store);

    if (command == "create") {
        auto ref = CloudProjectRef::newOwned(args.at(3));
        auto share = sharing.createProject(ref, {'d', 'o', 'c'});
        share.publicPermission = cloud::SharePermission::readWrite;
        share = store->saveShare(share);
        std::cout << ref.zoneName << " " << share.url << std::endl;
        return 0;
    }
    if (command == "join") {
        auto [ref, bytes] = sharing.accept(sharing.metadata(args.at(3)));
        std::cout << ref.zoneName << " " << ref.ownerName << std::endl;
        return bytes.size() == 3 ? 0 : 1;
    }
    const CloudProjectRef ref = refOf(args.at(3), args.at(4), me);
    CloudTransport transport(store, ref);
    std::string failure;
    transport.onError = [&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            failure = x.what();
        }
    };
    transport.start();
    if (command == "send") {
        const auto client = static_cast<std::uint32_t>(std::stoul(args.at(5)));
        const int count = std::stoi(args.at(6));
        for (int i = 1; i <= count; ++i)
            transport.send(batch(static_cast<std::uint64_t>(i), client));
        PresenceState state;
        state.name = me;
        transport.sendPresence(state, client);
        const int rc = runUntil([&] { return transport.pending().empty() || !failure.empty(); });
        if (!failure.empty())
            std::cout << "FAIL: " << failure << std::endl;
        else
            std::cout << "sent " << count << std::endl;
        return rc == 0 && failure.empty() ? 0 : 1;
    }
    if (command == "poll") {
        const std::size_t wantBatches = std::stoul(args.at(5)), wantPeople = std::stoul(args.at(6));
        std::set<std::pair<std::uint32_t, std::uint64_t>> seen;
        std::set<std::uint32_t> senders, people;
        transport.onReceive = [&](std::vector<ReceivedBatch> batches) {
            for (const auto& b : batches) {
                if (b.sender != b.batch.stamp.client)
                    failure = "a batch whose sender is not its client";
                seen.insert({b.sender, b.batch.stamp.counter});
                senders.insert(b.sender);
            }
        };
        transport.onPresence = [&](std::vector<CloudPresenceEntry> entries, std::vector<std::uint32_t>) {
            for (const auto& e : entries)
                people.insert(e.client);
        };
        const int rc = runUntil([&] {
            if (seen.size() >= wantBatches && people.size() >= wantPeople)
                return true;
            transport.refresh();
            return !failure.empty();
        });
        std::cout << "batches " << seen.size() << " senders " << senders.size() << " people " << people.size()
                  << (failure.empty() ? "" : " FAIL: " + failure) << std::endl;
        return rc == 0 && failure.empty() ? 0 : 1;
    }
    if (command == "flood") {
        const auto client = static_cast<std::uint32_t>(std::stoul(args.at(5)));
        std::uint64_t counter = 0, saved = 0;
        QTimer pump;
        QObject::connect(&pump, &QTimer::timeout, [&] {
            // One batch at a time, so every line printed names a batch the store has committed.
            if (!transport.pending().empty())
                return;
            if (counter > saved) {
                saved = counter;
                std::cout << "saved " << saved << std::endl;
            }
            transport.send(batch(++counter, client));
        });
        pump.start(0);
        return QCoreApplication::exec();
    }
    return 2;
}
