#pragma once

// What the sharing benchmark builds on: waits that block in the event loop, a generated document, the
// store (one SQLite file, or a PostgreSQL server) with everyone's accounts, one person's program
// (settings, sharing on a worker pool, project bookkeeping, the share controller) and a meeting of
// several people connected to one project, and a store that hangs on demand.

#include "app/sharing/CloudShareController.h"
#include "app/sharing/PresenceSync.h"
#include "cloud/CloudProject.h"
#include "cloud/CloudSharing.h"
#include "cloud/CloudTransport.h"
#include "cloud/StoreWake.h"
#include "cloud/livelink/LiveLink.h"
#include "cloud/store/PostgresBackend.h"
#include "cloud/store/SqliteBackend.h"
#include "core/document/file/DocumentFile.h"
#include "editor/Editor.h"
#include "editor/Presence.h"
#include "services/SettingsStore.h"

#include "../tests/cloud/ForwardingStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>

namespace pelto::sharingbench {

using Clock = std::chrono::steady_clock;

inline double wallSeconds() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

inline double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

inline double threadCPUSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The waits block in the event loop between events; they never spin, so the main thread's CPU time
// is what its events cost.

/// Runs the main thread's events until `done` holds (checked every millisecond) or `limit` seconds
/// pass; whether it held.
template <class F> bool waitUntil(F done, double limit = 30) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(static_cast<int>(limit * 1000), &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return done();
}

/// Runs the main thread's events for `span` seconds.
inline void runFor(double span) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(span * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

inline double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

/// One page of frames of 99 rectangles each: `layers` layers in all.
inline Document makeDocument(int layers, std::uint32_t client) {
    Document doc;
    doc.setClientID(client);
    const NodeID page = doc.pages().front();
    int made = 1;
    while (made < layers) {
        const NodeID frame = doc.create(NodeKind::frame, "Frame", page);
        ++made;
        for (int i = 0; i < 99 && made < layers; ++i, ++made)
            doc.mutate(doc.create(NodeKind::rectangle, "Rectangle", frame), [&](Node& n) {
                n.setX(10.0 * i);
                n.setY(10.0 * made);
            });
    }
    (void)doc.takeChanges();
    return doc;
}

/// The socket folder of a PostgreSQL server set up by scripts/cloud/test-postgres.sh (accounts alice
/// and carol), from PELTO_BENCH_PGHOST; none: the PostgreSQL variants do not run.
inline std::string pgHost() {
    const char* host = std::getenv("PELTO_BENCH_PGHOST");
    return host ? host : "";
}

enum class Store { sqlite, postgres };

/// The store and everyone's account on it: one SQLite file in a temporary folder, or the PostgreSQL
/// server of `pgHost`.
struct World {
    Store kind;
    std::filesystem::path folder;
    std::shared_ptr<cloud::Backend> owner;

    explicit World(Store store = Store::sqlite) : kind(store) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pelto-sharing-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        owner = open("alice");
    }
    ~World() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::shared_ptr<cloud::Backend> open(const std::string& account) const {
        cloud::StoreOptions options;
        options.assetCache = folder / ("assets-" + account);
        if (kind == Store::postgres)
            return std::make_shared<cloud::PostgresBackend>(conninfo(account), options);
        return std::make_shared<cloud::SqliteBackend>(folder / "cloud.db", account, options);
    }
    static std::string conninfo(const std::string& account) {
        return "host=" + pgHost() + " dbname=pelto user=" + account;
    }

    /// A project of the owner's made from `document`, which anyone with its link may edit.
    std::pair<CloudProjectRef, std::string> project(const Document& document) const {
        CloudSharing sharing(owner);
        CloudProjectRef ref = CloudProjectRef::newOwned("Bench");
        cloud::Share share = sharing.createProject(ref, DocumentFile::containerData(document));
        share.publicPermission = cloud::SharePermission::readWrite;
        share = owner->saveShare(share);
        return {ref, share.url};
    }
};

enum class Links { on, off };

/// One person's program: settings, sharing on a pool, project bookkeeping and the share controller.
struct Person {
    std::string name;
    std::shared_ptr<cloud::Backend> store;
    QThreadPool pool;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<CloudSharing> sharing;
    std::unique_ptr<CloudProjectStore> projects;
    std::unique_ptr<CloudShareController> controller;
    /// The server's announcements that make the transports poll at once (PostgreSQL only).
    std::unique_ptr<StoreWake> wake;
    std::function<void(const std::filesystem::path&)> opened;

    Person(const World& world, const std::string& account, std::string who, Links links)
        : name(std::move(who)), store(world.open(account)) {
        if (world.kind == Store::postgres) {
            auto listener =
                std::make_shared<cloud::PostgresBackend>(World::conninfo(account), cloud::StoreOptions{});
            wake = std::make_unique<StoreWake>([listener](double s) { return listener->waitForChange(s); });
        }
        settings = std::make_unique<SettingsStore>((world.folder / (name + ".ini")).string());
        sharing = std::make_unique<CloudSharing>(store);
        sharing->setExecutor([this](std::function<void()> job) { pool.start(std::move(job)); });
        projects = std::make_unique<CloudProjectStore>(*settings, world.folder / (name + "-data"));
        CloudShareController::Environment env{*sharing, *projects, *settings};
        env.now = wallSeconds;
        env.profileName = [n = name] { return n; };
        env.makeTransport = [this](const CloudProjectRef& ref) {
            auto transport = std::make_shared<CloudTransport>(store, ref);
            transport->setExecutor([this](std::function<void()> job) { pool.start(std::move(job)); });
            if (wake)
                QObject::connect(wake.get(), &StoreWake::changed, transport.get(), &CloudTransport::wake);
            return transport;
        };
        if (links == Links::on) {
            env.makeLink = [](std::uint32_t client) {
                LiveLink::TestSeams seams;
                seams.loopbackPeers = true;
                auto link = std::make_unique<LiveLink>(client, LiveLink::currentVersion, seams);
                link->mapPorts = false;
                return link;
            };
        }
        env.openFile = [this](const std::filesystem::path& file) {
            if (opened)
                opened(file);
        };
        controller = std::make_unique<CloudShareController>(std::move(env));
    }
    ~Person() {
        controller.reset();
        pool.waitForDone();
        wake.reset();
    }
};

/// Everyone connected to one project, each with a copy of the same document.
struct Meeting {
    World world;
    CloudProjectRef ref;
    std::vector<std::unique_ptr<Person>> people;
    std::vector<std::unique_ptr<Editor>> editors;

    Meeting(const Document& document, int members, Links links, Store store = Store::sqlite) : world(store) {
        auto [owned, url] = world.project(document);
        ref = owned;
        for (int i = 0; i <= members; ++i) {
            const bool owner = i == 0;
            // On PostgreSQL the accounts are the server's; the one member is carol.
            const std::string account = owner                      ? "alice"
                                        : store == Store::postgres ? "carol"
                                                                   : "member" + std::to_string(i);
            auto person = std::make_unique<Person>(world, account,
                                                   owner ? "Alice" : "Member " + std::to_string(i), links);
            if (!owner)
                person->store->acceptShare(person->store->shareMetadata(url));
            Document copy = document;
            copy.setClientID(static_cast<std::uint32_t>(i + 1));
            auto editor = std::make_unique<Editor>(std::move(copy));
            editor->setViewSize({1200, 800});
            const CloudProjectRef as =
                owner ? ref
                      : CloudProjectRef{ref.zoneName, world.owner->currentUserRecordName(), false, ref.title};
            person->controller->connect(*editor, as, false);
            people.push_back(std::move(person));
            editors.push_back(std::move(editor));
        }
    }

    PresenceSync& presence(std::size_t i) const { return *people[i]->controller->presence(*editors[i]); }

    /// Everyone knows everyone through their records (and, with links, reaches them and trusts their
    /// batches over the link).
    bool meet(Links links) {
        Clock::time_point polled;
        return waitUntil(
            [&] {
                const bool poll = Clock::now() - polled > std::chrono::milliseconds(200);
                if (poll)
                    polled = Clock::now();
                for (std::size_t i = 0; i < people.size(); ++i) {
                    if (poll)
                        people[i]->controller->refreshAll();
                    const PresenceSync& p = presence(i);
                    if (p.others().size() + 1 != people.size())
                        return false;
                    if (links == Links::on) {
                        if (editors[i]->presence().paths().size() + 1 != people.size())
                            return false;
                        for (const auto& [client, peer] : p.others())
                            if (!p.knownWriter(client))
                                return false;
                    }
                }
                return true;
            },
            60);
    }

    ~Meeting() {
        for (std::size_t i = 0; i < people.size(); ++i)
            people[i]->controller->disconnect(*editors[i]);
        for (auto& p : people)
            p->pool.waitForDone();
    }
};

/// Passes every call on to `inner` until `hang`, then holds the modify calls until `release`.
class HangingStore final : public cloudtesting::ForwardingStore {
public:
    using ForwardingStore::ForwardingStore;
    void hang() {
        std::lock_guard lock(mutex_);
        hanging_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        hanging_ = false;
        changed_.notify_all();
    }
    cloud::ModifyResult modifyRecords(cloud::Scope s, const std::vector<cloud::Record>& saves,
                                      const std::vector<cloud::RecordID>& deletes, cloud::SavePolicy p,
                                      bool atomic) override {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !hanging_; });
        }
        return ForwardingStore::modifyRecords(s, saves, deletes, p, atomic);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool hanging_ = false;
};

} // namespace pelto::sharingbench
