#pragma once

// Invitations through public Invite records. Each account keeps an X25519 key pair (`InviteKeys`)
// and publishes the public half in its own Users record. For each invited person who has not joined,
// the owner posts a record under one of 32 names derived from the secret that the owner's and the
// invitee's keys agree on, holding the share link sealed with a key derived from the same secret. No
// third account can compute those names or open the records. The invitee's copy asks the store which
// accounts list it as a pending participant and fetches the 32 names of each.

#include "cloud/CloudSharing.h"
#include "cloud/InviteKeys.h"

namespace pelto::Invitations {

inline constexpr int slots = 32;
inline constexpr double lifetime = 5'184'000.0;
/// The key-derivation label (14 bytes).
inline constexpr const char* keyLabel = "PeltoInvite/v2";
/// The field of a Users record that holds its account's public invitation key (32 bytes).
inline constexpr const char* publicKeyField = "inviteKey";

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

/// What an owner and one invitee share: the names of the invitee's 32 slots for this owner, and the
/// key that seals the links in them.
struct Pair {
    std::string owner;
    std::string invitee;
    std::string nameKey;
    std::string sealKey;
    bool operator==(const Pair&) const = default;
};

struct Posted {
    std::string record;
    std::string user;
    std::string zone;
    std::string participant;
    std::optional<std::string> link;
    /// 1: a record of the earlier scheme, named and sealed from the invitee's name alone; it is
    /// withdrawn and posted again sealed to the invitee's key.
    int version = 2;
    bool operator==(const Posted&) const = default;
};

[[nodiscard]] std::string encodePosted(const Posted& posted);
[[nodiscard]] std::optional<Posted> decodePosted(std::string_view json);

/// The pair as the owner `mine` sees it with the invitee `invitee` of public key `inviteePublic`; none
/// when the keys do not agree on a secret.
[[nodiscard]] std::optional<Pair> pairAsOwner(const InviteKey& mine, const std::string& invitee,
                                              const std::string& inviteePublic);
/// The same pair as the invitee `mine` sees it with the owner `owner` of public key `ownerPublic`.
[[nodiscard]] std::optional<Pair> pairAsInvitee(const InviteKey& mine, const std::string& owner,
                                                const std::string& ownerPublic);
[[nodiscard]] std::string recordName(const Pair& pair, int slot);
/// Share links are https links of the store's share host (or its www form), without user or port,
/// under "/share/".
[[nodiscard]] bool isShareLink(const std::string& url, const std::string& shareHost);
[[nodiscard]] std::optional<std::string> normalized(const std::string& url, const std::string& shareHost);
[[nodiscard]] std::optional<std::string> seal(const std::string& link, const Pair& pair,
                                              const std::string& shareHost);
[[nodiscard]] std::optional<std::string> open(const std::string& sealed, const Pair& pair,
                                              const std::string& shareHost);

/// The public invitation key of `user` from its Users record; none when it has published none, or
/// the record of that name is not a Users record.
std::optional<std::string> publicKey(CloudSharing& sharing, const std::string& user);
/// Puts the public half of `key` in the account's own Users record unless it is there already.
bool publishKey(CloudSharing& sharing, const InviteKey& key);

/// The invitations addressed to `mine`, from every account that lists it as a pending participant.
std::optional<std::vector<Found>> fetch(CloudSharing& sharing, const InviteKey& mine);
[[nodiscard]] bool keeps(const Found& found, const std::string& link, double now);
/// Posts `link` for `user`, sealed to the key `user` published; none when it has published none.
std::optional<std::string> post(CloudSharing& sharing, const std::string& link, const InviteKey& mine,
                                const std::string& user, bool fresh, double now);
bool withdraw(CloudSharing& sharing, const std::string& record);
[[nodiscard]] bool mayWithdraw(bool mine, const std::optional<std::string>& holds,
                               const std::optional<std::string>& link, const std::string& shareHost);
/// `mine` (none when this account has no key) opens the record to learn which link it holds.
bool withdrawOwn(CloudSharing& sharing, const std::string& record, const std::optional<InviteKey>& mine,
                 const std::string& user, const std::optional<std::string>& link);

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
