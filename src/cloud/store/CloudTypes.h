#pragma once

// The record model of the sharing service: databases, zones, records with change tags, zone-wide
// shares with their participants, and the service's error codes. Both stores speak it.

#include "base/Error.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pelto::cloud {

/// The owner name that stands for the signed-in account, as zone owner and as record creator.
inline constexpr const char* kCurrentUserDefaultName = "__defaultOwner__";
/// The record name of a zone-wide share.
inline constexpr const char* kZoneWideShareName = "cloudkit.zoneshare";
/// The record type under which a share shows in a zone's change feed.
inline constexpr const char* kShareRecordType = "cloudkit.share";
/// The record type of one client's presence in a shared document.
inline constexpr const char* kPresenceRecordType = "Presence";
/// The most bytes of a presence record's fields. A presence is a name, a page, a pointer, a view and
/// a few hundred selected layers, some kilobytes; every member reads every other's at each change, so
/// the stores take no larger one and the readers pass over a larger one unread.
inline constexpr std::size_t kMaxPresenceBytes = 64 * 1024;
/// The most bytes of record fields one page of a zone's change feed carries past its first record.
/// Each record may hold a megabyte, and a member reads every page of the zone it shares.
inline constexpr std::size_t kMaxChangePageBytes = 4 * 1024 * 1024;
/// The record types a reader of a change feed uses; none: every type.
using RecordTypes = std::optional<std::vector<std::string>>;

enum class Scope { privateDatabase, sharedDatabase, publicDatabase };

enum class AccountStatus {
    couldNotDetermine = 0,
    available = 1,
    restricted = 2,
    noAccount = 3,
    temporarilyUnavailable = 4
};

struct ZoneID {
    std::string zoneName;
    std::string ownerName = kCurrentUserDefaultName;
    bool operator==(const ZoneID&) const = default;
    auto operator<=>(const ZoneID&) const = default;
};

struct RecordID {
    std::string recordName;
    ZoneID zone;
    bool operator==(const RecordID&) const = default;
    auto operator<=>(const RecordID&) const = default;
};

/// Bytes, kept apart from text so a field's type survives the round trip.
struct Bytes {
    std::string data;
    bool operator==(const Bytes&) const = default;
};

/// Seconds since 1970.
struct Date {
    double seconds = 0;
    bool operator==(const Date&) const = default;
};

/// A file attached to a record. On save the store reads the file; on fetch it hands out a local copy.
struct Asset {
    std::filesystem::path file;
    bool operator==(const Asset&) const = default;
};

using FieldValue = std::variant<std::string, std::int64_t, double, Bytes, Date, Asset>;

struct Record {
    std::string recordType;
    RecordID id;
    std::map<std::string, FieldValue> fields;
    // System fields, set by the store; what a caller puts here is ignored except the change tag,
    // which the conditional save compares.
    std::string changeTag;
    std::optional<Date> creationDate;
    std::optional<Date> modificationDate;
    std::optional<std::string> creatorUserRecordName;
    std::optional<std::string> lastModifiedUserRecordName;

    [[nodiscard]] const FieldValue* field(const std::string& key) const {
        auto it = fields.find(key);
        return it == fields.end() ? nullptr : &it->second;
    }
    template <class T> [[nodiscard]] const T* get(const std::string& key) const {
        const FieldValue* v = field(key);
        return v ? std::get_if<T>(v) : nullptr;
    }
};

enum class SavePolicy { ifServerRecordUnchanged, changedKeys, allKeys };

enum class SharePermission { none = 0, readOnly = 1, readWrite = 2 };
enum class ParticipantRole { owner = 0, privateUser = 1, publicUser = 2 };
enum class AcceptanceStatus { unknown = 0, pending = 1, accepted = 2, removed = 3 };

/// How a person is found: by exactly one of e-mail, phone or user record name.
struct LookupInfo {
    std::optional<std::string> emailAddress;
    std::optional<std::string> phoneNumber;
    std::optional<std::string> userRecordName;
    bool operator==(const LookupInfo&) const = default;
};

struct NameComponents {
    std::string givenName;
    std::string familyName;
    bool operator==(const NameComponents&) const = default;
};

struct UserIdentity {
    std::optional<std::string> userRecordName;
    std::optional<NameComponents> nameComponents;
    LookupInfo lookupInfo;
    bool hasAccount = false;
    bool operator==(const UserIdentity&) const = default;
};

struct Participant {
    std::string participantID;
    ParticipantRole role = ParticipantRole::privateUser;
    SharePermission permission = SharePermission::readOnly;
    AcceptanceStatus acceptanceStatus = AcceptanceStatus::pending;
    UserIdentity identity;
    bool operator==(const Participant&) const = default;
};

struct Share {
    ZoneID zone;
    std::string title;
    std::string shareType;
    SharePermission publicPermission = SharePermission::none;
    std::vector<Participant> participants;
    std::optional<Participant> currentUserParticipant;
    std::string url;
    std::string changeTag;
};

struct ShareMetadata {
    std::string url;
    Share share;
    ParticipantRole participantRole = ParticipantRole::publicUser;
    AcceptanceStatus participantStatus = AcceptanceStatus::unknown;
    SharePermission participantPermission = SharePermission::none;
};

enum class CloudErrorCode {
    internalError,
    partialFailure,
    networkUnavailable,
    networkFailure,
    serviceUnavailable,
    requestRateLimited,
    zoneBusy,
    notAuthenticated,
    permissionFailure,
    unknownItem,
    invalidArguments,
    serverRecordChanged,
    changeTokenExpired,
    zoneNotFound,
    userDeletedZone,
    quotaExceeded,
    limitExceeded,
    assetFileNotFound,
};

[[nodiscard]] const char* toString(CloudErrorCode code);

class CloudError : public Error {
public:
    CloudError(CloudErrorCode code, const std::string& message) : Error(message), code_(code) {}
    [[nodiscard]] CloudErrorCode code() const { return code_; }

private:
    CloudErrorCode code_;
};

/// A store that answered but will not let this program in as it is set up: waiting will not change
/// that, only other settings (or the administrator) will. A store that cannot be reached or is busy
/// throws a plain `CloudError` instead.
class StoreRefused final : public CloudError {
public:
    enum class Reason {
        signInRefused, ///< the server refused the account's sign-in (password, account, its rules)
        notTrusted,    ///< the server's TLS could not be set up or its certificate did not verify
        damaged,       ///< the embedded store's file is not a sound database
        settingInvalid ///< the store's setting cannot be read (a connection string libpq refuses)
    };
    StoreRefused(Reason reason, const std::string& message)
        : CloudError(reason == Reason::signInRefused    ? CloudErrorCode::notAuthenticated
                     : reason == Reason::settingInvalid ? CloudErrorCode::invalidArguments
                                                        : CloudErrorCode::internalError,
                     message),
          reason_(reason) {}
    [[nodiscard]] Reason reason() const { return reason_; }

private:
    Reason reason_;
};

/// The per-item outcome of a fetch or modify: the record, or the error of that item alone.
struct RecordResult {
    RecordID id;
    std::optional<Record> record;        ///< saved or fetched record (none for deletes and failures)
    std::optional<CloudErrorCode> error; ///< set on failure
    std::string errorMessage;
    [[nodiscard]] bool ok() const { return !error; }
};

struct ModifyResult {
    std::vector<RecordResult> saved;
    std::vector<RecordResult> deleted;
};

/// Where a change feed stands. Opaque to callers; tokens expire.
struct ChangeToken {
    std::string value;
    bool operator==(const ChangeToken&) const = default;
};

struct DeletedRecord {
    RecordID id;
    std::string recordType;
};

struct ZoneChanges {
    std::vector<Record> changed;
    std::vector<DeletedRecord> deleted;
    ChangeToken token;
    bool moreComing = false;
};

} // namespace pelto::cloud
