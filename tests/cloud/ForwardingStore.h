#pragma once

// A sharing store that passes every call on to another: tests and benchmarks derive from it and
// override only the calls they fail, hold or count.

#include "cloud/store/Backend.h"

#include <memory>
#include <utility>

namespace pelto::cloudtesting {

class ForwardingStore : public cloud::Backend {
public:
    explicit ForwardingStore(std::shared_ptr<cloud::Backend> inner) : inner_(std::move(inner)) {}

    cloud::AccountStatus accountStatus() override { return inner_->accountStatus(); }
    void stopWaitingAt(std::chrono::steady_clock::time_point deadline) override {
        inner_->stopWaitingAt(deadline);
    }
    std::string currentUserRecordName() override { return inner_->currentUserRecordName(); }
    std::string shareHost() override { return inner_->shareHost(); }
    void setDisplayName(const cloud::NameComponents& n) override { inner_->setDisplayName(n); }
    void saveZone(const cloud::ZoneID& z) override { inner_->saveZone(z); }
    void fetchZone(cloud::Scope s, const cloud::ZoneID& z) override { inner_->fetchZone(s, z); }
    void deleteZone(const cloud::ZoneID& z) override { inner_->deleteZone(z); }
    std::vector<cloud::RecordResult> fetchRecords(cloud::Scope s, const std::vector<cloud::RecordID>& ids,
                                                  const std::optional<std::vector<std::string>>& k) override {
        return inner_->fetchRecords(s, ids, k);
    }
    cloud::ModifyResult modifyRecords(cloud::Scope s, const std::vector<cloud::Record>& saves,
                                      const std::vector<cloud::RecordID>& deletes, cloud::SavePolicy p,
                                      bool atomic) override {
        return inner_->modifyRecords(s, saves, deletes, p, atomic);
    }
    cloud::ZoneChanges fetchZoneChanges(cloud::Scope s, const cloud::ZoneID& z,
                                        const std::optional<cloud::ChangeToken>& t, int limit,
                                        const cloud::RecordTypes& types) override {
        return inner_->fetchZoneChanges(s, z, t, limit, types);
    }
    cloud::Share saveShare(const cloud::Share& s) override { return inner_->saveShare(s); }
    std::optional<cloud::Share> fetchShare(cloud::Scope s, const cloud::ZoneID& z) override {
        return inner_->fetchShare(s, z);
    }
    cloud::ShareMetadata shareMetadata(const std::string& url) override { return inner_->shareMetadata(url); }
    void acceptShare(const cloud::ShareMetadata& m) override { inner_->acceptShare(m); }
    std::vector<std::optional<cloud::UserIdentity>> lookUp(const std::vector<cloud::LookupInfo>& i) override {
        return inner_->lookUp(i);
    }
    std::vector<std::string> invitingOwners() override { return inner_->invitingOwners(); }

private:
    std::shared_ptr<cloud::Backend> inner_;
};

} // namespace pelto::cloudtesting
