#include "cloud/store/SqlBackend.h"

// Which public record names belong to whom. The public database is one namespace for every account:
// a name that one reader looks up for a given kind of record and a given writer (an account's user
// record, its subscription, the application's release) must not be taken first by anyone else, nor
// read back when someone did.

namespace pelto::cloud {

namespace {

constexpr const char* kUsersType = "Users";
constexpr const char* kReleaseType = "Release";
constexpr const char* kSubscriberType = "Subscriber";

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

bool SqlBackend::isAccount(const std::string& name) {
    return !db().query(lookUpSql(), {std::monostate{}, std::monostate{}, name}).empty();
}

std::string SqlBackend::publicNameRefusal(const std::string& name, const std::string& type) {
    if (type == kUsersType) {
        if (name != user_)
            return "Only its user writes a user record.";
        return {};
    }
    // An account's name is its user record's, made or not yet made.
    if (isAccount(name))
        return "The name is an account's.";
    if (name == kReleaseRecordName) {
        if (type != kReleaseType)
            return "The name is the release's.";
        if (!isPublisher())
            return "Only a publisher writes the release.";
    }
    if (startsWith(name, kSubscriberPrefix) && (type != kSubscriberType || name != kSubscriberPrefix + user_))
        return "The name is another account's subscription.";
    return {};
}

bool SqlBackend::publicRecordBound(const sql::Row& row) {
    const std::string type = row.text(0), name = row.text(1), creator = row.text(6), modifier = row.text(7);
    if (type == kUsersType)
        return name == creator;
    if (isAccount(name))
        return false;
    if (name == kReleaseRecordName)
        return type == kReleaseType && isPublisher(modifier);
    if (startsWith(name, kSubscriberPrefix))
        return type == kSubscriberType && name == kSubscriberPrefix + creator;
    return true;
}

} // namespace pelto::cloud
