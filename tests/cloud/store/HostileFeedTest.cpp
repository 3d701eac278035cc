// What one account does to the others' reading of a zone's change feed: the zone's counters, and
// records of types no program reads, large and rewritten, on both stores. alice owns the zone, bob and
// carol are its members.

#include "HostileAccounts.h"

#include <map>

namespace hostilefeedtest {

using namespace pelto::cloud;
using namespace pelto::cloud::testing;
using hostileaccounttest::HostileAccounts;
using hostileaccounttest::Raw;

/// The bytes of the fields a page of the feed carried.
std::size_t fieldBytes(const ZoneChanges& page) {
    std::size_t bytes = 0;
    for (const Record& r : page.changed)
        for (const auto& [key, value] : r.fields) {
            if (const auto* b = std::get_if<Bytes>(&value))
                bytes += b->data.size();
            else if (const auto* s = std::get_if<std::string>(&value))
                bytes += s->size();
        }
    return bytes;
}

Record note(const ZoneID& zone, const std::string& name, std::size_t size) {
    Record r;
    r.recordType = "Note";
    r.id = {name, zone};
    r.fields["body"] = Bytes{std::string(size, '\0')};
    return r;
}

Record batchRecord(const ZoneID& zone, const std::string& name, std::size_t size = 16) {
    Record r;
    r.recordType = "Batch";
    r.id = {name, zone};
    r.fields["data"] = Bytes{std::string(size, 'b')};
    return r;
}

/// Whether `store` saved the record.
bool saves(Backend& store, Scope scope, const Record& r) {
    return store.modifyRecords(scope, {r}, {}, SavePolicy::allKeys, false).saved.at(0).ok();
}

/// Reads the feed after `token` to its end as a program reading only batches does, page by page.
struct Read {
    std::vector<std::string> batches;
    std::size_t bytes = 0;     ///< of fields, over every page
    std::size_t mostBytes = 0; ///< of fields, in the largest page
    int pages = 0;
    std::optional<ChangeToken> token;
};
Read readBatches(Backend& reader, const ZoneID& zone, std::optional<ChangeToken> token) {
    Read read;
    for (;;) {
        const ZoneChanges page = reader.fetchZoneChanges(Scope::sharedDatabase, zone, token, 400,
                                                         std::vector<std::string>{"Batch"});
        ++read.pages;
        read.bytes += fieldBytes(page);
        read.mostBytes = std::max(read.mostBytes, fieldBytes(page));
        for (const Record& r : page.changed) {
            EXPECT_EQ(r.recordType, "Batch");
            read.batches.push_back(r.id.recordName);
        }
        token = page.token;
        if (!page.moreComing || read.pages > 100)
            break;
    }
    read.token = token;
    return read;
}

// A zone's generation, change number and pruned mark are the store's. The owner writes her zone row
// only by making it, and whatever counters she names then, made again after deleting it too, the
// store sets its own: a member's token from a full read holds at its next use, and brings the change
// made after it.
TEST_P(HostileAccounts, AZonesCountersAreTheStoresWhateverItsOwnerWrites) {
    if (world->kind() != StoreKind::postgres)
        GTEST_SKIP() << "the one-machine store's file is its machine user's, who administers it";
    const ZoneID zone = sharedZone();
    const ZoneID theirs = asParticipant(zone);
    ASSERT_TRUE(saves(*alice, Scope::privateDatabase, batchRecord(zone, "before")));
    auto aliceRaw = raw("alice");
    struct Case {
        const char* what;
        std::vector<std::string> statements;
    };
    const std::vector<Case> cases{
        {"counters changed in place",
         {"UPDATE zones SET pruned_seq = seq + 1000000 WHERE owner = 'alice' AND name = ?1"}},
        {"the zone made again with counters of her choosing",
         {"DELETE FROM zones WHERE owner = 'alice' AND name = ?1",
          "INSERT INTO zones (owner, name, generation, seq, pruned_seq) VALUES ('alice', ?1, 1, 0, "
          "1000000)"}},
        {"the zone made again behind its records",
         {"DELETE FROM zones WHERE owner = 'alice' AND name = ?1",
          "INSERT INTO zones (owner, name, generation, seq) VALUES ('alice', ?1, 1, 0)"}},
    };
    PostgresBackend admin("host=" + postgresHost() + " dbname=pelto user=pelto_admin");
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& statement : c.statements)
            aliceRaw->run(statement, {zone.zoneName});
        const auto row = admin.rawQuery("SELECT seq, pruned_seq, generation, (SELECT max(seq) FROM records r "
                                        "WHERE r.owner = 'alice' AND r.zone = ?1) FROM zones WHERE owner = "
                                        "'alice' AND name = ?1",
                                        {zone.zoneName});
        ASSERT_EQ(row.size(), 1u);
        EXPECT_LE(row[0].integer(1), row[0].integer(0)) << "a pruned mark past the change number";
        EXPECT_GE(row[0].integer(0), row[0].integer(3)) << "a change number behind the zone's records";
        EXPECT_NE(row[0].integer(2), 1) << "the generation she named";

        const Read whole = readBatches(*bob, theirs, std::nullopt);
        const std::string name = "after-" + std::to_string(++made);
        ASSERT_TRUE(saves(*alice, Scope::privateDatabase, batchRecord(zone, name)));
        try {
            const Read next = readBatches(*bob, theirs, whole.token);
            EXPECT_EQ(next.batches, std::vector<std::string>{name});
        } catch (const CloudError& e) {
            ADD_FAILURE() << "the token of a full read failed at its next use: " << e.what();
        }
    }
    alice->deleteZone(zone);
}

// A store from before the store set its zones' counters is mended by its upgrade: a zone whose
// counters its owner wrote out of step with its records goes on after them, with a new generation, and
// is named; a sound zone keeps its counters. Played on a database of its own.
TEST_P(HostileAccounts, TheZonesUpgradeMendsCountersAnOwnerWrote) {
    if (world->kind() != StoreKind::postgres)
        GTEST_SKIP() << "the one-machine store's counters were always its record logic's";
    const std::string database = uniqueName("zones_");
    PostgresBackend("host=" + postgresHost() + " dbname=pelto user=pelto_admin")
        .rawQuery("CREATE DATABASE " + database);
    const std::string scripts = PELTO_CLOUD_SCRIPTS;
    ASSERT_EQ(hostileaccounttest::runScript(
                  *world, "psql",
                  {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-f", scripts + "/postgres-schema.sql"},
                  "pelto_admin", database),
              "");
    {
        // As the store stood before: what the owners wrote into their zone rows stayed.
        PostgresBackend old("host=" + postgresHost() + " dbname=" + database + " user=pelto_admin");
        for (const char* statement : {
                 "DROP TRIGGER zones_counters ON zones",
                 "SET session_replication_role = replica",
                 "INSERT INTO zones (owner, name, generation, seq, pruned_seq) VALUES ('alice', 'expiring', "
                 "7, 3, "
                 "1000000), ('alice', 'behind', 7, 0, 0), ('alice', 'sound', 7, 5, 2)",
                 "INSERT INTO records (owner, zone, name, type, fields, change_tag, created, modified, "
                 "creator, "
                 "modifier, seq) VALUES ('alice', 'expiring', 'a', 'Batch', '\\xa0', 't', 1, 1, 'alice', "
                 "'alice', 3), "
                 "('alice', 'behind', 'b', 'Batch', '\\xa0', 't', 1, 1, 'alice', 'alice', 9), "
                 "('alice', 'sound', 'c', 'Batch', '\\xa0', 't', 1, 1, 'alice', 'alice', 5)",
             })
            old.rawQuery(statement);
    }
    std::string warnings;
    ASSERT_EQ(hostileaccounttest::runScript(
                  *world, "psql",
                  {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-f", scripts + "/postgres-upgrade-zones.sql"},
                  "pelto_admin", database, &warnings),
              "");
    {
        PostgresBackend upgraded("host=" + postgresHost() + " dbname=" + database + " user=pelto_admin");
        std::map<std::string, std::string> counters;
        for (const auto& row :
             upgraded.rawQuery("SELECT name, seq || ' ' || pruned_seq || ' ' || (generation = 7) "
                               "FROM zones"))
            counters[row.text(0)] = row.text(1);
        const std::map<std::string, std::string> expected{
            {"expiring", "3 3 false"}, {"behind", "9 0 false"}, {"sound", "5 2 true"}};
        EXPECT_EQ(counters, expected);
        EXPECT_EQ(upgraded.rawQuery("SELECT tgname FROM pg_trigger WHERE tgname = 'zones_counters'").size(),
                  1u);
    }
    for (const char* named : {"zone expiring", "zone behind"})
        EXPECT_NE(warnings.find(named), std::string::npos)
            << named << " is not in the warnings: " << warnings;
    EXPECT_EQ(warnings.find("zone sound"), std::string::npos) << warnings;
    PostgresBackend("host=" + postgresHost() + " dbname=pelto user=pelto_admin")
        .rawQuery("DROP DATABASE " + database + " WITH (FORCE)");
}

// Records of a type no program reads (another program's, or another account's to burden the members)
// are not sent to a reader asking for the types it uses: neither when written nor when rewritten by a
// statement of the writer's. And a page carries at most kMaxChangePageBytes of fields past its first
// record, however large the records of the types read.
TEST_P(HostileAccounts, TheFeedSendsOnlyTheTypesTheReaderUsesInPagesBoundedByBytes) {
    const ZoneID zone = sharedZone(SharePermission::readWrite);
    const ZoneID theirs = asParticipant(zone);
    const Read start = readBatches(*carol, theirs, std::nullopt);
    std::vector<Record> notes;
    for (int i = 0; i < 12; ++i)
        notes.push_back(note(theirs, "note-" + std::to_string(i), 900'000));
    for (const Record& r : notes)
        ASSERT_TRUE(saves(*bob, Scope::sharedDatabase, r));
    auto bobRaw = raw("bob");
    struct Case {
        const char* what;
        std::function<void()> write;
    };
    const std::vector<Case> cases{
        {"notes written through the store", [] {}},
        {"notes rewritten by a statement of their writer",
         [&] {
             ASSERT_TRUE(
                 bobRaw->run("UPDATE records SET change_tag = change_tag || 'x', modified = modified + 1 "
                             "WHERE owner = 'alice' AND zone = ?1 AND type = 'Note'",
                             {zone.zoneName}));
         }},
    };
    std::optional<ChangeToken> token = start.token;
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.write();
        const std::string name = "batch-" + std::to_string(++made);
        ASSERT_TRUE(saves(*bob, Scope::sharedDatabase, batchRecord(theirs, name)));
        const Read read = readBatches(*carol, theirs, token);
        EXPECT_EQ(read.batches, std::vector<std::string>{name});
        EXPECT_LT(read.bytes, 4096u) << "the reader was sent the notes";
        token = read.token;
    }

    std::vector<Record> large;
    for (int i = 0; i < 12; ++i)
        large.push_back(batchRecord(theirs, "large-" + std::to_string(i), 900'000));
    for (const Record& r : large)
        ASSERT_TRUE(saves(*bob, Scope::sharedDatabase, r));
    const Read read = readBatches(*carol, theirs, token);
    EXPECT_EQ(read.batches.size(), large.size()) << "every large batch arrives, page after page";
    EXPECT_LE(read.mostBytes, kMaxChangePageBytes) << "a page of " << read.pages << " was larger";
    EXPECT_GE(read.pages, 3);
    if (world->kind() == StoreKind::postgres)
        alice->deleteZone(zone);
}

} // namespace hostilefeedtest
