#pragma once

// The sharing service as the rest of the program sees it. Every call is synchronous and may block on
// disk or network: callers run it on a worker thread and carry the answer back to the main thread.
// Access rules are the store's business: the caller is always the signed-in account, and what it may
// read or write is decided below this interface, never by what the caller claims.

#include "cloud/store/CloudTypes.h"

#include <chrono>
#include <functional>

namespace pelto::cloud {

class Backend {
public:
    virtual ~Backend() = default;

    virtual AccountStatus accountStatus() = 0;
    /// The host of this store's share links ("https://<host>/share/...").
    virtual std::string shareHost() = 0;
    /// The signed-in account's user record name.
    virtual std::string currentUserRecordName() = 0;
    /// Sets the name the signed-in account goes by in look-ups. Its e-mail address and phone number
    /// are the administrator's to give (see the store's README), never the account's own.
    virtual void setDisplayName(const NameComponents& name) = 0;

    // Zones live in the private database of their owner.
    virtual void saveZone(const ZoneID& zone) = 0;
    /// Throws `zoneNotFound` when the zone does not exist or the caller may not see it.
    virtual void fetchZone(Scope scope, const ZoneID& zone) = 0;
    virtual void deleteZone(const ZoneID& zone) = 0;

    /// One result per ID, in order; an absent record is the item error `unknownItem`. `desiredKeys`
    /// limits the fields returned.
    virtual std::vector<RecordResult>
    fetchRecords(Scope scope, const std::vector<RecordID>& ids,
                 const std::optional<std::vector<std::string>>& desiredKeys = {}) = 0;

    /// Saves and deletes. Atomic: all or nothing (a failure marks every other item with
    /// `partialFailure`-style item errors and writes nothing). Not atomic: item by item.
    virtual ModifyResult modifyRecords(Scope scope, const std::vector<Record>& saves,
                                       const std::vector<RecordID>& deletes, SavePolicy policy,
                                       bool atomic) = 0;

    /// The zone's changes after `token` (none: from the start), at most `limit` records a page and no
    /// more than `kMaxChangePageBytes` of fields past its first record. With `types`, only changes and
    /// deletions of records of those types: the others' fields are never read, and the token passes
    /// over them. Throws `changeTokenExpired` for a token the store no longer honours.
    virtual ZoneChanges fetchZoneChanges(Scope scope, const ZoneID& zone,
                                         const std::optional<ChangeToken>& token, int limit = 400,
                                         const RecordTypes& types = std::nullopt) = 0;

    /// Creates or updates the zone-wide share of an owned zone. Participants are matched by their
    /// look-up; new ones start pending.
    virtual Share saveShare(const Share& share) = 0;
    virtual std::optional<Share> fetchShare(Scope scope, const ZoneID& zone) = 0;
    virtual ShareMetadata shareMetadata(const std::string& url) = 0;
    /// Admits the signed-in account to the share: a pending participant that names it, or a public
    /// user when the share's public permission allows.
    virtual void acceptShare(const ShareMetadata& metadata) = 0;

    /// Identities for look-ups, one per entry; none where nobody matches.
    virtual std::vector<std::optional<UserIdentity>> lookUp(const std::vector<LookupInfo>& infos) = 0;

    /// The user record names of the accounts whose shares list the signed-in account as a pending
    /// participant: the only accounts whose invitations it looks for.
    virtual std::vector<std::string> invitingOwners() = 0;

    /// From `deadline` on (the program is quitting and may wait no longer), no call waits for the store:
    /// one that would wait for a lock another program holds, or for the connection another call holds,
    /// fails as an unreachable service would once the deadline has passed. A store that never waits
    /// ignores it.
    virtual void stopWaitingAt(std::chrono::steady_clock::time_point deadline) { (void)deadline; }
};

} // namespace pelto::cloud
