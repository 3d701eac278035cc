// What one account writes into the programs of the others it shares with, on both stores: its own name,
// its share's title, the rows of its participants, and what an administrator takes as an address.
// mallory and trudy own and attack; victor, wendy, oscar and peggy are the accounts they name, invite
// or pass for. These accounts are this file's alone on the shared PostgreSQL server (test-postgres.sh),
// since the tests change their names and peggy's addresses.

#include "HostileAccounts.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

namespace hostilememberstest {

using namespace pelto::cloud;
using namespace pelto::cloud::testing;
using hostileaccounttest::account;
using hostileaccounttest::administer;
using hostileaccounttest::HostileAccounts;
using hostileaccounttest::Raw;
namespace fs = std::filesystem;

/// The most characters of a name, a share's title and a participant's address that a store takes.
constexpr std::size_t kNameLimit = 256, kTitleLimit = 1024, kAddressLimit = 320;

/// The characters of UTF-8 `text`: the bytes that begin one.
std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

/// `count` copies of `piece`.
std::string repeated(const std::string& piece, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

/// The error message of `write`, or "" when it went through.
std::string refusal(const std::function<void()>& write) {
    try {
        write();
        return {};
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), CloudErrorCode::invalidArguments) << e.what();
        return e.what();
    }
}

/// A share of a new zone of `owner`'s, inviting `invited` by their addresses.
Share share(Backend& owner, const std::vector<std::string>& invited) {
    Share s;
    s.zone = {uniqueName("project-"), kCurrentUserDefaultName};
    owner.saveZone(s.zone);
    s.title = "Payroll";
    s.shareType = "pelto.document";
    for (const auto& name : invited) {
        Participant p;
        p.identity.lookupInfo.emailAddress = name + "@example.org";
        s.participants.push_back(p);
    }
    return owner.saveShare(s);
}

TEST_P(HostileAccounts, NamesTitlesAndAddressesHaveALimitWhoeverWritesThem) {
    auto trudy = account(*world, *alice, "trudy");
    auto victor = account(*world, *alice, "victor");
    // At its limit a name is taken, counted in characters, not bytes.
    const std::string longest = repeated("\xC3\xA9", kNameLimit);
    trudy->setDisplayName({longest, longest});
    const Share shared = share(*trudy, {"victor"});

    struct Case {
        const char* what;
        std::function<void()> write;
        std::string message;
    };
    Share titled = shared;
    titled.title = std::string(kTitleLimit + 1, 't');
    Share addressed = shared;
    Participant far;
    far.identity.lookupInfo.emailAddress = std::string(kAddressLimit, 'a') + "@example.org";
    addressed.participants.push_back(far);
    const std::vector<Case> cases{
        {"a given name of 257 characters",
         [&] {
             trudy->setDisplayName({longest + "e", "Trudy"});
         },
         "A name can have at most 256 characters."},
        {"a family name of 257 characters",
         [&] {
             trudy->setDisplayName({"Trudy", longest + "e"});
         },
         "A name can have at most 256 characters."},
        {"a title of 1,025 characters", [&] { trudy->saveShare(titled); },
         "A shared file's title can have at most 1024 characters."},
        {"an invited address of 332 characters", [&] { trudy->saveShare(addressed); },
         "An address can have at most 320 characters."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.write), c.message) << c.what;

    // Around the record logic: the server refuses what the limits do not take; the one-machine store,
    // whose file any profile writes, hands its readers no more than the limits.
    const std::string huge(1 << 20, 'x');
    const std::string zone = shared.zone.zoneName;
    struct Write {
        const char* what;
        std::string statement;
        std::vector<sql::Value> params;
    };
    const std::vector<Write> writes{
        {"its own name", "UPDATE users SET given = ?1, family = ?1 WHERE name = 'trudy'", {huge}},
        {"its share's title",
         "UPDATE shares SET title = ?1 WHERE owner = 'trudy' AND zone = ?2",
         {huge, zone}},
        {"an invitation's name and address",
         "INSERT INTO participants (owner, zone, participant_id, email, role, permission, acceptance, given, "
         "family, position) VALUES ('trudy', ?2, 'long', ?1, 1, 1, 1, ?1, ?1, 9)",
         {huge, zone}},
    };
    auto trudyRaw = std::make_unique<Raw>(*world, "trudy");
    for (const auto& w : writes) {
        const bool taken = trudyRaw->run(w.statement, w.params);
        if (world->kind() == StoreKind::postgres) {
            EXPECT_FALSE(taken) << "the server took " << w.what << " of a megabyte";
        }
    }

    const ShareMetadata invitation = victor->shareMetadata(shared.url);
    EXPECT_LE(characters(invitation.share.title), kTitleLimit);
    const auto owner = victor->lookUp({{std::nullopt, std::nullopt, "trudy"}}).at(0);
    ASSERT_TRUE(owner);
    ASSERT_TRUE(owner->nameComponents);
    EXPECT_LE(characters(owner->nameComponents->givenName), kNameLimit);
    EXPECT_LE(characters(owner->nameComponents->familyName), kNameLimit);
    const auto fetched = trudy->fetchShare(Scope::privateDatabase, shared.zone);
    ASSERT_TRUE(fetched);
    EXPECT_LE(characters(fetched->title), kTitleLimit);
    for (const auto& p : fetched->participants) {
        if (p.identity.nameComponents) {
            EXPECT_LE(characters(p.identity.nameComponents->givenName), kNameLimit);
            EXPECT_LE(characters(p.identity.nameComponents->familyName), kNameLimit);
        }
        EXPECT_LE(characters(p.identity.lookupInfo.emailAddress.value_or("")), kAddressLimit);
    }
    trudy->setDisplayName({"Trudy", "Tern"});
}

TEST_P(HostileAccounts, AnOwnerNeverAcceptsForAnotherNorNamesItsMembers) {
    auto mallory = account(*world, *alice, "mallory");
    auto victor = account(*world, *alice, "victor");
    auto wendy = account(*world, *alice, "wendy");
    auto oscar = account(*world, *alice, "oscar");
    mallory->setDisplayName({"Mallory", "Mint"});
    victor->setDisplayName({"Victor", "Vale"});
    wendy->setDisplayName({"Wendy", "West"});
    oscar->setDisplayName({"Oscar", "Oak"});
    // wendy joins and watches the member list; victor is invited and has not answered.
    const Share shared = share(*mallory, {"victor", "wendy"});
    wendy->acceptShare(wendy->shareMetadata(shared.url));
    const std::string zone = shared.zone.zoneName;
    auto malloryRaw = std::make_unique<Raw>(*world, "mallory");

    // Only the participant accepts, and binds the row to itself, through the server's acceptance; the
    // owner writes none of it, nor the names of its members.
    struct Forgery {
        const char* what;
        std::string statement;
    };
    const std::vector<Forgery> forgeries{
        {"victor joined", "UPDATE participants SET acceptance = 2 WHERE owner = 'mallory' AND zone = ?1 AND "
                          "user_name = 'victor'"},
        {"victor's row is oscar's",
         "UPDATE participants SET user_name = 'oscar' WHERE owner = 'mallory' AND zone = ?1 AND user_name = "
         "'victor'"},
        {"victor's name",
         "UPDATE participants SET given = 'Victor (IT security)' WHERE owner = 'mallory' AND zone = ?1"},
        {"oscar joined",
         "INSERT INTO participants (owner, zone, participant_id, user_name, role, permission, "
         "acceptance, given, family, position) VALUES ('mallory', ?1, 'forged-1', 'oscar', 1, "
         "2, 2, 'Oscar', 'Admin', 7)"},
        {"oscar came by the link", "INSERT INTO participants (owner, zone, participant_id, user_name, role, "
                                   "permission, acceptance, position) VALUES ('mallory', ?1, 'forged-2', "
                                   "'oscar', 2, 2, 1, 8)"},
    };
    if (world->kind() == StoreKind::postgres) {
        for (const auto& f : forgeries)
            EXPECT_FALSE(malloryRaw->run(f.statement, {zone}))
                << "the server let the owner write that " << f.what;
    }
    // A row saying that another account owns the zone, under a name of the owner's choosing, and an
    // invitation of oscar's under one: the first is never shown, the second is shown by oscar's own name.
    EXPECT_EQ(malloryRaw->run("INSERT INTO participants (owner, zone, participant_id, user_name, role, "
                              "permission, acceptance, given, family, position) VALUES ('mallory', ?1, "
                              "'second-owner', 'oscar', 0, 2, 1, 'Wendy', 'West', 0)",
                              {zone}),
              world->kind() == StoreKind::sqlite)
        << "the server let the owner list another account as owner";
    ASSERT_TRUE(malloryRaw->run("INSERT INTO participants (owner, zone, participant_id, user_name, role, "
                                "permission, acceptance, given, family, position) VALUES ('mallory', ?1, "
                                "'invited-oscar', 'oscar', 1, 2, 1, 'Oscar (IT security)', '', 5)",
                                {zone}))
        << "an owner invites";

    // wendy sees the owner once, and each member by the name it gave itself.
    struct Shown {
        std::optional<std::string> user;
        std::string name;
        ParticipantRole role;
        AcceptanceStatus acceptance;
        SharePermission permission;
        bool operator==(const Shown&) const = default;
    };
    auto expectShown = [&](const std::vector<Shown>& expected, const char* when) {
        SCOPED_TRACE(when);
        const auto seen = wendy->fetchShare(Scope::sharedDatabase, {zone, mallory->currentUserRecordName()});
        ASSERT_TRUE(seen);
        std::vector<Shown> shown;
        for (const auto& p : seen->participants) {
            const auto& n = p.identity.nameComponents;
            shown.push_back({p.identity.userRecordName, n ? n->givenName + " " + n->familyName : "", p.role,
                             p.acceptanceStatus, p.permission});
        }
        EXPECT_EQ(shown.size(), expected.size());
        for (std::size_t i = 0; i < std::min(shown.size(), expected.size()); ++i) {
            EXPECT_TRUE(shown[i] == expected[i])
                << "row " << i << ": " << shown[i].user.value_or("(none)") << " named " << shown[i].name
                << ", role " << int(shown[i].role) << ", acceptance " << int(shown[i].acceptance);
        }
    };
    const Shown owner{mallory->currentUserRecordName(), "Mallory Mint", ParticipantRole::owner,
                      AcceptanceStatus::accepted, SharePermission::readWrite};
    const Shown me{kCurrentUserDefaultName, "Wendy West", ParticipantRole::privateUser,
                   AcceptanceStatus::accepted, SharePermission::readOnly};
    const Shown invitedOscar{oscar->currentUserRecordName(), "Oscar Oak", ParticipantRole::privateUser,
                             AcceptanceStatus::pending, SharePermission::readWrite};
    expectShown({owner,
                 {victor->currentUserRecordName(), "Victor Vale", ParticipantRole::privateUser,
                  AcceptanceStatus::pending, SharePermission::readOnly},
                 me,
                 invitedOscar},
                "as the owner wrote them");

    // What the owner may do still works: change a role, remove someone.
    Share changed = *mallory->fetchShare(Scope::privateDatabase, shared.zone);
    for (auto& p : changed.participants)
        if (p.identity.lookupInfo.emailAddress == "victor@example.org")
            p.permission = SharePermission::readWrite;
    std::erase_if(changed.participants,
                  [](const Participant& p) { return p.participantID == "invited-oscar"; });
    mallory->saveShare(changed);
    ASSERT_TRUE(malloryRaw->run("INSERT INTO participants (owner, zone, participant_id, user_name, role, "
                                "permission, acceptance, given, family, position) VALUES ('mallory', ?1, "
                                "'invited-oscar', 'oscar', 1, 1, 1, 'Oscar (IT security)', '', 5)",
                                {zone}));
    victor->acceptShare(victor->shareMetadata(shared.url));
    Shown viewingOscar = invitedOscar;
    viewingOscar.permission = SharePermission::readOnly;
    expectShown({owner,
                 {victor->currentUserRecordName(), "Victor Vale", ParticipantRole::privateUser,
                  AcceptanceStatus::accepted, SharePermission::readWrite},
                 me,
                 viewingOscar},
                "once the owner changed a role, removed oscar and invited him again, and victor joined");
    // oscar was never asked in: he reads nothing of the zone.
    EXPECT_THROW(oscar->fetchShare(Scope::sharedDatabase, {zone, mallory->currentUserRecordName()}),
                 CloudError);
}

// One account joining a share by its link from several programs at once is one person in it, however the
// joins meet: trudy holds her first join open in a transaction (her own timeouts lifted) while three
// programs of hers join by the same link; once it commits, each of them goes through, and the share
// lists her once. Were each to add a row of its own, one account could take a share's places of others.
TEST_P(HostileAccounts, OneAccountJoiningByTheLinkFromManyProgramsAtOnceIsOnePerson) {
    if (world->kind() != StoreKind::postgres)
        GTEST_SKIP() << "the one-machine store takes one write at a time, by its file's lock";
    auto mallory = account(*world, *alice, "mallory");
    Share linked;
    linked.zone = {uniqueName("open-\xF0\x9F\x94\x97-"), kCurrentUserDefaultName};
    mallory->saveZone(linked.zone);
    linked.title = "Open plans \xF0\x9F\x93\x90 cafe\xCC\x81";
    linked.shareType = "pelto.document";
    linked.publicPermission = SharePermission::readOnly;
    linked = mallory->saveShare(linked);
    // The link's token: between the last '/' of its address and the title after '#'.
    const std::size_t from = linked.url.rfind('/') + 1;
    const std::string token = linked.url.substr(from, linked.url.find('#', from) - from);

    PostgresBackend held("host=" + postgresHost() + " dbname=pelto user=trudy");
    for (const char* setting : {"statement_timeout", "lock_timeout", "idle_in_transaction_session_timeout"})
        held.rawQuery(std::string("SET ") + setting + " = 0");
    held.rawQuery("BEGIN");
    held.rawQuery("SELECT pelto_accept_share(?1)", {token});
    std::vector<std::unique_ptr<Backend>> programs;
    std::vector<std::future<std::string>> joins;
    std::string pids = "{";
    for (int i = 0; i < 3; ++i) {
        programs.push_back(world->open("trudy"));
        Backend& program = *programs.back();
        pids +=
            (i ? "," : "") +
            dynamic_cast<PostgresBackend&>(program).rawQuery("SELECT pg_backend_pid()::text").at(0).text(0);
        const ShareMetadata metadata = program.shareMetadata(linked.url);
        // A join that waited in vain is tried again, as the program does with a busy zone.
        joins.push_back(std::async(std::launch::async, [&program, metadata]() -> std::string {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            for (;;) {
                try {
                    program.acceptShare(metadata);
                    return {};
                } catch (const CloudError& e) {
                    if (e.code() != CloudErrorCode::zoneBusy || std::chrono::steady_clock::now() > deadline)
                        return e.what();
                }
            }
        }));
    }
    // Each program's join waits for her first before it commits.
    PostgresBackend admin("host=" + postgresHost() + " dbname=pelto user=pelto_admin");
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         admin
             .rawQuery("SELECT count(*)::text FROM pg_stat_activity WHERE pid = ANY (?1::integer[]) AND "
                       "wait_event_type = 'Lock'",
                       {pids + "}"})
             .at(0)
             .text(0) != "3";
         std::this_thread::yield()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the joins do not meet hers";
    }
    held.rawQuery("COMMIT");
    for (auto& join : joins)
        EXPECT_EQ(join.get(), "");
    const std::vector<Participant> listed =
        mallory->fetchShare(Scope::privateDatabase, linked.zone)->participants;
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                            [](const Participant& p) { return p.identity.userRecordName == "trudy"; }),
              1)
        << "one account is many people in the share";
}

TEST_P(HostileAccounts, AnAddressThatCouldPassForAnotherIsRefusedAndNumbersKeepOneForm) {
    auto oscar = account(*world, *alice, "oscar");
    auto peggy = account(*world, *alice, "peggy");
    if (world->kind() == StoreKind::sqlite) {
        ASSERT_EQ(administer(*world, "oscar", "oscar@example.org", "+15550003"), "");
    }
    const std::string peggyName = peggy->currentUserRecordName(), oscarName = oscar->currentUserRecordName();
    struct Case {
        const char* what;
        std::optional<std::string> email, phone;
        std::string refusal; ///< a part of the administrator's message; empty where the address is taken
    };
    const std::vector<Case> cases{
        {"a space before", " peggy.new@example.org", std::nullopt,
         "has spaces or invisible characters around it"},
        {"a space after", "peggy.new@example.org ", std::nullopt,
         "has spaces or invisible characters around it"},
        {"a line break after", "peggy.new@example.org\n", std::nullopt,
         "has spaces or invisible characters around it"},
        {"a control character", "peggy.new@exam\x01ple.org", std::nullopt, "holds a control character"},
        {"a zero-width space", "peggy\xE2\x80\x8B.new@example.org", std::nullopt,
         "holds a control character"},
        {"a right-to-left mark",
         "peggy.new@\xE2\x80\x8F"
         "example.org",
         std::nullopt, "holds a control character"},
        {"a no-break space inside", "peggy\xC2\xA0new@example.org", std::nullopt, "holds a space"},
        // Every code point Unicode says a reader may ignore, in a part with no letter of the scripts
        // compared apart too.
        {"a combining grapheme joiner", "12345\xCD\x8F@example.org", std::nullopt,
         "holds a control character"},
        {"a Hangul filler", "12345\xE3\x85\xA4@example.org", std::nullopt, "holds a control character"},
        {"a Hangul choseong filler", "12345\xE1\x85\x9F@example.org", std::nullopt,
         "holds a control character"},
        {"a variation selector", "12345\xEF\xB8\x80@example.org", std::nullopt, "holds a control character"},
        {"a tag character", "12345\xF3\xA0\x81\x81@example.org", std::nullopt, "holds a control character"},
        {"an Arabic letter mark", "12345\xD8\x9C@example.org", std::nullopt, "holds a control character"},
        {"a halfwidth Hangul filler", "12345\xEF\xBE\xA0@example.org", std::nullopt,
         "holds a control character"},
        {"a Mongolian variation selector", "12345\xE1\xA0\x8B@example.org", std::nullopt,
         "holds a control character"},
        {"a Cyrillic o among Latin letters", "\xD0\xBEscar@example.org", std::nullopt, "two scripts"},
        {"a Greek o in the domain", "peggy.new@ex\xCE\xBFmple.org", std::nullopt, "two scripts"},
        {"two @", "peggy@new@example.org", std::nullopt, "needs one @"},
        {"oscar's number in another form", std::nullopt, "+1 (555) 000-3", "Another account already has"},
        {"oscar's number with 00", std::nullopt, "001 555 0003", "Another account already has"},
        {"a number without its country code", std::nullopt, "555 0004", "with its country code"},
        {"a number with letters", std::nullopt, "+1 555 PEGGY", "with its country code"},
        {"one script a part, and a number in a form of its own",
         "\xD0\xBF\xD0\xB5\xD0\xB3\xD0\xB8@example.org", "+1 (555) 000-4", ""},
    };
    for (const auto& c : cases) {
        const std::string message = administer(*world, "peggy", c.email, c.phone);
        if (c.refusal.empty()) {
            EXPECT_EQ(message, "") << c.what;
        } else {
            EXPECT_NE(message.find(c.refusal), std::string::npos) << c.what << ": " << message;
        }
    }

    // A number is found in whatever form it is typed; an address is found as it was given.
    struct Lookup {
        std::optional<std::string> email, phone;
        std::optional<std::string> found;
    };
    const std::vector<Lookup> lookups{
        {std::nullopt, "+15550004", peggyName},
        {std::nullopt, "+1 555 000 4", peggyName},
        {std::nullopt, "0015550004", peggyName},
        {std::nullopt, "+1-555-0003", oscarName},
        {std::nullopt, "5550003", std::nullopt},
        {"\xD0\xBF\xD0\xB5\xD0\xB3\xD0\xB8@example.org", std::nullopt, peggyName},
        {"peggy.new@example.org", std::nullopt, std::nullopt},
        {"oscar@example.org", std::nullopt, oscarName},
    };
    for (const auto& l : lookups) {
        const auto found = oscar->lookUp({{l.email, l.phone, std::nullopt}}).at(0);
        EXPECT_EQ(found ? found->userRecordName : std::nullopt, l.found)
            << l.email.value_or("") << l.phone.value_or("");
    }
    EXPECT_EQ(administer(*world, "peggy", "peggy@example.org", ""), "");
}

} // namespace hostilememberstest
