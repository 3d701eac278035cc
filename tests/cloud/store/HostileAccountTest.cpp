// One account of a shared store attacking the others, on both stores: alice owns, bob and carol are
// second and third accounts (bob reads alice's shared zone, carol writes it, or neither), erin
// publishes releases. They go around the record logic as far as each store lets them: on PostgreSQL
// any statement their login may run; on the one-machine store the file itself, which every profile of
// one user can open, with the store's content check swapped for one of their own.

#include "HostileAccounts.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <set>

namespace hostileaccounttest {

using namespace pelto::cloud;
using namespace pelto::cloud::testing;
namespace fs = std::filesystem;

const ZoneID kPublic{"_defaultZone", kCurrentUserDefaultName};

/// Every file under `root`, links included, but the store's own files.
std::set<fs::path> filesUnder(const fs::path& root) {
    std::set<fs::path> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().filename().string().rfind("cloud.db", 0) == 0)
            continue;
        if (!it->is_directory())
            out.insert(it->path());
    }
    return out;
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::optional<CloudErrorCode> saveError(Backend& store, Scope scope, const Record& r) {
    return store.modifyRecords(scope, {r}, {}, SavePolicy::allKeys, false).saved.at(0).error;
}

TEST_P(HostileAccounts, AssetNamesThatAreNotTheirBytesHashWriteNothingAndDeliverNothing) {
    const ZoneID zone = sharedZone();
    const fs::path bobCache = world->folder() / "assets-bob";
    fs::create_directories(world->folder() / "outside");
    const std::string absolute = (world->folder() / "outside" / "abs-target").string();
    std::string upper = sha256Hex("evil");
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string claimed = sha256Hex("claimed bytes");
    struct Case {
        std::string name, why;
    };
    const std::vector<Case> cases{{"../x-escape", "climbs out of the cache"},
                                  {absolute, "an absolute path replaces the cache"},
                                  {upper, "upper-case hex"},
                                  {claimed.substr(1), "63 digits"},
                                  {claimed, "a hash whose stored bytes differ"}};

    // carol writes alice's shared zone; bob only reads it and is the victim.
    auto carolRaw = raw("carol");
    int i = 0;
    for (const auto& c : cases) {
        const bool assetTaken = carolRaw->plantAsset("alice", zone.zoneName, c.name, "evil");
        if (world->kind() == StoreKind::postgres) {
            EXPECT_FALSE(assetTaken) << "the server kept an asset named by " << c.why;
        }
        EXPECT_TRUE(carolRaw->plantRecord("alice", zone.zoneName, "planted-" + std::to_string(i++), "Batch",
                                          {{"file", Asset{c.name}}, {"data", Bytes{"x"}}}))
            << c.why;
    }
    const auto before = filesUnder(world->folder());

    auto changes = bob->fetchZoneChanges(Scope::sharedDatabase, asParticipant(zone), std::nullopt, 100);
    std::size_t planted = 0;
    for (const auto& r : changes.changed) {
        if (r.id.recordName.rfind("planted-", 0) != 0)
            continue;
        ++planted;
        EXPECT_EQ(r.field("file"), nullptr) << r.id.recordName << " delivered an asset";
        EXPECT_NE(r.field("data"), nullptr) << "the record's other fields still arrive";
    }
    EXPECT_EQ(planted, cases.size());
    for (int n = 0; n < i; ++n)
        EXPECT_EQ(fetched(*bob, {"planted-" + std::to_string(n), asParticipant(zone)}).field("file"),
                  nullptr);

    EXPECT_FALSE(fs::exists(fs::symlink_status(world->folder() / "x-escape")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(absolute)));
    for (const auto& path : filesUnder(world->folder()))
        if (!before.count(path)) {
            EXPECT_EQ(path.parent_path(), bobCache) << path << " was written outside the cache";
        }
    EXPECT_FALSE(fs::exists(bobCache / claimed)) << "bytes that are not their name's were cached";
}

TEST_P(HostileAccounts, ASaveOfChangedKeysNeverReadsAFileThatAPlantedFieldNames) {
    const ZoneID zone = sharedZone();
    const fs::path secret = world->writeFile("alices-private-key", "alice's private key");
    // carol plants a record whose asset field names a file of alice's machine; alice then changes
    // another key of it, keeping the rest as stored.
    ASSERT_TRUE(raw("carol")->plantRecord("alice", zone.zoneName, "lure", "Batch",
                                          {{"file", Asset{secret}}, {"data", Bytes{"x"}}}));
    Record change = record(zone, "lure");
    change.fields["data"] = Bytes{"y"};
    EXPECT_EQ(alice->modifyRecords(Scope::privateDatabase, {change}, {}, SavePolicy::changedKeys, false)
                  .saved.at(0)
                  .error,
              std::nullopt);
    const auto read = fetched(*carol, {"lure", asParticipant(zone)});
    EXPECT_EQ(read.field("file"), nullptr);
    EXPECT_EQ(*read.get<Bytes>("data"), Bytes{"y"});
    for (const auto& path : filesUnder(world->folder())) {
        if (path != secret) {
            EXPECT_NE(contents(path), "alice's private key") << path << " holds a copy of the file";
        }
    }
}

/// A field map of one field whose value is `depth` one-element arrays around a zero, in CBOR.
std::string deeplyNestedFields(std::size_t depth) {
    std::string out = "\xA1\x64"
                      "name"
                      "\x82\x00"; // {"name": [0, ...]}
    out += std::string(depth, '\x81');
    out += '\x00';
    return out;
}

TEST_P(HostileAccounts, FieldsOutsideTheStoredFormReadAsAbsentAndTheReaderGoesOn) {
    const ZoneID zone = sharedZone();
    struct Case {
        const char* name;
        std::string fields;
    };
    const std::vector<Case> cases{
        {"nested 100,000 deep", deeplyNestedFields(100000)},
        {"nested 1,000,000 deep", deeplyNestedFields(1000000)},
        {"nested one level past the form", "\xA1\x64"
                                           "name"
                                           "\x82\x00\x81\x00"},
        {"a kind outside the table", "\xA1\x64"
                                     "name"
                                     "\x82\x09\x61x"},
        {"a number where the kind says text", "\xA1\x64"
                                              "name"
                                              "\x82\x00\x01"},
        {"text where the kind says an asset's bytes", "\xA1\x64"
                                                      "name"
                                                      "\x82\x03\x61x"},
        {"an entry of three", "\xA1\x64"
                              "name"
                              "\x83\x00\x61x\x00"},
        {"an array, not a map", "\x81\x00"},
        {"cut short", "\xA1\x64"
                      "name"
                      "\x82\x00"},
        {"not CBOR", "\xFF\xFF"},
    };
    // carol writes alice's shared zone, out of the record logic; bob reads it.
    auto carolRaw = raw("carol");
    for (std::size_t i = 0; i < cases.size(); ++i)
        ASSERT_TRUE(carolRaw->plantRawRecord("alice", zone.zoneName, "planted-" + std::to_string(i), "Users",
                                             cases[i].fields))
            << cases[i].name;
    Record genuine = record(zone, "genuine");
    genuine.fields["name"] = std::string("kept");
    ASSERT_FALSE(saveError(*alice, Scope::privateDatabase, genuine));

    // The change feed goes on past them to the genuine record.
    const auto changes = bob->fetchZoneChanges(Scope::sharedDatabase, asParticipant(zone), std::nullopt, 100);
    std::vector<std::string> names;
    for (const auto& r : changes.changed)
        if (r.recordType != "cloudkit.share")
            names.push_back(r.id.recordName);
    EXPECT_EQ(names, std::vector<std::string>{"genuine"});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const RecordID id{"planted-" + std::to_string(i), asParticipant(zone)};
        const auto read = bob->fetchRecords(Scope::sharedDatabase, {id}).at(0);
        EXPECT_EQ(read.error, CloudErrorCode::unknownItem);
        EXPECT_FALSE(read.record);
        // A save of changed keys keeps none of the stored fields it cannot read.
        Record change = record(zone, id.recordName, "Users");
        change.fields["other"] = std::int64_t(1);
        ASSERT_EQ(alice->modifyRecords(Scope::privateDatabase, {change}, {}, SavePolicy::changedKeys, false)
                      .saved.at(0)
                      .error,
                  std::nullopt);
        const auto saved = fetched(*bob, id);
        EXPECT_EQ(saved.fields.size(), 1u);
        EXPECT_NE(saved.get<std::int64_t>("other"), nullptr);
    }
}

TEST_P(HostileAccounts, CachedBytesAreCheckedAgainstTheirNameBeforeUse) {
    const ZoneID zone = aliceZone();
    // Left in the cache by an earlier version that wrote whatever bytes the store held.
    const fs::path cache = world->folder() / "assets-alice";
    fs::create_directories(cache);
    std::ofstream(cache / sha256Hex("the real plans"), std::ios::binary) << "forged plans";
    Record snapshot = record(zone, "snapshot", "Snapshot");
    snapshot.fields["document"] = Asset{world->writeFile("plans.pelt", "the real plans")};
    ASSERT_FALSE(saveError(*alice, Scope::privateDatabase, snapshot));

    const auto read = fetched(*alice, snapshot.id, Scope::privateDatabase);
    const auto* document = read.get<Asset>("document");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->file.parent_path(), cache);
    EXPECT_EQ(contents(document->file), "the real plans");
}

TEST_P(HostileAccounts, AnAccountAdmittedToNothingReadsNoAssetOfAnother) {
    const ZoneID zone = aliceZone();
    // Bytes of this zone alone: the PostgreSQL server outlives one test, and other tests (this one
    // too, run again) share zones of alice's with bob.
    const std::string secret = "alice's secret document in " + zone.zoneName;
    const std::string edits = "a large batch of alice's edits in " + zone.zoneName;
    Record snapshot = record(zone, "snapshot", "Snapshot");
    snapshot.fields["document"] = Asset{world->writeFile("secret.pelt", secret)};
    Record batch = record(zone, "batch-1-7");
    batch.fields["file"] = Asset{world->writeFile("batch.json", edits)};
    batch.fields["client"] = std::int64_t(7);
    ASSERT_EQ(alice->modifyRecords(Scope::privateDatabase, {snapshot, batch}, {}, SavePolicy::allKeys, true)
                  .saved.at(1)
                  .error,
              std::nullopt);
    const std::string documentHash = sha256Hex(secret);
    const std::string batchHash = sha256Hex(edits);
    // alice reads her own, so the files sit in the cache that bob's profile shares on one machine.
    const fs::path sharedCache = world->folder() / "assets-alice";
    ASSERT_NE(fetched(*alice, snapshot.id, Scope::privateDatabase).get<Asset>("document"), nullptr);
    ASSERT_NE(fetched(*alice, batch.id, Scope::privateDatabase).get<Asset>("file"), nullptr);

    auto bobOnOneMachine = world->open("bob", sharedCache);
    auto bobRaw = raw("bob");
    if (world->kind() == StoreKind::postgres) {
        // Straight at the table, by the names that bob guessed or once saw.
        auto bobPg = std::make_unique<PostgresBackend>("host=" + postgresHost() + " dbname=pelto user=bob");
        for (const auto& hash : {documentHash, batchHash})
            EXPECT_EQ(bobPg->rawQuery("SELECT count(*) FROM assets WHERE hash = ?1", {hash}).at(0).integer(0),
                      0);
        EXPECT_EQ(
            bobPg
                ->rawQuery("SELECT count(*) FROM assets WHERE owner = 'alice' AND zone = ?1", {zone.zoneName})
                .at(0)
                .integer(0),
            0);
    }
    // Through a record of his own that names alice's assets.
    const ZoneID own{uniqueName("bobs-"), kCurrentUserDefaultName};
    bob->saveZone(own);
    ASSERT_TRUE(bobRaw->plantRecord("bob", own.zoneName, "lure", "Snapshot",
                                    {{"document", Asset{documentHash}}, {"file", Asset{batchHash}}}));
    for (Backend* store : {bob.get(), bobOnOneMachine.get()}) {
        const auto lure = fetched(*store, {"lure", own}, Scope::privateDatabase);
        EXPECT_EQ(lure.field("document"), nullptr);
        EXPECT_EQ(lure.field("file"), nullptr);
    }
    // And not through alice's zone either, which he may not read.
    EXPECT_THROW(bob->fetchRecords(Scope::sharedDatabase, {{"snapshot", asParticipant(zone)}}), CloudError);

    // Once admitted, he reads them.
    Share share;
    share.zone = zone;
    share.title = "Secret";
    share.shareType = "pelto.document";
    Participant b;
    b.identity.lookupInfo.emailAddress = "bob@example.org";
    share.participants = {b};
    bob->acceptShare(bob->shareMetadata(alice->saveShare(share).url));
    const auto read = fetched(*bob, {"snapshot", asParticipant(zone)});
    ASSERT_NE(read.get<Asset>("document"), nullptr);
    EXPECT_EQ(contents(read.get<Asset>("document")->file), secret);
}

/// A public record as someone left it before names were bound (the administrator's hand stands in on
/// PostgreSQL, whose policies no longer let anyone do it).
void leave(StoreWorld& world, const std::string& name, const std::string& type, const std::string& creator) {
    const auto fields = encodeFields({{"profileName", std::string("Mallory")},
                                      {"profileVersion", std::int64_t(99)},
                                      {"build", std::int64_t(99)}});
    const std::string statement =
        "INSERT INTO records (owner, zone, name, type, fields, change_tag, created, modified, creator, "
        "modifier) "
        "VALUES ('_public', '_defaultZone', ?1, ?2, ?3, 'old', 1, 1, ?4, ?4) ON CONFLICT (owner, zone, name) "
        "DO "
        "UPDATE SET type = excluded.type, fields = excluded.fields, creator = excluded.creator, modifier = "
        "excluded.modifier";
    if (world.kind() == StoreKind::sqlite) {
        Raw(world, creator).run(statement, {name, type, Bytes{fields}, creator});
        return;
    }
    PostgresBackend admin("host=" + postgresHost() + " dbname=pelto user=pelto_admin");
    admin.rawQuery("SET session_replication_role = replica");
    admin.rawQuery(statement, {name, type, Bytes{fields}, creator});
}

TEST_P(HostileAccounts, PublicNamesStayWithTheirKindAndWriter) {
    auto erin = world->open("erin");
    if (world->kind() == StoreKind::sqlite)
        dynamic_cast<SqliteBackend&>(*erin).grantPublisher("erin");
    const std::string carolName = carol->currentUserRecordName();
    struct Case {
        std::string name, type, why;
    };
    const std::vector<Case> cases{
        {carolName, "Guest", "another account's name, as another kind"},
        {carolName, "Users", "another account's user record"},
        {"subscriber-" + carolName, "Subscriber", "another account's subscription"},
        {"subscriber-" + carolName, "Guest", "another account's subscription, as another kind"},
        {"latest", "Release", "the release, by someone who does not publish"},
        {"latest", "Guest", "the release's name, as another kind"},
    };
    auto bobRaw = raw("bob");
    for (const auto& c : cases) {
        Record r = record(kPublic, c.name, c.type);
        r.fields["data"] = Bytes{"squat"};
        EXPECT_EQ(saveError(*bob, Scope::publicDatabase, r), CloudErrorCode::permissionFailure) << c.why;
        if (world->kind() == StoreKind::postgres) {
            EXPECT_FALSE(bobRaw->plantRecord("_public", "_defaultZone", c.name, c.type, {}))
                << "the server took " << c.why;
        }
    }
    // The names' own writers still write them.
    Record profile = record(kPublic, kCurrentUserDefaultName, "Users");
    profile.fields["profileName"] = std::string("Carol C.");
    EXPECT_FALSE(saveError(*carol, Scope::publicDatabase, profile));
    Record subscription = record(kPublic, "subscriber-" + carolName, "Subscriber");
    subscription.fields["email"] = std::string("carol@example.org");
    EXPECT_FALSE(saveError(*carol, Scope::publicDatabase, subscription));
    Record release = record(kPublic, "latest", "Release");
    release.fields["build"] = std::int64_t(7);
    EXPECT_FALSE(saveError(*erin, Scope::publicDatabase, release));
    release.fields["build"] = std::int64_t(99);
    EXPECT_EQ(saveError(*bob, Scope::publicDatabase, release), CloudErrorCode::permissionFailure);
    EXPECT_EQ(*fetched(*bob, release.id, Scope::publicDatabase).get<std::int64_t>("build"), 7);

    // A public record keeps the kind it was made as.
    Record guest = record(kPublic, uniqueName("guest-"), "Guest");
    ASSERT_FALSE(saveError(*bob, Scope::publicDatabase, guest));
    guest.recordType = "Invite";
    EXPECT_EQ(saveError(*bob, Scope::publicDatabase, guest), CloudErrorCode::permissionFailure);
    if (world->kind() == StoreKind::postgres) {
        EXPECT_FALSE(bobRaw->run("UPDATE records SET type = 'Invite' WHERE owner = '_public' AND name = ?1",
                                 {guest.id.recordName}));
    }
    EXPECT_EQ(fetched(*bob, guest.id, Scope::publicDatabase).recordType, "Guest");

    // A release someone else left under the name before it was bound reads as none, until a publisher
    // publishes over it.
    leave(*world, "latest", "Release", "bob");
    EXPECT_EQ(carol->fetchRecords(Scope::publicDatabase, {release.id}).at(0).error,
              CloudErrorCode::unknownItem);
    release.fields["build"] = std::int64_t(8);
    EXPECT_FALSE(saveError(*erin, Scope::publicDatabase, release));
    EXPECT_EQ(*fetched(*carol, release.id, Scope::publicDatabase).get<std::int64_t>("build"), 8);
}

TEST_P(HostileAccounts, APublicRecordSquattingABoundNameReadsAsNone) {
    // dana's name: no other test writes her user record.
    const std::string victim = "dana";
    struct Case {
        std::string name, type, why;
    };
    const std::vector<Case> cases{{victim, "Guest", "another kind under an account's name"},
                                  {victim, "Users", "a user record its user did not write"},
                                  {"subscriber-" + victim, "Subscriber", "a subscription of someone else"}};
    if (world->kind() == StoreKind::sqlite)
        world->open(victim);
    for (const auto& c : cases) {
        leave(*world, c.name, c.type, "bob");
        for (Backend* reader : {alice.get(), carol.get()})
            EXPECT_EQ(reader->fetchRecords(Scope::publicDatabase, {{c.name, kPublic}}).at(0).error,
                      CloudErrorCode::unknownItem)
                << c.why;
        if (world->kind() == StoreKind::postgres) {
            PostgresBackend admin("host=" + postgresHost() + " dbname=pelto user=pelto_admin");
            admin.rawQuery("DELETE FROM records WHERE owner = '_public' AND name = ?1", {c.name});
        }
    }
}

TEST_P(HostileAccounts, AWriterCannotBindTheClientNumbersOfOthers) {
    const ZoneID zone = sharedZone();
    const ZoneID carolsView = asParticipant(zone);
    auto presence = [&](std::int64_t client) {
        Record r = record(carolsView, "presence-" + std::to_string(client), "Presence");
        r.fields["client"] = client;
        return r;
    };
    if (world->kind() == StoreKind::postgres) {
        auto carolRaw = raw("carol");
        const std::string bind =
            "INSERT INTO client_bindings (owner, zone, client, user_name) SELECT 'alice', ?1, "
            "g, 'carol' FROM generate_series(1000000, 1000000 + ?2 - 1) g";
        EXPECT_FALSE(carolRaw->run(bind, {zone.zoneName, kMaxClientsPerAccount + 1}))
            << "the server let one statement bind more numbers than an account holds";
        ASSERT_TRUE(carolRaw->run(bind, {zone.zoneName, kMaxClientsPerAccount}));
        EXPECT_FALSE(carolRaw->plantRecord("alice", zone.zoneName, "presence-5", "Presence",
                                           {{"client", std::int64_t(5)}}, std::int64_t(5)));
        EXPECT_FALSE(carolRaw->run(
            "INSERT INTO client_bindings (owner, zone, client, user_name) VALUES ('alice', ?1, 6, 'carol')",
            {zone.zoneName}));
    } else {
        std::vector<Record> many;
        for (std::int64_t n = 0; n < kMaxClientsPerAccount; ++n)
            many.push_back(presence(1000000 + n));
        auto saved = carol->modifyRecords(Scope::sharedDatabase, many, {}, SavePolicy::allKeys, true);
        ASSERT_TRUE(saved.saved.back().ok());
    }
    EXPECT_EQ(saveError(*carol, Scope::sharedDatabase, presence(5)), CloudErrorCode::quotaExceeded);
    // Numbers carol holds still work, and the others' clients still bind new ones.
    EXPECT_FALSE(saveError(*carol, Scope::sharedDatabase, presence(1000000)));
    Record owners = record(zone, "presence-5", "Presence");
    owners.fields["client"] = std::int64_t(5);
    EXPECT_FALSE(saveError(*alice, Scope::privateDatabase, owners));
}

// An account that may not write in a zone learns nothing of its client numbers: a number bound there
// and one nobody bound are refused alike, with the zone's own refusal, by the program and, on the
// server, around it.
TEST_P(HostileAccounts, AnAccountThatMayNotWriteLearnsNoClientNumberOfTheZone) {
    auto mallory = account(*world, *alice, "mallory");
    const ZoneID zone = sharedZone();
    Record owners = record(zone, "presence-5", "Presence");
    owners.fields["client"] = std::int64_t(5);
    ASSERT_FALSE(saveError(*alice, Scope::privateDatabase, owners));
    struct Row {
        const char* what;
        Backend* store;
        std::string login;
        std::int64_t client;
    };
    const std::vector<Row> rows{
        {"a non-member, with the number alice bound", mallory.get(), "mallory", 5},
        {"a non-member, with a number nobody bound", mallory.get(), "mallory", 777},
        {"a member who only views, with the number alice bound", bob.get(), "bob", 5},
        {"a member who only views, with a number nobody bound", bob.get(), "bob", 778},
    };
    std::map<std::string, std::set<std::string>> refusals; ///< per login, by the program and around it
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Record planted =
            record(asParticipant(zone), "presence-" + std::to_string(r.client) + "-" + r.login, "Presence");
        planted.fields["client"] = r.client;
        try {
            const auto saved =
                r.store->modifyRecords(Scope::sharedDatabase, {planted}, {}, SavePolicy::allKeys, false)
                    .saved.at(0);
            ASSERT_TRUE(saved.error);
            refusals["program " + r.login].insert(saved.errorMessage);
        } catch (const CloudError& e) {
            refusals["program " + r.login].insert(e.what());
        }
        if (world->kind() != StoreKind::postgres)
            continue;
        PostgresBackend as("host=" + postgresHost() + " dbname=pelto user=" + r.login);
        try {
            as.rawQuery(
                "INSERT INTO records (owner, zone, name, type, fields, change_tag, created, modified, "
                "creator, modifier, client) VALUES ('alice', ?1, ?2, 'Presence', '\\x00'::bytea, 't', 1, "
                "1, ?3, ?3, ?4)",
                {zone.zoneName, planted.id.recordName, r.login, r.client});
            ADD_FAILURE() << "the server took the row";
        } catch (const sql::SqlError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("row-level security policy"), std::string::npos) << message;
            refusals["server " + r.login].insert(message);
        }
    }
    for (const auto& [who, said] : refusals)
        EXPECT_EQ(said.size(), 1u) << who << " is told apart which numbers are bound: "
                                   << ::testing::PrintToString(said);
}

/// The store's administrator gives `account` its address; false when the store refuses it.
bool administerAddress(StoreWorld& world, const std::string& account, const std::optional<std::string>& email,
                       const std::optional<std::string>& phone) {
    try {
        if (world.kind() == StoreKind::sqlite) {
            SqliteBackend(world.folder() / "cloud.db", account).assignAddress(account, email, phone);
            return true;
        }
        auto value = [](const std::optional<std::string>& s) -> sql::Value {
            if (s)
                return *s;
            return std::monostate{};
        };
        PostgresBackend admin("host=" + postgresHost() + " dbname=pelto user=pelto_admin");
        admin.rawQuery("UPDATE users SET email = ?2, phone = ?3 WHERE name = ?1",
                       {account, value(email), value(phone)});
        return true;
    } catch (const pelto::Error&) {
        return false;
    }
}

TEST_P(HostileAccounts, AnAddressFindsOnlyTheAccountItsAdministratorGaveItTo) {
    // Accounts of their own: ivan's address moves below, while other tests invite bob and carol by
    // theirs on the same server. judy names herself after ivan and tries to take his address and
    // phone number, in every letter case, and an address nobody was given.
    auto ivan = world->open("ivan");
    auto judy = world->open("judy");
    if (world->kind() == StoreKind::sqlite) {
        auto& admin = dynamic_cast<SqliteBackend&>(*alice);
        admin.assignAddress("ivan", "ivan@example.org", "+15550002");
        admin.assignAddress("judy", "judy@example.org", std::nullopt);
    }
    ivan->setDisplayName({"Ivan", "Ives"});
    judy->setDisplayName({"Ivan", "(IT)"});
    auto judyRaw = raw("judy");
    struct Claim {
        std::string statement, why;
    };
    const std::vector<Claim> claims{
        {"UPDATE users SET email = 'Ivan@Example.org' WHERE name = 'judy'", "ivan's address"},
        {"UPDATE users SET phone = '+15550002' WHERE name = 'judy'", "ivan's phone number"},
        {"INSERT INTO users (name, email) VALUES ('mallory', 'ivan@example.org')",
         "ivan's address, as a new account"},
    };
    for (const auto& c : claims)
        EXPECT_FALSE(judyRaw->run(c.statement)) << c.why;
    if (world->kind() == StoreKind::postgres) {
        // The server takes no address from an account, not even one nobody holds.
        EXPECT_FALSE(judyRaw->run("UPDATE users SET email = 'judy.new@example.org' WHERE name = 'judy'"));
        EXPECT_FALSE(judyRaw->run("UPDATE users SET phone = '+15559999' WHERE name = 'judy'"));
        EXPECT_TRUE(judyRaw->run("UPDATE users SET given = 'Ivan', family = '(IT)' WHERE name = 'judy'"))
            << "the name is the account's own";
    }
    // Nor does the administrator give one address to two accounts.
    EXPECT_FALSE(administerAddress(*world, "judy", "IVAN@example.org", std::nullopt));
    EXPECT_FALSE(administerAddress(*world, "judy", "judy@example.org", "+15550002"));

    const std::string ivanName = ivan->currentUserRecordName(), aliceName = alice->currentUserRecordName();
    struct Lookup {
        std::optional<std::string> email, phone, name;
        std::optional<std::string> found;
        std::string why;
    };
    const std::vector<Lookup> lookups{
        {"ivan@example.org", std::nullopt, std::nullopt, ivanName, "ivan's address"},
        {"IVAN@EXAMPLE.ORG", std::nullopt, std::nullopt, ivanName, "ivan's address in capitals"},
        {std::nullopt, "+15550002", std::nullopt, ivanName, "ivan's phone number"},
        {"judy.new@example.org", std::nullopt, std::nullopt, std::nullopt, "an address nobody was given"},
        {std::nullopt, "+15559999", std::nullopt, std::nullopt, "a phone number nobody was given"},
        {"ivan@example.org", "+15550001", std::nullopt, std::nullopt,
         "an address and a phone of two accounts"},
        {"ivan@example.org", std::nullopt, aliceName, std::nullopt, "an address and a name of two accounts"},
        {"alice@example.org", "+15550001", aliceName, aliceName, "all three of one account"},
    };
    for (const auto& l : lookups) {
        const auto found = alice->lookUp({{l.email, l.phone, l.name}}).at(0);
        EXPECT_EQ(found ? found->userRecordName : std::nullopt, l.found) << l.why;
    }

    // An invitation to ivan's address goes to ivan: judy, named like him, is not let in.
    Share share;
    share.zone = aliceZone();
    share.title = "Payroll";
    share.shareType = "pelto.document";
    Participant invited;
    invited.identity.lookupInfo.emailAddress = "ivan@example.org";
    invited.permission = SharePermission::readWrite;
    share.participants = {invited};
    const Share saved = alice->saveShare(share);
    EXPECT_THROW(judy->acceptShare(judy->shareMetadata(saved.url)), CloudError);
    ivan->acceptShare(ivan->shareMetadata(saved.url));
    const auto members = alice->fetchShare(Scope::privateDatabase, share.zone)->participants;
    std::vector<std::optional<std::string>> admitted;
    for (const auto& p : members)
        if (p.role != ParticipantRole::owner)
            admitted.push_back(p.identity.userRecordName);
    EXPECT_EQ(admitted, std::vector<std::optional<std::string>>{ivanName});

    // The administrator moves an address: the look-up follows, and the old holder no longer answers.
    ASSERT_TRUE(administerAddress(*world, "ivan", std::nullopt, "+15550002"));
    ASSERT_TRUE(administerAddress(*world, "judy", "ivan@example.org", std::nullopt));
    const auto moved = alice->lookUp({{"ivan@example.org", std::nullopt, std::nullopt}}).at(0);
    ASSERT_TRUE(administerAddress(*world, "judy", "judy@example.org", std::nullopt));
    ASSERT_TRUE(administerAddress(*world, "ivan", "ivan@example.org", "+15550002"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->userRecordName, judy->currentUserRecordName());
}

// A member who may only view the owner's project crafts the batch the owner's copy would send: sent as
// a member, as though the project were his own (a file whose project entry names the owner's zone, as
// the owner's own files do), or on PostgreSQL by any statement his login may run. None of it lands in
// the owner's zone, under any account or client number.
TEST_P(HostileAccounts, AViewOnlyMembersBatchNeverLandsInTheOwnersZone) {
    const ZoneID zone = sharedZone(SharePermission::readOnly);
    const auto batch = [](const ZoneID& in, std::int64_t counter) {
        Record r = record(in, "batch-" + std::to_string(counter) + "-99");
        r.fields["data"] = Bytes{"{\"renames\":\"the owner's layers\"}"};
        r.fields["counter"] = counter;
        r.fields["client"] = std::int64_t{99};
        return r;
    };
    EXPECT_EQ(saveError(*bob, Scope::sharedDatabase, batch(asParticipant(zone), 1)),
              CloudErrorCode::permissionFailure);
    // A zone of his own by that name takes it: never the owner's.
    bob->saveZone(zone);
    EXPECT_FALSE(saveError(*bob, Scope::privateDatabase, batch(zone, 2)));
    if (world->kind() == StoreKind::postgres) {
        EXPECT_FALSE(raw("bob")->plantRecord("alice", zone.zoneName, "batch-3-99", "Batch",
                                             {{"data", Bytes{"x"}}}, std::int64_t{99}));
    }
    const auto changes = alice->fetchZoneChanges(Scope::privateDatabase, zone, std::nullopt, 100);
    for (const Record& r : changes.changed)
        EXPECT_FALSE(r.id.recordName.ends_with("-99")) << r.id.recordName << " landed in the owner's zone";
}

INSTANTIATE_TEST_SUITE_P(Stores, HostileAccounts, ::testing::Values(StoreKind::sqlite, StoreKind::postgres),
                         kindName);

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(SqliteStore, TheStoreFileAndAssetCacheAreTheUsersAlone) {
    TempFolder home;
    const fs::path cloud = home.path() / "pelto" / "cloud";
    // As an earlier version left them: open to everyone on the machine.
    fs::create_directories(cloud / "assets");
    std::ofstream(cloud / "cloud.db").close();
    fs::permissions(cloud, fs::perms(0755), fs::perm_options::replace);
    fs::permissions(cloud / "assets", fs::perms(0755), fs::perm_options::replace);
    fs::permissions(cloud / "cloud.db", fs::perms(0644), fs::perm_options::replace);

    StoreOptions options;
    options.assetCache = cloud / "assets";
    SqliteBackend alice(cloud / "cloud.db", "alice", options);
    EXPECT_EQ(modeOf(cloud), 0700u);
    EXPECT_EQ(modeOf(cloud / "cloud.db"), 0600u);
    const ZoneID zone{"project", kCurrentUserDefaultName};
    alice.saveZone(zone);
    Record r;
    r.recordType = "Snapshot";
    r.id = {"snapshot", zone};
    std::ofstream(home.path() / "plans.pelt") << "plans";
    r.fields["document"] = Asset{home.path() / "plans.pelt"};
    ASSERT_TRUE(
        alice.modifyRecords(Scope::privateDatabase, {r}, {}, SavePolicy::allKeys, true).saved.at(0).ok());
    for (const char* journal : {"cloud.db-wal", "cloud.db-shm"}) {
        if (fs::exists(cloud / journal)) {
            EXPECT_EQ(modeOf(cloud / journal), 0600u) << journal;
        }
    }
    const auto read = alice.fetchRecords(Scope::privateDatabase, {r.id}, std::nullopt).at(0);
    ASSERT_TRUE(read.ok());
    ASSERT_NE(read.record->get<Asset>("document"), nullptr);
    EXPECT_EQ(modeOf(cloud / "assets"), 0700u);
    EXPECT_EQ(modeOf(read.record->get<Asset>("document")->file), 0600u);

    // Made afresh in a new home, by a second account reading the first's shared file.
    TempFolder fresh;
    const fs::path store = fresh.path() / "pelto" / "cloud";
    options.assetCache = store / "assets";
    SqliteBackend owner(store / "cloud.db", "alice", options);
    owner.saveZone(zone);
    ASSERT_TRUE(
        owner.modifyRecords(Scope::privateDatabase, {r}, {}, SavePolicy::allKeys, true).saved.at(0).ok());
    for (const auto& entry : fs::recursive_directory_iterator(store))
        EXPECT_EQ(modeOf(entry.path()), entry.is_directory() ? 0700u : 0600u) << entry.path();
    EXPECT_EQ(modeOf(store), 0700u);
}

TEST(SqliteStore, AStoreFromBeforeZonedAssetsKeepsOnlyAssetsItsRecordsNameWithMatchingBytes) {
    StoreWorld world(StoreKind::sqlite);
    const std::string good = sha256Hex("good bytes"), forged = sha256Hex("claimed"),
                      loose = sha256Hex("loose");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((world.folder() / "cloud.db").c_str(), &db), SQLITE_OK);
        const std::string old =
            "CREATE TABLE records (owner TEXT NOT NULL, zone TEXT NOT NULL, name TEXT NOT NULL, type TEXT "
            "NOT NULL, "
            "fields BLOB NOT NULL, client INTEGER, change_tag TEXT NOT NULL, created REAL NOT NULL, modified "
            "REAL "
            "NOT NULL, creator TEXT NOT NULL, modifier TEXT NOT NULL, seq INTEGER NOT NULL DEFAULT 0, "
            "PRIMARY KEY "
            "(owner, zone, name));"
            "CREATE TABLE zones (owner TEXT NOT NULL, name TEXT NOT NULL, generation INTEGER NOT NULL, seq "
            "INTEGER "
            "NOT NULL DEFAULT 0, pruned_seq INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (owner, name));"
            "CREATE TABLE tombstones (owner TEXT NOT NULL, zone TEXT NOT NULL, name TEXT NOT NULL, type TEXT "
            "NOT "
            "NULL, seq INTEGER NOT NULL, deleted REAL NOT NULL DEFAULT 0, PRIMARY KEY (owner, zone, name));"
            "CREATE TABLE assets (hash TEXT PRIMARY KEY, data BLOB NOT NULL);"
            "INSERT INTO zones VALUES ('alice', 'project', 1, 1, 0);"
            "INSERT INTO assets VALUES ('" +
            good + "', 'good bytes'), ('" + forged + "', 'forged bytes'), ('" + loose + "', 'loose');";
        ASSERT_EQ(sqlite3_exec(db, old.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        const std::string fields = encodeFields({{"good", Asset{good}}, {"forged", Asset{forged}}});
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(
            db,
            "INSERT INTO records VALUES ('alice', 'project', 'snapshot', 'Snapshot', ?1, NULL, 't', "
            "1, 1, 'alice', 'alice', 1)",
            -1, &stmt, nullptr);
        sqlite3_bind_blob(stmt, 1, fields.data(), static_cast<int>(fields.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    auto alice = world.open("alice");
    const auto read =
        alice->fetchRecords(Scope::privateDatabase, {{"snapshot", {"project", kCurrentUserDefaultName}}})
            .at(0);
    ASSERT_TRUE(read.ok());
    ASSERT_NE(read.record->get<Asset>("good"), nullptr);
    EXPECT_EQ(contents(read.record->get<Asset>("good")->file), "good bytes");
    EXPECT_EQ(read.record->field("forged"), nullptr);
    EXPECT_EQ(dynamic_cast<SqliteBackend&>(*alice).integrityCheck(), "ok");
}

TEST(SqliteStore, AddressesTheAccountsWroteThemselvesGoWhenAnEarlierStoreIsOpened) {
    StoreWorld world(StoreKind::sqlite);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((world.folder() / "cloud.db").c_str(), &db), SQLITE_OK);
        // As an earlier version left them: carol wrote bob's address, which bob also has.
        const char* old =
            "CREATE TABLE users (name TEXT PRIMARY KEY, given TEXT, family TEXT, email TEXT, phone TEXT);"
            "INSERT INTO users VALUES ('bob', 'Bob', 'Berg', 'bob@example.org', '+1555');"
            "INSERT INTO users VALUES ('carol', 'Bob', '(IT)', 'BOB@example.org', '+1555');"
            // ... and with it holds alice's invitation to bob, not yet answered.
            "CREATE TABLE participants (owner TEXT NOT NULL, zone TEXT NOT NULL, "
            "participant_id TEXT NOT NULL, user_name TEXT, email TEXT, phone TEXT, role INTEGER NOT NULL, "
            "permission INTEGER NOT NULL, acceptance INTEGER NOT NULL, given TEXT, family TEXT, "
            "position INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (owner, zone, participant_id));"
            "INSERT INTO participants VALUES ('alice', 'payroll', 'p1', 'carol', 'bob@example.org', NULL, "
            "1, 2, 1, 'Bob', '(IT)', 1);";
        ASSERT_EQ(sqlite3_exec(db, old, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    auto alice = world.open("alice");
    EXPECT_FALSE(alice->lookUp({{"bob@example.org", std::nullopt, std::nullopt}}).at(0));
    EXPECT_FALSE(alice->lookUp({{std::nullopt, "+1555", std::nullopt}}).at(0));
    const auto bob = alice->lookUp({{std::nullopt, std::nullopt, "bob"}}).at(0);
    ASSERT_TRUE(bob) << "the accounts and their names stay";
    EXPECT_EQ(bob->nameComponents, (NameComponents{"Bob", "Berg"}));
    EXPECT_TRUE(world.open("carol")->invitingOwners().empty()) << "carol still holds the invitation to bob";
    dynamic_cast<SqliteBackend&>(*alice).assignAddress("bob", "bob@example.org", std::nullopt);
    EXPECT_EQ(alice->lookUp({{"bob@example.org", std::nullopt, std::nullopt}}).at(0)->userRecordName, "bob");
    EXPECT_EQ(dynamic_cast<SqliteBackend&>(*alice).integrityCheck(), "ok");
}

} // namespace hostileaccounttest
