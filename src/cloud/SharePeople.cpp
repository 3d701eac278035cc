#include "cloud/SharePeople.h"

#include "base/Utf8Text.h"

#include <QCollator>
#include <QString>

#include <algorithm>

namespace pelto::SharePeople {

namespace {

using cloud::CloudError;
using cloud::CloudErrorCode;

std::optional<std::string> formatted(const std::optional<cloud::NameComponents>& name) {
    if (!name)
        return std::nullopt;
    // Each account writes its own name: read no more of it than a name can hold.
    return personName(name->givenName, name->familyName);
}

std::exception_ptr sharingError(CloudSharingError::Case c) {
    return std::make_exception_ptr(CloudSharingError(c));
}

/// The account behind a look-up, as a participant to be, and what went wrong.
std::pair<std::optional<cloud::Participant>, std::exception_ptr> ask(CloudSharing& sharing,
                                                                     const cloud::LookupInfo& info) {
    try {
        auto found = sharing.backend().lookUp({info}).at(0);
        if (!found)
            return {std::nullopt,
                    std::make_exception_ptr(CloudError(CloudErrorCode::unknownItem, "No account."))};
        cloud::Participant p;
        p.identity = *found;
        p.identity.lookupInfo = info;
        return {p, nullptr};
    } catch (...) {
        return {std::nullopt, std::current_exception()};
    }
}

cloud::Share requireShare(CloudSharing& sharing, const CloudProjectRef& ref) {
    auto share = sharing.share(ref);
    if (!share)
        throw CloudSharingError(CloudSharingError::Case::missingSnapshot);
    return *share;
}

} // namespace

bool isWaiting(const cloud::Participant& p) {
    if (p.role == cloud::ParticipantRole::owner)
        return false;
    return p.acceptanceStatus != cloud::AcceptanceStatus::accepted &&
           p.acceptanceStatus != cloud::AcceptanceStatus::removed;
}

std::string linkAccess(const cloud::Share& share) {
    switch (share.publicPermission) {
    case cloud::SharePermission::readOnly:
        return "view";
    case cloud::SharePermission::readWrite:
        return "edit";
    default:
        return "invited";
    }
}

std::string memberName(const std::optional<std::string>& accountName,
                       const std::optional<std::string>& lookup,
                       const std::optional<std::string>& remembered) {
    for (const auto* candidate : {&accountName, &lookup, &remembered}) {
        if (!*candidate)
            continue;
        const std::string_view kept = utf8Prefix(**candidate, kReadTextCodePoints);
        const QString t = QString::fromUtf8(kept.data(), static_cast<qsizetype>(kept.size())).trimmed();
        if (!t.isEmpty())
            return t.toStdString();
    }
    return ShareMember::unknownName;
}

std::vector<ShareMember> members(const cloud::Share& share,
                                 const std::map<std::string, std::string>& addresses,
                                 const std::set<std::string>& unchecked) {
    const auto& current = share.currentUserParticipant;
    const bool iOwn = current && current->role == cloud::ParticipantRole::owner;
    const std::optional<std::string> myID = current ? std::optional(current->participantID) : std::nullopt;
    std::vector<ShareMember> rows;
    for (const auto& p : share.participants) {
        if (p.role != cloud::ParticipantRole::owner && p.acceptanceStatus == cloud::AcceptanceStatus::removed)
            continue;
        ShareMember m;
        m.id = p.participantID;
        if (p.identity.userRecordName && *p.identity.userRecordName != cloud::kCurrentUserDefaultName)
            m.user = p.identity.userRecordName;
        const auto& look = p.identity.lookupInfo;
        auto remembered = addresses.find(p.participantID);
        m.name = memberName(formatted(p.identity.nameComponents),
                            look.emailAddress ? look.emailAddress : look.phoneNumber,
                            remembered == addresses.end() ? std::nullopt : std::optional(remembered->second));
        // The login where the store names the account: the address a participant was invited at is
        // the owner's typing, which an account may have reached by an address it no longer holds.
        if (m.user)
            m.identity = m.user;
        else if (look.emailAddress && !look.emailAddress->empty())
            m.identity = look.emailAddress;
        else if (look.phoneNumber && !look.phoneNumber->empty())
            m.identity = look.phoneNumber;
        m.role = p.role == cloud::ParticipantRole::owner             ? ShareMember::Role::owner
                 : p.permission == cloud::SharePermission::readWrite ? ShareMember::Role::edit
                                                                     : ShareMember::Role::view;
        m.pending = isWaiting(p);
        m.isMe = myID && *myID == p.participantID;
        m.notFound = iOwn && p.role != cloud::ParticipantRole::publicUser &&
                     p.role != cloud::ParticipantRole::owner &&
                     p.acceptanceStatus != cloud::AcceptanceStatus::accepted &&
                     p.acceptanceStatus != cloud::AcceptanceStatus::removed &&
                     !isKnown(p.identity.hasAccount, p.identity.userRecordName.has_value()) &&
                     unchecked.count(p.participantID) > 0;
        rows.push_back(std::move(m));
    }
    auto group = [](const ShareMember& m) {
        if (m.role == ShareMember::Role::owner)
            return 0;
        if (m.isMe)
            return 1;
        return m.pending ? 3 : 2;
    };
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(rows.begin(), rows.end(), [&](const ShareMember& a, const ShareMember& b) {
        if (group(a) != group(b))
            return group(a) < group(b);
        return collator.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
    });
    return rows;
}

std::exception_ptr lookupProblem(bool found, bool known, std::exception_ptr error) {
    if (!error)
        return found && known ? nullptr : sharingError(CloudSharingError::Case::noAccount);
    try {
        std::rethrow_exception(error);
    } catch (const CloudError& e) {
        if (e.code() == CloudErrorCode::unknownItem)
            return sharingError(CloudSharingError::Case::noAccount);
        return error;
    } catch (...) {
        return error;
    }
}

cloud::LookupInfo lookupInfo(const std::string& address) {
    cloud::LookupInfo info;
    if (address.find('@') != std::string::npos)
        info.emailAddress = address;
    else
        info.phoneNumber = address;
    return info;
}

cloud::Share save(CloudSharing& sharing, const cloud::Share& share) {
    cloud::Share owned = share;
    owned.zone.ownerName = cloud::kCurrentUserDefaultName;
    return sharing.backend().saveShare(owned);
}

std::string myUserRecordName(CloudSharing& sharing) {
    return sharing.backend().currentUserRecordName();
}

cloud::Participant lookUp(CloudSharing& sharing, const std::string& address) {
    sharing.requireAvailable();
    auto [person, problem] = ask(sharing, lookupInfo(address));
    if (!person)
        std::rethrow_exception(lookupProblem(false, false, problem));
    const bool known = isKnown(person->identity.hasAccount, person->identity.userRecordName.has_value());
    if (auto stop = lookupProblem(true, known, problem))
        std::rethrow_exception(stop);
    if (!person->identity.userRecordName)
        return *person;
    const std::string& name = *person->identity.userRecordName;
    bool own = name == cloud::kCurrentUserDefaultName;
    try {
        own = own || name == myUserRecordName(sharing);
    } catch (const std::exception&) {
    }
    if (own)
        throw CloudSharingError(CloudSharingError::Case::ownAddress);
    return *person;
}

cloud::Participant lookUpUser(CloudSharing& sharing, const std::string& userRecordName) {
    sharing.requireAvailable();
    cloud::LookupInfo info;
    info.userRecordName = userRecordName;
    auto [person, problem] = ask(sharing, info);
    if (person)
        return *person;
    if (problem)
        std::rethrow_exception(lookupProblem(false, false, problem));
    throw CloudSharingError(CloudSharingError::Case::noAccount);
}

Invited invite(CloudSharing& sharing, cloud::Participant participant, const std::string& address,
               bool canEdit, const CloudProjectRef& ref) {
    sharing.requireAvailable();
    const cloud::LookupInfo info = lookupInfo(address);
    participant.permission = canEdit ? cloud::SharePermission::readWrite : cloud::SharePermission::readOnly;
    participant.role = cloud::ParticipantRole::privateUser;
    participant.participantID.clear();
    cloud::Share share = requireShare(sharing, ref);
    std::set<std::string> before;
    for (const auto& p : share.participants)
        before.insert(p.participantID);
    share.participants.push_back(participant);
    Invited out{save(sharing, share), std::nullopt};
    for (const auto& p : out.share.participants)
        if (!before.count(p.participantID)) {
            out.invited = p;
            return out;
        }
    for (const auto& p : out.share.participants) {
        if (p.role == cloud::ParticipantRole::owner)
            continue;
        const bool sameUser = participant.identity.userRecordName &&
                              p.identity.userRecordName == participant.identity.userRecordName;
        if (sameUser || p.identity.lookupInfo == info) {
            out.invited = p;
            break;
        }
    }
    return out;
}

namespace {

template <class Change>
cloud::Share changeParticipant(CloudSharing& sharing, const std::string& participantID,
                               const CloudProjectRef& ref, Change change) {
    sharing.requireAvailable();
    cloud::Share share = requireShare(sharing, ref);
    auto it = std::find_if(share.participants.begin(), share.participants.end(),
                           [&](const cloud::Participant& p) { return p.participantID == participantID; });
    if (it == share.participants.end() || it->role == cloud::ParticipantRole::owner)
        return share;
    change(share, it);
    return save(sharing, share);
}

} // namespace

cloud::Share setRole(CloudSharing& sharing, const std::string& participantID, bool canEdit,
                     const CloudProjectRef& ref) {
    return changeParticipant(sharing, participantID, ref, [&](cloud::Share&, auto it) {
        it->permission = canEdit ? cloud::SharePermission::readWrite : cloud::SharePermission::readOnly;
    });
}

cloud::Share remove(CloudSharing& sharing, const std::string& participantID, const CloudProjectRef& ref) {
    return changeParticipant(sharing, participantID, ref,
                             [](cloud::Share& share, auto it) { share.participants.erase(it); });
}

void stopSharing(CloudSharing& sharing, const CloudProjectRef& ref) {
    sharing.backend().deleteZone({ref.zoneName, ref.ownerName});
}

std::string lookupReport(CloudSharing& sharing, const std::string& query) {
    if (!sharing.isAvailable())
        return "Sharing is not available in this build";
    cloud::LookupInfo info;
    if (query == "me") {
        try {
            info.userRecordName = myUserRecordName(sharing);
        } catch (const std::exception&) {
            return "not signed in to your sharing account";
        }
    } else if (query.rfind("id:", 0) == 0) {
        info.userRecordName = query.substr(3);
    } else {
        info = lookupInfo(query);
    }
    auto [person, problem] = ask(sharing, info);
    auto describe = [](std::exception_ptr e) -> std::string {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            return x.what();
        }
    };
    std::string out = std::string("person handed out: ") + (person ? "true" : "false");
    bool known = false;
    if (person) {
        known = isKnown(person->identity.hasAccount, person->identity.userRecordName.has_value());
        out += std::string("\nhasAccount: ") + (person->identity.hasAccount ? "true" : "false") +
               ", user record: " + (person->identity.userRecordName ? "true" : "false");
    }
    out += "\nerror: " + (problem ? describe(problem) : std::string("none"));
    auto stop = lookupProblem(person.has_value(), known, problem);
    out += "\nPelto: " + (stop ? "not invited (" + describe(stop) + ")" : std::string("can be invited"));
    return out;
}

std::string problem(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CloudError& e) {
        switch (e.code()) {
        case CloudErrorCode::networkUnavailable:
        case CloudErrorCode::networkFailure:
            return "No connection to your sharing service. Check the internet connection and try again.";
        case CloudErrorCode::notAuthenticated:
            return "Sign in to your sharing account under Preferences › Sharing Account…, then try again.";
        case CloudErrorCode::permissionFailure:
            return "Only the owner of this file can change who has access.";
        default:
            return e.what();
        }
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string inviteProblem(std::exception_ptr error, const std::string& address, bool linkIsOpen) {
    try {
        std::rethrow_exception(error);
    } catch (const CloudSharingError& e) {
        if (e.errorCase() != CloudSharingError::Case::noAccount)
            return problem(error);
    } catch (...) {
        return problem(error);
    }
    std::string text = "Your sharing service has no account for " + address + ". Nobody was invited. ";
    text += address.find('@') != std::string::npos
                ? "Check the spelling, or ask which address is"
                : "Check the number, with its country code (+49…), or ask for the address";
    text += " shown on their computer under Preferences › Sharing Account….";
    if (linkIsOpen)
        text += " Or copy the link and send it to them.";
    return text;
}

} // namespace pelto::SharePeople
