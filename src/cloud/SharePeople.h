#pragma once

// The people of a shared project: member rows for the share panel from the share's participants,
// finding the account behind an address, inviting, changing roles, removing people, stopping
// sharing, and the words for what goes wrong. Synchronous: callers run them through
// `CloudSharing::run`.

#include "cloud/CloudSharing.h"
#include "editor/Sharing.h"

#include <map>
#include <set>

namespace pelto::SharePeople {

[[nodiscard]] std::vector<ShareMember> members(const cloud::Share& share,
                                               const std::map<std::string, std::string>& addresses,
                                               const std::set<std::string>& unchecked);
[[nodiscard]] bool isWaiting(const cloud::Participant& participant);
/// "view", "edit" or "invited".
[[nodiscard]] std::string linkAccess(const cloud::Share& share);
[[nodiscard]] std::string memberName(const std::optional<std::string>& accountName,
                                     const std::optional<std::string>& lookup,
                                     const std::optional<std::string>& remembered);
[[nodiscard]] inline bool isKnown(bool hasAccount, bool hasUser) {
    return hasAccount || hasUser;
}
/// The error that stops an invitation, or none.
[[nodiscard]] std::exception_ptr lookupProblem(bool found, bool known, std::exception_ptr error);
[[nodiscard]] cloud::LookupInfo lookupInfo(const std::string& address);

cloud::Share save(CloudSharing& sharing, const cloud::Share& share);
cloud::Participant lookUp(CloudSharing& sharing, const std::string& address);
cloud::Participant lookUpUser(CloudSharing& sharing, const std::string& userRecordName);
std::string myUserRecordName(CloudSharing& sharing);
struct Invited {
    cloud::Share share;
    std::optional<cloud::Participant> invited;
};
Invited invite(CloudSharing& sharing, cloud::Participant participant, const std::string& address,
               bool canEdit, const CloudProjectRef& ref);
cloud::Share setRole(CloudSharing& sharing, const std::string& participantID, bool canEdit,
                     const CloudProjectRef& ref);
cloud::Share remove(CloudSharing& sharing, const std::string& participantID, const CloudProjectRef& ref);
void stopSharing(CloudSharing& sharing, const CloudProjectRef& ref);
/// Lines for "--lookup": "me", "id:<user record name>", or an address.
std::string lookupReport(CloudSharing& sharing, const std::string& query);

/// The user message for a sharing error.
[[nodiscard]] std::string problem(std::exception_ptr error);
/// The user message for a failed invitation.
[[nodiscard]] std::string inviteProblem(std::exception_ptr error, const std::string& address,
                                        bool linkIsOpen);

} // namespace pelto::SharePeople
