#pragma once

// Two accounts on one SQLite sharing store in a temporary folder, a clock the test moves, and
// background work run at once with its answer delivered when the test lets events through.

#include "cloud/CloudSharing.h"
#include "cloud/CloudTransport.h"
#include "cloud/store/SqliteBackend.h"

#include "../ForwardingStore.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace pelto::cloudtesting {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pelto-sharing-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// Lets queued answers (and the work they start) run until nothing is left.
inline void settle() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::sendPostedEvents();
}

/// A store that fails the calls a test tells it to, and passes the rest on.
class FaultyStore : public ForwardingStore {
public:
    using ForwardingStore::ForwardingStore;
    std::vector<std::optional<cloud::CloudErrorCode>> modifyFailures; ///< next modify calls, in turn
    std::vector<std::optional<cloud::CloudErrorCode>> changeFailures; ///< next change-feed pages, in turn
    int modifyCalls = 0;
    int pageSize = 0;
    int changeCalls = 0;           ///< change-feed pages asked for
    int fullReads = 0;             ///< of them, reads from the zone's start
    bool expireEveryToken = false; ///< as a zone whose counters another account keeps changing
    int expireEveryNthUse = 0;     ///< as one changed every few polls: every n-th use of a token expires
    int tokenUses = 0;
    std::size_t fieldBytes = 0; ///< of the records' fields the change feed answered

    cloud::ModifyResult modifyRecords(cloud::Scope s, const std::vector<cloud::Record>& saves,
                                      const std::vector<cloud::RecordID>& deletes, cloud::SavePolicy p,
                                      bool atomic) override {
        ++modifyCalls;
        fail(modifyFailures);
        return ForwardingStore::modifyRecords(s, saves, deletes, p, atomic);
    }
    cloud::ZoneChanges fetchZoneChanges(cloud::Scope s, const cloud::ZoneID& z,
                                        const std::optional<cloud::ChangeToken>& t, int limit,
                                        const cloud::RecordTypes& types) override {
        ++changeCalls;
        fullReads += !t;
        fail(changeFailures);
        if (t && (expireEveryToken || (expireEveryNthUse > 0 && ++tokenUses % expireEveryNthUse == 0)))
            throw cloud::CloudError(cloud::CloudErrorCode::changeTokenExpired, "expired on purpose");
        cloud::ZoneChanges page =
            ForwardingStore::fetchZoneChanges(s, z, t, pageSize ? pageSize : limit, types);
        for (const auto& r : page.changed)
            for (const auto& [key, value] : r.fields)
                if (const auto* b = std::get_if<cloud::Bytes>(&value))
                    fieldBytes += b->data.size();
        return page;
    }

private:
    static void fail(std::vector<std::optional<cloud::CloudErrorCode>>& plan) {
        if (plan.empty())
            return;
        auto next = plan.front();
        plan.erase(plan.begin());
        if (next)
            throw cloud::CloudError(*next, "failed on purpose");
    }
};

class SharingFixture : public ::testing::Test {
protected:
    void SetUp() override {
        alice = open("alice");
        carol = open("carol");
        bob = open("bob");
        alice->setDisplayName({"Alice", "Anders"});
        carol->setDisplayName({"Carol", "Crane"});
        bob->setDisplayName({"Bob", "Berg"});
        for (const char* account : {"alice", "carol", "bob"})
            assignAddress(account, std::string(account) + "@example.org");
    }

    /// What the store's administrator does: gives `account` its address (the one-machine store's
    /// administrator is whoever runs the machine's account).
    void assignAddress(const std::string& account, const std::optional<std::string>& email,
                       const std::optional<std::string>& phone = std::nullopt) {
        cloud::SqliteBackend(folder.path() / "cloud.db", account).assignAddress(account, email, phone);
    }

    std::shared_ptr<cloud::Backend> open(const std::string& account, std::size_t maxAsset = 64 << 20) {
        cloud::StoreOptions options;
        options.assetCache = folder.path() / ("assets-" + account);
        options.maxAssetBytes = maxAsset;
        return std::make_shared<cloud::SqliteBackend>(folder.path() / "cloud.db", account, options);
    }

    /// A project of alice's shared with carol (read-write) and bob (read-only), both admitted.
    CloudProjectRef sharedProject() {
        CloudSharing sharing(alice);
        CloudProjectRef ref = CloudProjectRef::newOwned("Plans");
        cloud::Share share = sharing.createProject(ref, {1, 2, 3});
        cloud::Participant c, b;
        c.identity.lookupInfo.emailAddress = "carol@example.org";
        c.permission = cloud::SharePermission::readWrite;
        b.identity.lookupInfo.emailAddress = "bob@example.org";
        b.permission = cloud::SharePermission::readOnly;
        share.participants.push_back(c);
        share.participants.push_back(b);
        share = alice->saveShare(share);
        shareURL = share.url;
        carol->acceptShare(carol->shareMetadata(share.url));
        bob->acceptShare(bob->shareMetadata(share.url));
        return ref;
    }

    CloudProjectRef joined(const CloudProjectRef& owned) const {
        return {owned.zoneName, alice->currentUserRecordName(), false, owned.title};
    }

    /// A transport whose background work runs at once and whose clock the test moves.
    std::unique_ptr<CloudTransport> transport(std::shared_ptr<cloud::Backend> store,
                                              const CloudProjectRef& ref) {
        auto t = std::make_unique<CloudTransport>(std::move(store), ref);
        t->setExecutor([](std::function<void()> job) { job(); });
        t->setClock([this] { return now; });
        t->setScheduler([this](double seconds, std::function<void()> fn) {
            timers.push_back({now + seconds, fn});
        });
        return t;
    }

    /// Moves the clock and runs the delayed calls that fall due.
    void advance(double seconds) {
        settle();
        now += seconds;
        for (bool ran = true; ran;) {
            ran = false;
            for (std::size_t i = 0; i < timers.size(); ++i) {
                if (timers[i].first <= now) {
                    auto fn = timers[i].second;
                    timers.erase(timers.begin() + static_cast<std::ptrdiff_t>(i));
                    fn();
                    settle();
                    ran = true;
                    break;
                }
            }
        }
    }

    TempFolder folder;
    std::shared_ptr<cloud::Backend> alice, carol, bob;
    std::string shareURL;
    double now = 1000.0;
    std::vector<std::pair<double, std::function<void()>>> timers;
};

} // namespace pelto::cloudtesting
