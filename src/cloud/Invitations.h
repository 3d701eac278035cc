#pragma once

// Invitations through public Invite records: for each invited person who has not joined, the owner
// posts a record under one of 32 names derived from the invitee's user record name, holding the share
// link sealed with a key derived from the same name. The invitee's copy fetches its 32 names.

#include "cloud/CloudSharing.h"

namespace pelto::Invitations {

inline constexpr int slots = 32;
inline constexpr double lifetime = 5'184'000.0;
/// The key-derivation info (14 bytes); the record-name label is it followed by "|".
inline constexpr const char* keyLabel = "PeltoInvite/v1";

struct Found {
    std::string recordName;
    std::string url;
    double sent = 0;
    bool mine = false;
    bool operator==(const Found&) const = default;
};

struct Invitee {
    std::string participant;
    std::optional<std::string> user;
    bool waiting = false;
    bool operator==(const Invitee&) const = default;
};

struct Posted {
    std::string record;
    std::string user;
    std::string zone;
    std::string participant;
    std::optional<std::string> link;
    bool operator==(const Posted&) const = default;
};

[[nodiscard]] std::string encodePosted(const Posted& posted);
[[nodiscard]] std::optional<Posted> decodePosted(std::string_view json);

[[nodiscard]] std::string recordName(const std::string& user, int slot);
/// Share links are https links of the store's share host (or its www form), without user or port,
/// under "/share/".
[[nodiscard]] bool isShareLink(const std::string& url, const std::string& shareHost);
[[nodiscard]] std::optional<std::string> normalized(const std::string& url, const std::string& shareHost);
[[nodiscard]] std::optional<std::string> seal(const std::string& link, const std::string& user,
                                              const std::string& shareHost);
[[nodiscard]] std::optional<std::string> open(const std::string& sealed, const std::string& user,
                                              const std::string& shareHost);

std::optional<std::vector<Found>> fetch(CloudSharing& sharing, const std::string& user);
[[nodiscard]] bool keeps(const Found& found, const std::string& link, double now);
std::optional<std::string> post(CloudSharing& sharing, const std::string& link, const std::string& user,
                                bool fresh, double now);
bool withdraw(CloudSharing& sharing, const std::string& record);
[[nodiscard]] bool mayWithdraw(bool mine, const std::optional<std::string>& holds,
                               const std::optional<std::string>& link, const std::string& shareHost);
bool withdrawOwn(CloudSharing& sharing, const std::string& record, const std::string& user,
                 const std::optional<std::string>& link);

struct Plan {
    std::vector<Invitee> post;
    std::vector<Posted> withdraw;
};
[[nodiscard]] Plan plan(const std::vector<Invitee>& people, const std::vector<Posted>& posted,
                        const std::string& zone);
[[nodiscard]] inline bool isInvitation(bool isOwner, bool pending, bool addedByAddress, bool linkIsOpen) {
    return !isOwner && pending && (addedByAddress || !linkIsOpen);
}
std::string createSchema(CloudSharing& sharing);

} // namespace pelto::Invitations
