// Addresses that could pass for another account's, a participant's permission, and what reaches the
// store around its administrator's scripts and its record logic, on both stores. mallory and peggy are
// the accounts whose addresses these tests give and take (test-postgres.sh); alice, bob and oscar hold
// the addresses they imitate. Each test gives the addresses it changed back.

#include "HostileAccounts.h"

#include "cloud/store/SqlBackend.h"

#include <cctype>

namespace hostileaddressestest {

using namespace pelto::cloud;
using namespace pelto::cloud::testing;
using hostileaccounttest::account;
using hostileaccounttest::administer;
using hostileaccounttest::HostileAccounts;
using hostileaccounttest::Raw;
using hostileaccounttest::runScript;

/// The account an address look-up answers, or none.
std::optional<std::string> found(Backend& store, const std::string& email) {
    const auto who = store.lookUp({{email, std::nullopt, std::nullopt}}).at(0);
    return who ? who->userRecordName : std::nullopt;
}

// An address is checked, kept and compared in its compatibility form and in any letter case, and none
// is given whose confusable skeleton another account's address has, as shown: in its key form,
// lower-cased, where a capital I never shows to pass for an l.
TEST_P(HostileAccounts, AnAddressThatPassesForAnothersInAnyFormOrCaseIsRefused) {
    auto mallory = account(*world, *alice, "mallory");
    auto oscar = account(*world, *alice, "oscar");
    auto peggy = account(*world, *alice, "peggy");
    const std::string peggyName = peggy->currentUserRecordName(), oscarName = oscar->currentUserRecordName();
    const std::string taken = "Another account already has this e-mail address",
                      alike = "Another account already has an e-mail address that could pass for this one";
    struct Case {
        const char* what;
        std::string email;
        std::string refusal; ///< a part of the administrator's message; empty where the address is given
    };
    const std::vector<Case> cases{
        {"fullwidth letters", "\xEF\xBD\x82\xEF\xBD\x8F\xEF\xBD\x82@example.org", taken},
        {"mathematical letters", "\xF0\x9D\x96\xBB\xF0\x9D\x97\x88\xF0\x9D\x96\xBB@example.org", taken},
        {"a fullwidth @",
         "bob\xEF\xBC\xA0"
         "example.org",
         taken},
        // Unicode's prototype of a small tone six is itself and of a small palochka an i, but of their
        // capitals a B and an l: judged by both cases, "ƅob" passes for bob and "аӏісе" (wholly
        // Cyrillic, drawn as "alice" in the interface's typeface) for alice.
        {"a Latin tone six for b", "\xC6\x85ob@example.org", alike},
        {"a wholly Cyrillic local part with a palochka",
         "\xD0\xB0\xD3\x8F\xD1\x96\xD1\x81\xD0\xB5@example.org", alike},
        // A combining mark that makes no letter of Latin with the one before it counts as a script of
        // its own.
        {"a combining diaeresis over bob's b", "b\xCC\x88ob@example.org", "mixes"},
        {"an emoji inside bob's name", "bob\xF0\x9F\x8E\xA8@example.org", "mixes"},
        {"an emoji name", "\xF0\x9F\x8E\xA8@example.org", ""},
        // Each could be an i or an l: more than the 1024 texts checked.
        {"eleven Cyrillic palochkas",
         "\xD3\x8F\xD3\x8F\xD3\x8F\xD3\x8F\xD3\x8F\xD3\x8F\xD3\x8F\xD3\x8F\xD3\x8F\xD3\x8F\xD3\x8F@example."
         "org",
         "too many letters that could pass for others"},
        {"a wholly Cyrillic local part", "\xD0\xBE\xD1\x95\xD1\x81\xD0\xB0\xD0\xB3@example.org", alike},
        {"a zero for an o", "0scar@example.org", alike},
        {"a zero for an o in capitals", "0SCAR@example.org", alike},
        {"rn for m", "rnallory@example.org", alike},
        {"bob's address in capitals", "BOB@EXAMPLE.ORG", taken},
        {"a trailing dot", "bob@example.org.", "ends in a dot"},
        {"capitals with umlauts",
         "\xC3\x96"
         "D\xC3\x96N@example.org",
         ""},
    };
    for (const auto& c : cases) {
        const std::string message = administer(*world, "peggy", c.email, std::nullopt);
        if (c.refusal.empty())
            EXPECT_EQ(message, "") << c.what;
        else
            EXPECT_NE(message.find(c.refusal), std::string::npos) << c.what << ": " << message;
    }
    // The same address in other letters and forms belongs to the one account that holds it.
    EXPECT_NE(administer(*world, "oscar",
                         "\xC3\xB6"
                         "d\xC3\xB6n@example.org",
                         std::nullopt)
                  .find(taken),
              std::string::npos)
        << "a second account took \"ödön\" beside \"ÖDÖN\"";
    struct Lookup {
        std::string email;
        std::optional<std::string> found;
    };
    const std::vector<Lookup> lookups{
        {"\xC3\xB6"
         "d\xC3\xB6n@example.org",
         peggyName},
        {"\xC3\x96"
         "d\xC3\xB6n@example.org",
         peggyName},
        {"\xC3\x96"
         "D\xC3\x96N@example.org",
         peggyName},
        {"\xEF\xBD\x8F\xEF\xBD\x93\xEF\xBD\x83\xEF\xBD\x81\xEF\xBD\x92@example.org", oscarName},
        {"OSCAR@example.org", oscarName},
        {"\xC6\x85ob@example.org", std::nullopt},
        {"bob@example.org.", std::nullopt},
    };
    for (const auto& l : lookups)
        EXPECT_EQ(found(*oscar, l.email), l.found) << l.email;
    EXPECT_EQ(administer(*world, "peggy", "peggy@example.org", std::nullopt), "");
    EXPECT_EQ(administer(*world, "oscar", "oscar@example.org", std::nullopt), "");
}

// Honest addresses that differ in a letter that no form they are shown in makes alike are two
// addresses, however they are given; those whose shown forms pass for each other are refused, and the
// address is kept and shown in its key form.
TEST_P(HostileAccounts, HonestAddressesThatDifferAsShownAreTwoAndAreKeptInTheirKeyForm) {
    // Accounts of its own: the others' addresses are other tests' fixtures, and those run beside it.
    const std::string holderName = uniqueName("holder_"), giverName = uniqueName("giver_");
    std::vector<std::unique_ptr<Backend>> opened;
    for (const std::string& name : {holderName, giverName}) {
        if (world->kind() == StoreKind::postgres) {
            ASSERT_EQ(runScript(*world, "postgres-account.sh", {name}), "");
        }
        opened.push_back(world->open(name));
    }
    Backend& holder = *opened[0];
    Backend& giver = *opened[1];
    const std::string alike = "could pass for this one";
    struct Pair {
        std::string held, given;
        std::string refusal; ///< a part of the refusal of the second; empty where it is given
        const char* why;
    };
    const std::string mixes = "mixes the letters of two scripts";
    const std::vector<Pair> pairs{
        {"neil", "nell", "", "ASCII letters show small: no capital I passes for the l"},
        {"ian", "lan", "", "an i is no l as shown"},
        {"ali", "all", "", "an i is no l as shown"},
        {"mail", "mall", "", "an i is no l as shown"},
        {"li", "il", "", "an i is no l as shown"},
        {"sales", "saies", "", "an i is no l as shown"},
        {"Neil", "nell", "", "kept small, so the capital given never shows"},
        {"SALES", "saies", "", "kept small, so the capital given never shows"},
        {"tim", "tirn", alike, "\"rn\" is Unicode's prototype of \"m\""},
        {"TIM", "tirn", alike, "\"rn\" is Unicode's prototype of \"m\", in any case given"},
        {"1an", "lan", alike, "a one is Unicode's prototype of an l"},
        {"alice", "\xD0\xB0\xD3\x8F\xD1\x96\xD1\x81\xD0\xB5", alike,
         "wholly Cyrillic: its small palochka's capital passes for the l, its dotted i for the i"},
        {"li", "\xD3\x8F\xD1\x96", alike, "Cyrillic palochka and dotted i, each an i or an l in one case"},
        {"bob", "\xC6\x85ob", alike, "the capital of a tone six is Unicode's prototype of B"},
        {"lan",
         "\xC4\xB1"
         "an",
         alike, "the capital of a dotless i is an I, which passes for an l"},
        {"ian", "\xCE\xB9\xCE\xB1\xCE\xBD", alike,
         "wholly Greek: iota, alpha and nu pass for i, a and n (its capital)"},
        {"strasse",
         "stra\xC3\x9F"
         "e",
         alike, "the capitals of a sharp s are SS"},
        {"b\xC3\xB6"
         "b",
         "\xC6\x85o\xCC\x88"
         "b",
         alike, "a tone six passing for a b, beside a combining diaeresis read in its composed form"},
        {"b\xC3\xB6"
         "b",
         "bo\xCC\x88"
         "b",
         "already has this e-mail address",
         "a combining diaeresis after an o is the same address as an o with a diaeresis"},
        {"bob",
         "b\xC3\xB6"
         "b",
         "", "the diaeresis shows"},
        {"neil", "n\xC3\xA9il", "", "the accent shows, in either case"},
        {"\xD0\xBD\xD0\xB8\xD0\xBD\xD0\xB0", "hiha", "",
         "a Cyrillic i (\"и\") passes for no Latin letter, so the Cyrillic name reads only as shown"},
        {"\xD0\xBD\xD0\xB8\xD0\xBD\xD0\xB0", "\xD0\xBD\xD0\xB8\xD0\xBA\xD0\xB0", "",
         "Cyrillic letters without Latin look-alikes read as shown"},
        {"\xF0\x9F\x8E\xA8", "\xF0\x9F\x96\x8C", "", "two emoji that differ"},
        {"\xF0\x9F\x8E\xA8", "bob\xF0\x9F\x8E\xA8", mixes, "an emoji is no Latin letter"},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.held + " beside " + p.given + ": " + p.why);
        const std::string held = holderName + "." + p.held + "@example.org";
        ASSERT_EQ(administer(*world, holderName, held, std::nullopt), "");
        const std::string message =
            administer(*world, giverName, holderName + "." + p.given + "@example.org", std::nullopt);
        if (p.refusal.empty())
            EXPECT_EQ(message, "");
        else
            EXPECT_NE(message.find(p.refusal), std::string::npos) << message;
        EXPECT_EQ(found(*alice, held), holder.currentUserRecordName());
        EXPECT_EQ(administer(*world, giverName, "", std::nullopt), "");
    }
    // Kept and shown in the key form: no capital shows.
    const std::string shown = holderName + ".neil.ivy@example.org";
    ASSERT_EQ(administer(*world, holderName, holderName + ".Neil.Ivy@Example.ORG", std::nullopt), "");
    Share s;
    s.zone = {uniqueName("project-"), kCurrentUserDefaultName};
    giver.saveZone(s.zone);
    s.title = "Plans";
    s.shareType = "pelto.document";
    Participant invited;
    invited.identity.lookupInfo.emailAddress = holderName + ".Neil.Ivy@EXAMPLE.org";
    s.participants.push_back(invited);
    s = giver.saveShare(s);
    const auto listed = giver.fetchShare(Scope::privateDatabase, s.zone);
    ASSERT_TRUE(listed);
    bool listedAddress = false;
    for (const auto& p : listed->participants)
        if (p.role != ParticipantRole::owner && p.identity.lookupInfo.emailAddress) {
            EXPECT_EQ(*p.identity.lookupInfo.emailAddress, shown);
            listedAddress = true;
        }
    EXPECT_TRUE(listedAddress) << "the invitation's address is not listed";
    if (world->kind() == StoreKind::postgres) {
        PostgresBackend admin("host=" + postgresHost() + " dbname=pelto user=pelto_admin");
        EXPECT_EQ(admin.rawQuery("SELECT email FROM users WHERE name = ?1", {holderName}).at(0).text(0),
                  shown);
        giver.deleteZone(s.zone);
    }
    EXPECT_EQ(administer(*world, holderName, "", std::nullopt), "");
}

// An invitation to an address that nobody held yet is answered by the account the administrator then
// gives it to, in whatever form and letter case each was written: the invitation's row, with the
// permission it gave, not the open link's.
TEST_P(HostileAccounts, AnInvitationToAnAddressIsAcceptedByItsHolderInAnyCase) {
    auto mallory = account(*world, *alice, "mallory");
    // An account and an address of its own: the fixtures' addresses are what the tests beside it change.
    const std::string holder = uniqueName("holder_"), tag = randomHex(4);
    std::string upperTag = tag;
    for (char& c : upperTag)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (world->kind() == StoreKind::postgres) {
        ASSERT_EQ(runScript(*world, "postgres-account.sh", {holder}), "");
    }
    auto invitee = world->open(holder);
    Share s;
    s.zone = {uniqueName("project-"), kCurrentUserDefaultName};
    mallory->saveZone(s.zone);
    s.title = "Plans";
    s.shareType = "pelto.document";
    s.publicPermission = SharePermission::readOnly;
    Participant invited;
    invited.identity.lookupInfo.emailAddress = "\xC3\xB6"
                                               "d\xC3\xB6n-" +
                                               tag + "@example.org";
    invited.permission = SharePermission::readWrite;
    s.participants.push_back(invited);
    s = mallory->saveShare(s);
    ASSERT_EQ(administer(*world, holder,
                         "\xC3\x96"
                         "D\xC3\x96N-" +
                             upperTag + "@example.org",
                         std::nullopt),
              "");
    invitee->acceptShare(invitee->shareMetadata(s.url));
    const auto seen =
        invitee->fetchShare(Scope::sharedDatabase, {s.zone.zoneName, mallory->currentUserRecordName()});
    ASSERT_TRUE(seen);
    ASSERT_TRUE(seen->currentUserParticipant);
    EXPECT_EQ(seen->currentUserParticipant->role, ParticipantRole::privateUser);
    EXPECT_EQ(seen->currentUserParticipant->permission, SharePermission::readWrite);
}

// A participant views or edits: the owner writes no other permission, through the store or around it,
// and a row holding another grants nothing and is not listed.
TEST_P(HostileAccounts, AParticipantOnlyViewsOrEdits) {
    auto mallory = account(*world, *alice, "mallory");
    auto victor = account(*world, *alice, "victor");
    Share s;
    s.zone = {uniqueName("project-"), kCurrentUserDefaultName};
    mallory->saveZone(s.zone);
    s.title = "Budget";
    s.shareType = "pelto.document";
    Participant invited;
    invited.identity.lookupInfo.emailAddress = "victor@example.org";
    s.participants.push_back(invited);
    s = mallory->saveShare(s);
    victor->acceptShare(victor->shareMetadata(s.url));
    const ZoneID victorsView{s.zone.zoneName, mallory->currentUserRecordName()};
    ASSERT_TRUE(victor->fetchShare(Scope::sharedDatabase, victorsView));

    const std::vector<std::int64_t> unknown{-1, 0, 3, 99};
    for (const std::int64_t value : unknown) {
        SCOPED_TRACE(value);
        Share changed = *mallory->fetchShare(Scope::privateDatabase, s.zone);
        for (auto& p : changed.participants)
            if (p.role != ParticipantRole::owner)
                p.permission = SharePermission(value);
        try {
            mallory->saveShare(changed);
            ADD_FAILURE() << "the store took a participant's permission " << value;
        } catch (const CloudError& e) {
            EXPECT_EQ(e.code(), CloudErrorCode::invalidArguments);
            EXPECT_EQ(std::string(e.what()), "A participant can only view or edit the shared file.");
        }
        auto malloryRaw = std::make_unique<Raw>(*world, "mallory");
        const bool written = malloryRaw->run("UPDATE participants SET permission = ?2 WHERE owner = "
                                             "'mallory' AND zone = ?1 AND user_name = 'victor'",
                                             {s.zone.zoneName, value});
        if (world->kind() == StoreKind::postgres) {
            EXPECT_FALSE(written) << "the server took a participant's permission " << value;
            continue;
        }
        ASSERT_TRUE(written);
        // The one-machine store's file is any profile's to write: the row grants nothing and is not listed.
        EXPECT_THROW(victor->fetchShare(Scope::sharedDatabase, victorsView), CloudError);
        const auto listed = mallory->fetchShare(Scope::privateDatabase, s.zone);
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed->participants.size(), 1u) << "the row is listed";
        ASSERT_TRUE(
            malloryRaw->run("UPDATE participants SET permission = 1 WHERE owner = 'mallory' AND zone = ?1",
                            {s.zone.zoneName}));
    }
    // The values the program means still go through.
    for (const SharePermission meant : {SharePermission::readWrite, SharePermission::readOnly}) {
        Share changed = *mallory->fetchShare(Scope::privateDatabase, s.zone);
        for (auto& p : changed.participants)
            if (p.role != ParticipantRole::owner)
                p.permission = meant;
        mallory->saveShare(changed);
        const auto seen = victor->fetchShare(Scope::sharedDatabase, victorsView);
        ASSERT_TRUE(seen);
        ASSERT_TRUE(seen->currentUserParticipant);
        EXPECT_EQ(seen->currentUserParticipant->permission, meant);
    }
}

// What reaches the users table around the administrator's scripts is checked as they check it: on the
// server by its trigger, whoever writes; on the one-machine store, whose file the machine's user writes
// with sqlite3, when a program next opens it, which names in its log what it cleared.
TEST_P(HostileAccounts, AddressesWrittenAroundTheScriptsAreCheckedToo) {
    auto mallory = account(*world, *alice, "mallory");
    auto peggy = account(*world, *alice, "peggy");
    struct Write {
        const char* what;
        std::string statement;
        std::string account; ///< whose address the check clears
    };
    const std::vector<Write> writes{
        {"a look-alike of bob's address", "UPDATE users SET email = 'b0b@example.org' WHERE name = 'mallory'",
         "mallory"},
        {"a phone number without its country code",
         "UPDATE users SET phone = '555 PEGGY' WHERE name = 'peggy'", "peggy"},
    };
    if (world->kind() == StoreKind::postgres) {
        PostgresBackend admin("host=" + postgresHost() + " dbname=pelto user=pelto_admin");
        for (const auto& w : writes)
            EXPECT_THROW(admin.rawQuery(w.statement), sql::SqlError) << w.what;
    } else {
        Raw shell(*world, "mallory");
        for (const auto& w : writes)
            ASSERT_TRUE(shell.run(w.statement)) << w.what;
        ::testing::internal::CaptureStderr();
        auto opened = world->open("carol");
        const std::string log = ::testing::internal::GetCapturedStderr();
        for (const auto& w : writes)
            EXPECT_NE(log.find("cleared the " +
                               std::string(w.account == "peggy" ? "phone number" : "e-mail address") +
                               " of the account \"" + w.account + "\""),
                      std::string::npos)
                << w.what << " was cleared without a word: " << log;
    }
    EXPECT_EQ(found(*alice, "b0b@example.org"), std::nullopt);
    EXPECT_EQ(found(*alice, "bob@example.org"), bob->currentUserRecordName());
    const auto byPhone = alice->lookUp({{std::nullopt, "555 PEGGY", std::nullopt}}).at(0);
    EXPECT_FALSE(byPhone);
    EXPECT_EQ(administer(*world, "mallory", "mallory@example.org", std::nullopt), "");
}

// An administrator role that neither owns the schema nor is a superuser makes accounts and gives
// addresses with the scripts, given what the store's README names; the store's checks still hold.
TEST_P(HostileAccounts, AnAdministratorWhoIsNoSuperuserMakesAccountsAndGivesAddresses) {
    if (world->kind() != StoreKind::postgres)
        GTEST_SKIP() << "the one-machine store's administrator is the machine's user";
    const std::string steward = uniqueName("steward_"), newcomer = uniqueName("newcomer_");
    {
        PostgresBackend admin("host=" + postgresHost() + " dbname=pelto user=pelto_admin");
        admin.rawQuery("CREATE ROLE " + steward + " LOGIN CREATEROLE BYPASSRLS");
        admin.rawQuery("GRANT USAGE ON SCHEMA public TO " + steward);
        admin.rawQuery("GRANT SELECT, INSERT, UPDATE ON users TO " + steward);
        admin.rawQuery("GRANT SELECT, DELETE ON records TO " + steward);
    }
    EXPECT_EQ(
        runScript(*world, "postgres-account.sh", {newcomer, "--email", newcomer + "@example.org"}, steward),
        "");
    EXPECT_EQ(found(*alice, newcomer + "@example.org"), newcomer);
    // A number of its own: the server outlives one run of the test.
    const std::string phone =
        "+1 555 " + std::to_string(1'000'000 + std::stoul(randomHex(3), nullptr, 16) % 9'000'000);
    EXPECT_EQ(runScript(*world, "postgres-address.sh", {newcomer, "--phone", phone}, steward), "");
    const std::string refusal =
        runScript(*world, "postgres-address.sh", {newcomer, "--email", "b0b@example.org"}, steward);
    EXPECT_NE(refusal.find("could pass for this one"), std::string::npos) << refusal;
    EXPECT_EQ(runScript(*world, "postgres-address.sh", {newcomer, "--email", ""}, steward), "");
    EXPECT_EQ(found(*alice, newcomer + "@example.org"), std::nullopt);
}

// A store upgraded from before owners were stopped keeps none of what they forged: rows naming another
// account the owner go, and a joined row that nothing shows its account accepted (it never bound a client
// number nor wrote in the zone) waits again; a permission the program never means becomes viewing. Each
// is named in a warning. Played on a database of its own, which the upgrade takes for one made before.
TEST_P(HostileAccounts, TheMembersUpgradeKeepsNothingAnOwnerForged) {
    if (world->kind() != StoreKind::postgres)
        GTEST_SKIP() << "the one-machine store never listed what its owner forged";
    const std::string database = uniqueName("upgrade_");
    PostgresBackend("host=" + postgresHost() + " dbname=pelto user=pelto_admin")
        .rawQuery("CREATE DATABASE " + database);
    const std::string schema = std::string(PELTO_CLOUD_SCRIPTS) + "/postgres-schema.sql";
    ASSERT_EQ(runScript(*world, "psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-f", schema}, "pelto_admin",
                        database),
              "");
    {
        PostgresBackend old("host=" + postgresHost() + " dbname=" + database + " user=pelto_admin");
        // As the store stood before: no check of joined rows yet, no bound on permissions, and the rows an
        // owner wrote then.
        for (const char* statement : {
                 "DROP TABLE IF EXISTS pelto_upgrades",
                 "ALTER TABLE participants DROP CONSTRAINT IF EXISTS participants_permission_known",
                 "INSERT INTO users (name) VALUES ('mallory'), ('oscar'), ('victor'), ('wendy'), ('trudy')",
                 "INSERT INTO zones (owner, name, generation) VALUES ('mallory', 'z', 1)",
                 "INSERT INTO shares (owner, zone, token, title, share_type, public_permission, change_tag) "
                 "VALUES ('mallory', 'z', 't', 'Budget', 'pelto.document', 0, 'c')",
                 "INSERT INTO participants (owner, zone, participant_id, user_name, role, permission, "
                 "acceptance) "
                 "VALUES ('mallory', 'z', 'second-owner', 'oscar', 0, 2, 2), "
                 "('mallory', 'z', 'forged-join', 'victor', 1, 2, 2), "
                 "('mallory', 'z', 'real-join', 'wendy', 1, 2, 2), "
                 "('mallory', 'z', 'odd-permission', 'trudy', 1, 99, 1)",
                 // wendy's copy wrote in the zone: it bound a client number there.
                 "INSERT INTO client_bindings (owner, zone, client, user_name) VALUES ('mallory', 'z', 7, "
                 "'wendy')",
             })
            old.rawQuery(statement);
    }
    const std::string upgrade = std::string(PELTO_CLOUD_SCRIPTS) + "/postgres-upgrade-members.sql";
    std::string warnings;
    ASSERT_EQ(runScript(*world, "psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-f", upgrade}, "pelto_admin",
                        database, &warnings),
              "");
    {
        PostgresBackend upgraded("host=" + postgresHost() + " dbname=" + database + " user=pelto_admin");
        std::map<std::string, std::pair<std::int64_t, std::int64_t>> rows;
        for (const auto& row :
             upgraded.rawQuery("SELECT participant_id, acceptance, permission FROM participants"))
            rows[row.text(0)] = {row.integer(1), row.integer(2)};
        const std::map<std::string, std::pair<std::int64_t, std::int64_t>> expected{
            {"forged-join", {1, 2}}, {"real-join", {2, 2}}, {"odd-permission", {1, 1}}};
        EXPECT_EQ(rows, expected);
        EXPECT_THROW(
            upgraded.rawQuery("UPDATE participants SET permission = -1 WHERE participant_id = 'real-join'"),
            sql::SqlError);
    }
    for (const char* named : {"victor", "trudy", "Removed 1 participant rows"})
        EXPECT_NE(warnings.find(named), std::string::npos)
            << named << " is not in the warnings: " << warnings;
    PostgresBackend("host=" + postgresHost() + " dbname=pelto user=pelto_admin")
        .rawQuery("DROP DATABASE " + database + " WITH (FORCE)");
}

std::string utf8Of(char32_t c) {
    std::string text;
    if (c < 0x80) {
        text += char(c);
    } else if (c < 0x800) {
        text += char(0xC0 | (c >> 6));
        text += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += char(0xE0 | (c >> 12));
        text += char(0x80 | ((c >> 6) & 0x3F));
        text += char(0x80 | (c & 0x3F));
    } else {
        text += char(0xF0 | (c >> 18));
        text += char(0x80 | ((c >> 12) & 0x3F));
        text += char(0x80 | ((c >> 6) & 0x3F));
        text += char(0x80 | (c & 0x3F));
    }
    return text;
}

/// The server's verdicts on `texts`, one per text: whether pelto_email_problem refuses it.
std::vector<bool> serverRefuses(const std::vector<std::string>& texts) {
    std::string list;
    for (const auto& t : texts) {
        list += list.empty() ? "" : "\x1F";
        list += t;
    }
    PostgresBackend admin("host=" + postgresHost() + " dbname=pelto user=pelto_admin");
    std::vector<bool> out;
    for (const auto& row :
         admin.rawQuery("SELECT pelto_email_problem(t) IS NOT NULL FROM unnest(string_to_array(?1, "
                        "chr(31))) WITH ORDINALITY AS u(t, i) ORDER BY i",
                        {list}))
        out.push_back(row.integer(0) != 0);
    return out;
}

// Every code point Unicode says a reader may ignore (the one-machine store asks ICU) is refused in an
// address by the server too, in a part of digits alone, where no script rule applies.
TEST_P(HostileAccounts, BothStoresRefuseEveryDefaultIgnorableCodePoint) {
    if (world->kind() != StoreKind::postgres)
        GTEST_SKIP() << "the one-machine store asks ICU itself";
    std::vector<std::string> texts;
    for (char32_t c = 0x80; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const std::string text = "12345" + utf8Of(c) + "@example.org";
        if (emailProblem(text).find("invisible") != std::string::npos)
            texts.push_back(text);
    }
    ASSERT_GT(texts.size(), 4000u) << "ICU's default-ignorable code points";
    const std::vector<bool> refused = serverRefuses(texts);
    ASSERT_EQ(refused.size(), texts.size());
    std::size_t taken = 0;
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (!refused[i] && ++taken <= 10)
            ADD_FAILURE() << "the server takes \"" << texts[i] << "\"";
    EXPECT_EQ(taken, 0u);
}

// The server reads the confusable skeletons from a table made from ICU (make-confusables.sh); the
// one-machine store asks ICU. Both find the same addresses alike, for every character of the Basic
// Multilingual Plane and the mathematical letters (the server decomposes by its own Unicode tables,
// which may not yet know the newest characters ICU knows).
TEST_P(HostileAccounts, BothStoresFindTheSameSkeletons) {
    if (world->kind() != StoreKind::postgres)
        GTEST_SKIP() << "the one-machine store asks ICU itself";
    std::vector<std::string> texts{"alice@example.org",
                                   "\xD0\xB0\xD3\x8F\xD1\x96\xD1\x81\xD0\xB5@example.org",
                                   "\xC3\x96"
                                   "D\xC3\x96N@example.org",
                                   "rnallory@example.org", "\xC6\x85ob@example.org"};
    // Every character whose skeleton is another text.
    for (char32_t c = 0x21; c < 0x1D800; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0x10000 && c < 0x1D400))
            continue;
        const std::string text = utf8Of(c);
        if (addressSkeleton(text) != addressKey(text))
            texts.push_back(text);
    }
    ASSERT_GT(texts.size(), 1000u);
    std::string list;
    for (const auto& t : texts) {
        list += list.empty() ? "" : "\x1F";
        list += t;
    }
    PostgresBackend admin("host=" + postgresHost() + " dbname=pelto user=pelto_admin");
    const auto rows = admin.rawQuery("SELECT t, pelto_address_skeleton(t) FROM unnest(string_to_array(?1, "
                                     "chr(31))) WITH ORDINALITY AS u(t, i) ORDER BY i",
                                     {list});
    ASSERT_EQ(rows.size(), texts.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].text(1) != addressSkeleton(texts[i]) && ++differ <= 10)
            ADD_FAILURE() << "\"" << texts[i] << "\": the server's skeleton \"" << rows[i].text(1)
                          << "\", ICU's \"" << addressSkeleton(texts[i]) << "\"";
    EXPECT_EQ(differ, 0u);
}

// Both stores read an address as the same texts it could pass for (the server's
// pelto_address_readings; the one-machine store asks ICU): every character that reads as another in
// either of its cases, addresses of several parts, and one with more readings than are checked.
TEST_P(HostileAccounts, BothStoresFindTheSameReadings) {
    if (world->kind() != StoreKind::postgres)
        GTEST_SKIP() << "the one-machine store asks ICU itself";
    std::string palochkas;
    for (int i = 0; i < 11; ++i)
        palochkas += "\xD3\x8F";
    std::vector<std::string> texts{"alice@example.org",
                                   "\xD0\xB0\xD3\x8F\xD1\x96\xD1\x81\xD0\xB5@example.org",
                                   "\xC6\x85\xCC\x88ob.\xCE\xB9\xCE\xB1\xCE\xBD@\xD3\x8F\xD1\x96.org",
                                   "stra\xC3\x9F"
                                   "e@example.org",
                                   "\xF0\x9F\x8E\xA8@example.org",
                                   palochkas + "@example.org",
                                   palochkas.substr(0, 20) + "@example.org"};
    for (char32_t c = 0x80; c < 0x1D800; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0x10000 && c < 0x1D400))
            continue;
        const auto readings = addressReadings(utf8Of(c));
        if (!readings || readings->size() > 1)
            texts.push_back(utf8Of(c));
    }
    ASSERT_GT(texts.size(), 200u);
    std::string list;
    for (const auto& t : texts) {
        list += list.empty() ? "" : "\x1F";
        list += t;
    }
    PostgresBackend admin("host=" + postgresHost() + " dbname=pelto user=pelto_admin");
    const auto rows =
        admin.rawQuery("SELECT coalesce(array_to_string(pelto_address_readings(t), chr(31)), 'none') FROM "
                       "unnest(string_to_array(?1, chr(31))) WITH ORDINALITY AS u(t, i) ORDER BY i",
                       {list});
    ASSERT_EQ(rows.size(), texts.size());
    const auto spelled = [](const std::optional<std::vector<std::string>>& readings) {
        if (!readings)
            return std::string("none");
        std::vector<std::string> others(readings->begin() + 1, readings->end());
        std::sort(others.begin(), others.end());
        std::string out = readings->front();
        for (const auto& r : others)
            out += " | " + r;
        return out;
    };
    std::size_t differ = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string server = rows[i].text(0);
        std::optional<std::vector<std::string>> theirs;
        if (server != "none") {
            theirs.emplace();
            std::size_t from = 0;
            for (std::size_t at; (at = server.find('\x1F', from)) != std::string::npos; from = at + 1)
                theirs->push_back(server.substr(from, at - from));
            theirs->push_back(server.substr(from));
        }
        if (spelled(theirs) != spelled(addressReadings(texts[i])) && ++differ <= 10)
            ADD_FAILURE() << "\"" << texts[i] << "\": the server reads \"" << spelled(theirs) << "\", ICU \""
                          << spelled(addressReadings(texts[i])) << "\"";
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_FALSE(addressReadings(palochkas + "@example.org")) << "eleven letters of two readings each";
    EXPECT_EQ(addressReadings(palochkas.substr(0, 20) + "@example.org")->size(), 1024u)
        << "ten letters of two readings each, the skeleton among them";
}

} // namespace hostileaddressestest
