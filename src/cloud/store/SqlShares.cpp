#include "cloud/store/SqlBackend.h"

#include "base/Utf8Text.h"

#include <algorithm>
#include <set>

namespace pelto::cloud {

namespace {

std::string tooManyPeople() {
    return "A shared file can have at most " + std::to_string(kMaxParticipants) +
           " people besides its owner.";
}

std::string percentEncode(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

} // namespace

// ---- shares

std::string SqlBackend::shareURL(const std::string& token, const std::string& title) const {
    return "https://" + options_.shareHost + "/share/" + token + "#" + percentEncode(title);
}

std::vector<Participant> SqlBackend::participants(const std::string& owner, const std::string& zone) {
    std::vector<Participant> out;
    auto ownerRows = db().query(lookUpSql(), {std::monostate{}, std::monostate{}, owner});
    Participant o;
    o.participantID = "owner";
    o.role = ParticipantRole::owner;
    o.permission = SharePermission::readWrite;
    o.acceptanceStatus = AcceptanceStatus::accepted;
    o.identity.userRecordName = owner == user_ ? std::string(kCurrentUserDefaultName) : owner;
    o.identity.hasAccount = true;
    o.identity.lookupInfo.userRecordName = owner;
    if (!ownerRows.empty() && !ownerRows[0].isNull(1))
        o.identity.nameComponents =
            NameComponents{ownerRows[0].text(1), ownerRows[0].optText(2).value_or("")};
    out.push_back(std::move(o));
    // The names are each account's own, from its users row: the owner writes the participant rows, and
    // would otherwise put whatever name it likes beside another's login.
    auto rows = db().query(participantsSql(), {owner, zone, user_});
    for (const auto& row : rows) {
        // The owner is the zone's, listed above; the store never writes a participant as one.
        if (row.integer(4) == std::int64_t(ParticipantRole::owner) ||
            !isParticipantPermission(row.integer(5)))
            continue;
        Participant p;
        p.participantID = row.text(0);
        p.identity.userRecordName = row.optText(1);
        if (p.identity.userRecordName && *p.identity.userRecordName == user_)
            p.identity.userRecordName = kCurrentUserDefaultName;
        p.identity.hasAccount = !row.isNull(1);
        p.identity.lookupInfo.emailAddress = row.optText(2);
        p.identity.lookupInfo.phoneNumber = row.optText(3);
        if (!row.isNull(1) && row.isNull(2) && row.isNull(3))
            p.identity.lookupInfo.userRecordName = row.optText(1);
        p.role = ParticipantRole(row.integer(4));
        p.permission = SharePermission(row.integer(5));
        p.acceptanceStatus = AcceptanceStatus(row.integer(6));
        if (!row.isNull(7))
            p.identity.nameComponents = NameComponents{row.text(7), row.optText(8).value_or("")};
        out.push_back(std::move(p));
    }
    return out;
}

std::optional<Share> SqlBackend::fetchShare(Scope scope, const ZoneID& zone) {
    const auto lock = enter();
    try {
        Access a = access(scope, zone);
        auto rows =
            db().query("SELECT substr(token, 1, 64), substr(title, 1, 1024), substr(share_type, 1, 64), "
                       "public_permission, substr(change_tag, 1, 64) FROM shares "
                       "WHERE owner = ?1 AND zone = ?2",
                       {a.owner, zone.zoneName});
        if (rows.empty())
            return std::nullopt;
        Share s;
        s.zone = zone;
        s.title = rows[0].text(1);
        s.shareType = rows[0].text(2);
        s.publicPermission = SharePermission(rows[0].integer(3));
        s.changeTag = rows[0].text(4);
        s.url = shareURL(rows[0].text(0), s.title);
        s.participants = participants(a.owner, zone.zoneName);
        for (const auto& p : s.participants)
            if (p.identity.userRecordName == kCurrentUserDefaultName)
                s.currentUserParticipant = p;
        return s;
    } catch (const sql::SqlError& e) {
        sql::rethrowAsCloud(e);
    }
}

Share SqlBackend::saveShare(const Share& share) {
    if (utf8Length(share.title) > kMaxTitleCharacters)
        throw CloudError(CloudErrorCode::invalidArguments, "A shared file's title can have at most " +
                                                               std::to_string(kMaxTitleCharacters) +
                                                               " characters.");
    if (share.shareType != kDocumentShareType)
        throw CloudError(CloudErrorCode::invalidArguments,
                         std::string("A share is of the type \"") + kDocumentShareType + "\".");
    if (std::count_if(share.participants.begin(), share.participants.end(), [](const Participant& p) {
            return p.role != ParticipantRole::owner;
        }) > kMaxParticipants)
        throw CloudError(CloudErrorCode::invalidArguments, tooManyPeople());
    for (const auto& p : share.participants)
        if (p.role != ParticipantRole::owner && !isParticipantPermission(std::int64_t(p.permission)))
            throw CloudError(CloudErrorCode::invalidArguments,
                             "A participant can only view or edit the shared file.");
    for (const auto& p : share.participants)
        for (const auto* address : {&p.identity.lookupInfo.emailAddress, &p.identity.lookupInfo.phoneNumber})
            if (*address && utf8Length(**address) > kMaxAddressCharacters)
                throw CloudError(CloudErrorCode::invalidArguments, "An address can have at most " +
                                                                       std::to_string(kMaxAddressCharacters) +
                                                                       " characters.");
    const auto lock = enter();
    try {
        sql::Transaction t(db(), true);
        Access a = access(Scope::privateDatabase, share.zone);
        const std::string zone = share.zone.zoneName;
        auto existing =
            db().query("SELECT change_tag FROM shares WHERE owner = ?1 AND zone = ?2", {a.owner, zone});
        if (existing.empty()) {
            db().query(
                "INSERT INTO shares (owner, zone, token, title, share_type, public_permission, change_tag) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                {a.owner, zone, randomHex(16), share.title, share.shareType,
                 std::int64_t(share.publicPermission), randomHex(8)});
        } else {
            db().query(
                "UPDATE shares SET title = ?3, share_type = ?4, public_permission = ?5, change_tag = ?6 "
                "WHERE owner = ?1 AND zone = ?2",
                {a.owner, zone, share.title, share.shareType, std::int64_t(share.publicPermission),
                 randomHex(8)});
        }
        // Participants not in the list leave the share; the rest keep their acceptance.
        std::set<std::string> kept;
        std::int64_t position = 0;
        for (const auto& p : share.participants) {
            if (p.role == ParticipantRole::owner)
                continue;
            ++position;
            auto byID =
                p.participantID.empty()
                    ? std::vector<sql::Row>{}
                    : db().query("SELECT participant_id FROM participants WHERE owner = ?1 AND zone = ?2 "
                                 "AND participant_id = ?3",
                                 {a.owner, zone, p.participantID});
            if (!byID.empty()) {
                db().query(
                    "UPDATE participants SET permission = ?4, position = ?5 WHERE owner = ?1 AND zone = ?2 "
                    "AND participant_id = ?3",
                    {a.owner, zone, p.participantID, std::int64_t(p.permission), position});
                kept.insert(p.participantID);
                continue;
            }
            auto who = lookUp({p.identity.lookupInfo}).at(0);
            auto opt = [](const std::optional<std::string>& s) -> sql::Value {
                if (s)
                    return *s;
                return std::monostate{};
            };
            std::optional<std::string> userName = who ? who->userRecordName : std::nullopt;
            if (userName && *userName == user_)
                continue; // the owner is not a participant of their own share
            if (userName) {
                auto same =
                    db().query("SELECT participant_id FROM participants WHERE owner = ?1 AND zone = ?2 "
                               "AND user_name = ?3",
                               {a.owner, zone, *userName});
                if (!same.empty()) {
                    db().query("UPDATE participants SET permission = ?4, position = ?5 WHERE owner = ?1 AND "
                               "zone = ?2 AND participant_id = ?3",
                               {a.owner, zone, same[0].text(0), std::int64_t(p.permission), position});
                    kept.insert(same[0].text(0));
                    continue;
                }
            }
            // Counted as the server counts them, for what another program left in the file too.
            if (db().query("SELECT count(*) FROM participants WHERE owner = ?1 AND zone = ?2",
                           {a.owner, zone})
                    .at(0)
                    .integer(0) >= kMaxParticipants)
                throw CloudError(CloudErrorCode::limitExceeded, tooManyPeople());
            const std::string id = randomHex(8);
            std::optional<NameComponents> names = who ? who->nameComponents : std::nullopt;
            if (names)
                names = NameComponents{std::string(utf8Prefix(names->givenName, kMaxNameCharacters)),
                                       std::string(utf8Prefix(names->familyName, kMaxNameCharacters))};
            db().query(
                "INSERT INTO participants (owner, zone, participant_id, user_name, email, phone, role, "
                "permission, acceptance, given, family, position) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
                "?9, "
                "?10, ?11, ?12)",
                {a.owner, zone, id, opt(userName), opt(p.identity.lookupInfo.emailAddress),
                 opt(p.identity.lookupInfo.phoneNumber), std::int64_t(ParticipantRole::privateUser),
                 std::int64_t(p.permission), std::int64_t(AcceptanceStatus::pending),
                 names ? sql::Value(names->givenName) : sql::Value(std::monostate{}),
                 names ? sql::Value(names->familyName) : sql::Value(std::monostate{}), position});
            kept.insert(id);
        }
        for (const auto& row :
             db().query("SELECT participant_id, role FROM participants WHERE owner = ?1 AND zone = ?2",
                        {a.owner, zone})) {
            // Public users who opened the link stay unless the link closes.
            const bool publicUser = row.integer(1) == std::int64_t(ParticipantRole::publicUser);
            if (kept.count(row.text(0)) || (publicUser && share.publicPermission != SharePermission::none))
                continue;
            db().query(participantDeleteSql(), {a.owner, zone, row.text(0)});
        }
        if (share.publicPermission != SharePermission::none)
            db().query("UPDATE participants SET permission = ?3 WHERE owner = ?1 AND zone = ?2 AND role = ?4",
                       {a.owner, zone, std::int64_t(share.publicPermission),
                        std::int64_t(ParticipantRole::publicUser)});
        markShareChanged(a.owner, zone);
        t.commit();
    } catch (const sql::SqlError& e) {
        sql::rethrowAsCloud(e);
    }
    auto saved = fetchShare(Scope::privateDatabase, share.zone);
    return *saved;
}

void SqlBackend::markShareChanged(const std::string& owner, const std::string& zone) {
    // The share shows in the zone's change feed as one record, so copies that follow the feed learn
    // of a changed role or link as the change lands rather than at their next look at the share. The
    // record carries nothing to trust: readers fetch the share itself, which only the owner writes.
    const double t = now();
    db().query(
        "INSERT INTO records (owner, zone, name, type, fields, client, change_tag, created, modified, "
        "creator, modifier, seq) VALUES (?1, ?2, ?3, ?4, ?5, NULL, ?6, ?7, ?7, ?8, ?8, 0) "
        "ON CONFLICT (owner, zone, name) DO UPDATE SET type = excluded.type, fields = excluded.fields, "
        "change_tag = excluded.change_tag, modified = excluded.modified, modifier = excluded.modifier",
        {owner, zone, std::string(kZoneWideShareName), std::string(kShareRecordType), Bytes{encodeFields({})},
         randomHex(8), t, user_});
}

ShareMetadata SqlBackend::shareMetadata(const std::string& url) {
    const auto lock = enter();
    const std::string prefix = "https://" + options_.shareHost + "/share/";
    if (url.rfind(prefix, 0) != 0)
        throw CloudError(CloudErrorCode::unknownItem, "This is not a share link.");
    std::string token = url.substr(prefix.size());
    token = token.substr(0, token.find('#'));
    try {
        auto rows = db().query(shareByTokenSql(), {token});
        if (rows.empty())
            throw CloudError(CloudErrorCode::unknownItem, "The share does not exist.");
        ShareMetadata m;
        m.url = url;
        const std::string owner = rows[0].text(0);
        m.share.zone = {rows[0].text(1), owner == user_ ? std::string(kCurrentUserDefaultName) : owner};
        m.share.title = rows[0].text(2);
        m.share.shareType = rows[0].text(3);
        m.share.publicPermission = SharePermission(rows[0].integer(4));
        m.share.url = shareURL(token, m.share.title);
        if (owner == user_) {
            m.participantRole = ParticipantRole::owner;
            m.participantStatus = AcceptanceStatus::accepted;
            m.participantPermission = SharePermission::readWrite;
            return m;
        }
        auto mine =
            db().query("SELECT role, permission, acceptance FROM participants WHERE owner = ?1 AND zone = ?2 "
                       "AND user_name = ?3",
                       {owner, rows[0].text(1), user_});
        // A row holding a permission the store never writes admits nobody.
        std::erase_if(mine, [](const sql::Row& row) { return !isParticipantPermission(row.integer(1)); });
        if (!mine.empty()) {
            m.participantRole = ParticipantRole(mine[0].integer(0));
            m.participantPermission = SharePermission(mine[0].integer(1));
            m.participantStatus = AcceptanceStatus(mine[0].integer(2));
        } else if (m.share.publicPermission != SharePermission::none) {
            m.participantRole = ParticipantRole::publicUser;
            m.participantPermission = m.share.publicPermission;
            m.participantStatus = AcceptanceStatus::unknown;
        } else {
            throw CloudError(CloudErrorCode::permissionFailure, "You are not invited to this share.");
        }
        return m;
    } catch (const sql::SqlError& e) {
        sql::rethrowAsCloud(e);
    }
}

std::vector<std::string> SqlBackend::invitingOwners() {
    const auto lock = enter();
    std::vector<std::string> out;
    try {
        // Row security lets a participant read the rows that name it, and no others.
        auto rows =
            db().query("SELECT DISTINCT substr(owner, 1, 63) FROM participants WHERE user_name = ?1 AND "
                       "acceptance = ?2 AND owner <> ?1 ORDER BY 1 LIMIT 64",
                       {user_, static_cast<std::int64_t>(AcceptanceStatus::pending)});
        for (const auto& row : rows)
            out.push_back(row.text(0));
    } catch (const sql::SqlError& e) {
        sql::rethrowAsCloud(e);
    }
    return out;
}

void SqlBackend::acceptShare(const ShareMetadata& metadata) {
    const auto lock = enter();
    auto m = shareMetadata(metadata.url);
    if (m.participantRole == ParticipantRole::owner)
        return;
    std::string token = m.url.substr(m.url.find("/share/") + 7);
    token = token.substr(0, token.find('#'));
    try {
        admit(token);
    } catch (const sql::SqlError& e) {
        sql::rethrowAsCloud(e);
    }
}

std::vector<std::optional<UserIdentity>> SqlBackend::lookUp(const std::vector<LookupInfo>& infos) {
    const auto lock = enter();
    std::vector<std::optional<UserIdentity>> out;
    auto opt = [](const std::optional<std::string>& s) -> sql::Value {
        if (s && !s->empty())
            return *s;
        return std::monostate{};
    };
    try {
        for (const auto& info : infos) {
            std::optional<std::string> name = info.userRecordName;
            if (name && *name == kCurrentUserDefaultName)
                name = user_;
            // A number finds its account in whatever form it is typed; one that is no number finds
            // nobody.
            sql::Value phone = opt(info.phoneNumber);
            if (info.phoneNumber && !info.phoneNumber->empty())
                phone = normalPhone(*info.phoneNumber).value_or("-");
            if (!std::holds_alternative<std::monostate>(phone) ||
                !std::holds_alternative<std::monostate>(opt(info.emailAddress)))
                countLookUp();
            auto rows = db().query(lookUpSql(), {opt(info.emailAddress), phone, opt(name)});
            if (rows.empty()) {
                out.emplace_back();
                continue;
            }
            UserIdentity id;
            id.userRecordName = rows[0].text(0);
            id.hasAccount = true;
            id.lookupInfo = info;
            if (!rows[0].isNull(1))
                id.nameComponents = NameComponents{rows[0].text(1), rows[0].optText(2).value_or("")};
            out.push_back(std::move(id));
        }
    } catch (const sql::SqlError& e) {
        sql::rethrowAsCloud(e);
    }
    return out;
}

} // namespace pelto::cloud
