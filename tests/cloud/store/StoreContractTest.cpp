// One table of expectations that both stores meet: records and save policies, atomic modifies, the
// change feed, shares and admission, the public database, and the access rules among three accounts.

#include "StoreWorld.h"

namespace storecontracttest {

using namespace pelto::cloud;
using namespace pelto::cloud::testing;

std::optional<CloudErrorCode> saveError(Backend& store, Scope scope, const Record& r,
                                        SavePolicy policy = SavePolicy::allKeys) {
    auto result = store.modifyRecords(scope, {r}, {}, policy, false);
    return result.saved.at(0).error;
}

TEST_P(StoreContract, RecordFieldsOfEveryKindRoundTrip) {
    ZoneID zone = aliceZone();
    Record r = record(zone, "snapshot", "Snapshot");
    r.fields["title"] = std::string("Plans ✓");
    r.fields["counter"] = std::int64_t(-9'007'199'254'740'993);
    r.fields["ratio"] = 0.25;
    r.fields["data"] = Bytes{std::string("\0\x01\xff", 3)};
    r.fields["when"] = Date{1'700'000'000.5};
    r.fields["document"] = Asset{world->writeFile("doc.pelt", std::string(100'000, 'x') + "end")};
    auto saved =
        alice->modifyRecords(Scope::privateDatabase, {r}, {}, SavePolicy::ifServerRecordUnchanged, true);
    ASSERT_TRUE(saved.saved.at(0).ok()) << saved.saved[0].errorMessage;

    auto fetched = alice->fetchRecords(Scope::privateDatabase, {r.id});
    ASSERT_TRUE(fetched.at(0).record);
    const Record& back = *fetched[0].record;
    EXPECT_EQ(back.recordType, "Snapshot");
    EXPECT_EQ(*back.get<std::string>("title"), "Plans ✓");
    EXPECT_EQ(*back.get<std::int64_t>("counter"), -9'007'199'254'740'993);
    EXPECT_EQ(*back.get<double>("ratio"), 0.25);
    EXPECT_EQ(back.get<Bytes>("data")->data, std::string("\0\x01\xff", 3));
    EXPECT_EQ(back.get<Date>("when")->seconds, 1'700'000'000.5);
    std::ifstream in(back.get<Asset>("document")->file, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, std::string(100'000, 'x') + "end");
    EXPECT_FALSE(back.changeTag.empty());
    EXPECT_EQ(back.creatorUserRecordName, std::string(kCurrentUserDefaultName));

    auto onlyTitle = alice->fetchRecords(Scope::privateDatabase, {r.id}, std::vector<std::string>{"title"});
    EXPECT_EQ(onlyTitle.at(0).record->fields.size(), 1u);

    auto missing = alice->fetchRecords(Scope::privateDatabase, {{"nothing", zone}});
    EXPECT_EQ(missing.at(0).error, CloudErrorCode::unknownItem);
}

TEST_P(StoreContract, SavePoliciesFollowTheChangeTag) {
    ZoneID zone = aliceZone();
    Record first = record(zone, "room", "Presence");
    first.fields["a"] = std::int64_t(1);
    first.fields["b"] = std::int64_t(2);
    auto made =
        alice->modifyRecords(Scope::privateDatabase, {first}, {}, SavePolicy::ifServerRecordUnchanged, false);
    ASSERT_TRUE(made.saved[0].ok());
    const std::string tag = made.saved[0].record->changeTag;

    struct Case {
        const char* what;
        SavePolicy policy;
        std::string tag;
        std::optional<CloudErrorCode> error;
    };
    const Case cases[] = {
        {"creating an existing name", SavePolicy::ifServerRecordUnchanged, "",
         CloudErrorCode::serverRecordChanged},
        {"a stale tag", SavePolicy::ifServerRecordUnchanged, "0000", CloudErrorCode::serverRecordChanged},
        {"the current tag", SavePolicy::ifServerRecordUnchanged, tag, std::nullopt},
        {"the old tag after a change", SavePolicy::ifServerRecordUnchanged, tag,
         CloudErrorCode::serverRecordChanged},
        {"changed keys ignore the tag", SavePolicy::changedKeys, "stale", std::nullopt},
        {"all keys ignore the tag", SavePolicy::allKeys, "stale", std::nullopt},
    };
    for (const auto& c : cases) {
        Record r = record(zone, "room", "Presence");
        r.changeTag = c.tag;
        r.fields["a"] = std::int64_t(10);
        EXPECT_EQ(saveError(*alice, Scope::privateDatabase, r, c.policy), c.error) << c.what;
    }

    // changedKeys keeps what it was not given; allKeys replaces everything.
    Record patch = record(zone, "merge", "Presence");
    patch.fields = {{"a", std::int64_t(1)}, {"b", std::int64_t(2)}};
    ASSERT_FALSE(saveError(*alice, Scope::privateDatabase, patch));
    patch.fields = {{"a", std::int64_t(5)}};
    ASSERT_FALSE(saveError(*alice, Scope::privateDatabase, patch, SavePolicy::changedKeys));
    auto merged = alice->fetchRecords(Scope::privateDatabase, {patch.id}).at(0).record;
    EXPECT_EQ(*merged->get<std::int64_t>("a"), 5);
    EXPECT_EQ(*merged->get<std::int64_t>("b"), 2);
    ASSERT_FALSE(saveError(*alice, Scope::privateDatabase, patch, SavePolicy::allKeys));
    auto replaced = alice->fetchRecords(Scope::privateDatabase, {patch.id}).at(0).record;
    EXPECT_EQ(replaced->get<std::int64_t>("b"), nullptr);
}

TEST_P(StoreContract, AtomicModifiesWriteAllOrNothing) {
    ZoneID zone = aliceZone();
    Record existing = record(zone, "snapshot", "Snapshot");
    ASSERT_FALSE(saveError(*alice, Scope::privateDatabase, existing));

    // The second save fails (it would create an existing name), so an atomic call writes neither.
    std::vector<Record> saves{record(zone, "batch-1-1"), record(zone, "snapshot", "Snapshot")};
    auto atomic =
        alice->modifyRecords(Scope::privateDatabase, saves, {}, SavePolicy::ifServerRecordUnchanged, true);
    EXPECT_TRUE(atomic.saved[0].error.has_value());
    EXPECT_EQ(atomic.saved[1].error, CloudErrorCode::serverRecordChanged);
    EXPECT_EQ(alice->fetchRecords(Scope::privateDatabase, {saves[0].id}).at(0).error,
              CloudErrorCode::unknownItem);

    auto loose =
        alice->modifyRecords(Scope::privateDatabase, saves, {}, SavePolicy::ifServerRecordUnchanged, false);
    EXPECT_TRUE(loose.saved[0].ok());
    EXPECT_EQ(loose.saved[1].error, CloudErrorCode::serverRecordChanged);
    EXPECT_TRUE(alice->fetchRecords(Scope::privateDatabase, {saves[0].id}).at(0).ok());
}

TEST_P(StoreContract, ChangeFeedPagesThroughChangesAndDeletions) {
    ZoneID zone = aliceZone();
    std::vector<Record> batches;
    for (int i = 1; i <= 5; ++i) {
        Record r = record(zone, "batch-" + std::to_string(i) + "-7");
        r.fields["counter"] = std::int64_t(i);
        batches.push_back(r);
    }
    ASSERT_TRUE(
        alice->modifyRecords(Scope::privateDatabase, batches, {}, SavePolicy::allKeys, false).saved[4].ok());

    std::vector<std::string> seen;
    std::optional<ChangeToken> token;
    int pages = 0;
    for (bool more = true; more; ++pages) {
        auto page = alice->fetchZoneChanges(Scope::privateDatabase, zone, token, 2);
        for (const auto& r : page.changed)
            seen.push_back(r.id.recordName);
        token = page.token;
        more = page.moreComing;
    }
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"batch-1-7", "batch-2-7", "batch-3-7", "batch-4-7", "batch-5-7"}));

    auto quiet = alice->fetchZoneChanges(Scope::privateDatabase, zone, token, 100);
    EXPECT_TRUE(quiet.changed.empty());
    EXPECT_TRUE(quiet.deleted.empty());

    // A change and a deletion after the token: the latest state and the deleted ID with its type.
    Record presence = record(zone, "presence-7", "Presence");
    ASSERT_FALSE(saveError(*alice, Scope::privateDatabase, presence));
    alice->modifyRecords(Scope::privateDatabase, {}, {batches[0].id, presence.id},
                         SavePolicy::ifServerRecordUnchanged, true);
    Record again = batches[1];
    again.fields["counter"] = std::int64_t(22);
    ASSERT_FALSE(saveError(*alice, Scope::privateDatabase, again));
    auto after = alice->fetchZoneChanges(Scope::privateDatabase, zone, quiet.token, 100);
    ASSERT_EQ(after.changed.size(), 1u);
    EXPECT_EQ(*after.changed[0].get<std::int64_t>("counter"), 22);
    ASSERT_EQ(after.deleted.size(), 2u);
    EXPECT_EQ(after.deleted[0].id.recordName, "batch-1-7");
    EXPECT_EQ(after.deleted[0].recordType, "Batch");
    EXPECT_EQ(after.deleted[1].recordType, "Presence");

    // From no token: what exists now, no deletions of records that are gone anyway.
    auto whole = alice->fetchZoneChanges(Scope::privateDatabase, zone, std::nullopt, 100);
    EXPECT_EQ(whole.changed.size(), 4u);

    // A zone deleted and made again is a new zone: old tokens expire.
    alice->deleteZone(zone);
    alice->saveZone(zone);
    try {
        alice->fetchZoneChanges(Scope::privateDatabase, zone, after.token, 100);
        ADD_FAILURE() << "an old token was honoured";
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), CloudErrorCode::changeTokenExpired);
    }
    auto remade = alice->fetchZoneChanges(Scope::privateDatabase, zone, std::nullopt, 100);
    EXPECT_TRUE(remade.changed.empty());
    EXPECT_TRUE(remade.deleted.empty()) << "the old zone's tombstones went with it";
}

TEST_P(StoreContract, NonMembersSeeNothingOfAZone) {
    ZoneID zone = aliceZone();
    Record r = record(zone, "snapshot", "Snapshot");
    ASSERT_FALSE(saveError(*alice, Scope::privateDatabase, r));
    ZoneID theirs = asParticipant(zone);

    auto expectZoneNotFound = [](auto&& call, const char* what) {
        try {
            call();
            ADD_FAILURE() << what << " succeeded";
        } catch (const CloudError& e) {
            EXPECT_EQ(e.code(), CloudErrorCode::zoneNotFound) << what;
        }
    };
    expectZoneNotFound([&] { bob->fetchZone(Scope::sharedDatabase, theirs); }, "fetchZone");
    expectZoneNotFound(
        [&] {
            bob->fetchRecords(Scope::sharedDatabase, {{"snapshot", theirs}});
        },
        "fetchRecords");
    expectZoneNotFound([&] { bob->fetchZoneChanges(Scope::sharedDatabase, theirs, std::nullopt, 10); },
                       "changes");
    expectZoneNotFound([&] { bob->fetchShare(Scope::sharedDatabase, theirs); }, "fetchShare");
    expectZoneNotFound(
        [&] {
            bob->modifyRecords(Scope::sharedDatabase, {record(theirs, "batch-1-1")}, {}, SavePolicy::allKeys,
                               false);
        },
        "modifyRecords");
    // A zone of someone else is never in one's private database.
    expectZoneNotFound([&] { bob->fetchZone(Scope::privateDatabase, theirs); }, "private fetchZone");
    EXPECT_THROW(bob->deleteZone(theirs), CloudError);
    EXPECT_NO_THROW(alice->fetchZone(Scope::privateDatabase, zone));
}

TEST_P(StoreContract, ParticipantsReadAndWriteAsTheirPermissionAllows) {
    ZoneID zone = sharedZone();
    ZoneID theirs = asParticipant(zone);
    Record owned = record(zone, "snapshot", "Snapshot");
    ASSERT_FALSE(saveError(*alice, Scope::privateDatabase, owned));

    // bob reads, writes nothing.
    EXPECT_TRUE(bob->fetchRecords(Scope::sharedDatabase, {{"snapshot", theirs}}).at(0).ok());
    EXPECT_EQ(saveError(*bob, Scope::sharedDatabase, record(theirs, "batch-1-2")),
              CloudErrorCode::permissionFailure);
    auto bobDelete =
        bob->modifyRecords(Scope::sharedDatabase, {}, {{"snapshot", theirs}}, SavePolicy::allKeys, false);
    EXPECT_EQ(bobDelete.deleted.at(0).error, CloudErrorCode::permissionFailure);
    EXPECT_TRUE(alice->fetchRecords(Scope::privateDatabase, {owned.id}).at(0).ok());

    // carol writes, as herself.
    Record batch = record(theirs, "batch-1-3");
    batch.fields["client"] = std::int64_t(3);
    auto saved = carol->modifyRecords(Scope::sharedDatabase, {batch}, {}, SavePolicy::allKeys, false);
    ASSERT_TRUE(saved.saved[0].ok()) << saved.saved[0].errorMessage;
    auto seenByAlice = alice->fetchRecords(Scope::privateDatabase, {{"batch-1-3", zone}}).at(0).record;
    ASSERT_TRUE(seenByAlice);
    EXPECT_EQ(seenByAlice->creatorUserRecordName, carol->currentUserRecordName());
    EXPECT_EQ(seenByAlice->lastModifiedUserRecordName, carol->currentUserRecordName());

    // Nobody takes another's client number in the zone, not even the owner.
    Record claim = record(zone, "presence-3", "Presence");
    claim.fields["client"] = std::int64_t(3);
    EXPECT_EQ(saveError(*alice, Scope::privateDatabase, claim), CloudErrorCode::permissionFailure);
    claim.fields["client"] = std::int64_t(1);
    EXPECT_FALSE(saveError(*alice, Scope::privateDatabase, claim));
    Record carolAgain = record(theirs, "presence-3", "Presence");
    carolAgain.fields["client"] = std::int64_t(3);
    EXPECT_FALSE(saveError(*carol, Scope::sharedDatabase, carolAgain));

    // Only the owner changes the share or deletes the zone.
    Share share = *alice->fetchShare(Scope::privateDatabase, zone);
    share.zone = theirs;
    EXPECT_THROW(carol->saveShare(share), CloudError);
    EXPECT_THROW(carol->deleteZone(theirs), CloudError);

    // Deleting the zone ends everyone's access.
    alice->deleteZone(zone);
    EXPECT_THROW(carol->fetchZone(Scope::sharedDatabase, theirs), CloudError);
}

TEST_P(StoreContract, SharesListPeopleInOrderAndAdmitOnlyTheInvited) {
    ZoneID zone = sharedZone();
    Share share = *alice->fetchShare(Scope::privateDatabase, zone);
    EXPECT_EQ(share.title, "Plans");
    EXPECT_EQ(share.shareType, "pelto.document");
    ASSERT_EQ(share.participants.size(), 3u);
    EXPECT_EQ(share.participants[0].role, ParticipantRole::owner);
    EXPECT_EQ(share.participants[1].identity.nameComponents, (NameComponents{"Bob", "Berg"}));
    EXPECT_EQ(share.participants[1].acceptanceStatus, AcceptanceStatus::accepted);
    EXPECT_EQ(share.participants[2].permission, SharePermission::readWrite);
    EXPECT_EQ(share.url.rfind("https://", 0), 0u);
    ASSERT_TRUE(share.currentUserParticipant);
    EXPECT_EQ(share.currentUserParticipant->role, ParticipantRole::owner);

    auto bobsView = bob->fetchShare(Scope::sharedDatabase, asParticipant(zone));
    ASSERT_TRUE(bobsView && bobsView->currentUserParticipant);
    EXPECT_EQ(bobsView->currentUserParticipant->permission, SharePermission::readOnly);

    // The owner's own link: role owner, nothing to accept.
    auto own = alice->shareMetadata(share.url);
    EXPECT_EQ(own.participantRole, ParticipantRole::owner);

    // Removing bob from the list ends his access.
    share.participants.erase(share.participants.begin() + 1);
    alice->saveShare(share);
    EXPECT_THROW(bob->fetchZone(Scope::sharedDatabase, asParticipant(zone)), CloudError);
    EXPECT_NO_THROW(carol->fetchZone(Scope::sharedDatabase, asParticipant(zone)));

    // A link of a share with no public permission admits nobody uninvited.
    try {
        bob->acceptShare(bob->shareMetadata(share.url));
        ADD_FAILURE() << "an uninvited account was admitted";
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), CloudErrorCode::permissionFailure);
    }
    // With public read-write, anyone with the link joins as a public user.
    share.publicPermission = SharePermission::readWrite;
    alice->saveShare(share);
    auto metadata = bob->shareMetadata(share.url);
    EXPECT_EQ(metadata.participantRole, ParticipantRole::publicUser);
    bob->acceptShare(metadata);
    EXPECT_FALSE(saveError(*bob, Scope::sharedDatabase, record(asParticipant(zone), "batch-9-9")));

    EXPECT_THROW(bob->shareMetadata("https://elsewhere.example/share/abc"), CloudError);
}

TEST_P(StoreContract, ASavedShareShowsInTheZonesChangeFeed) {
    // Members follow the feed: a role changed by the owner reaches them there, not only when they
    // next read the share.
    ZoneID zone = sharedZone();
    ZoneID theirs = asParticipant(zone);
    auto caughtUp = carol->fetchZoneChanges(Scope::sharedDatabase, theirs, std::nullopt, 100);
    auto quiet = carol->fetchZoneChanges(Scope::sharedDatabase, theirs, caughtUp.token, 100);
    EXPECT_TRUE(quiet.changed.empty());

    Share share = *alice->fetchShare(Scope::privateDatabase, zone);
    for (auto& p : share.participants)
        if (p.identity.nameComponents && p.identity.nameComponents->givenName == "Carol")
            p.permission = SharePermission::readOnly;
    alice->saveShare(share);
    auto after = carol->fetchZoneChanges(Scope::sharedDatabase, theirs, quiet.token, 100);
    ASSERT_EQ(after.changed.size(), 1u);
    EXPECT_EQ(after.changed[0].recordType, kShareRecordType);
    EXPECT_EQ(after.changed[0].id.recordName, kZoneWideShareName);
    EXPECT_TRUE(carol->fetchZoneChanges(Scope::sharedDatabase, theirs, after.token, 100).changed.empty());

    // The demotion itself holds: carol's next write is refused.
    EXPECT_EQ(saveError(*carol, Scope::sharedDatabase, record(theirs, "batch-4-4")),
              CloudErrorCode::permissionFailure);
}

TEST_P(StoreContract, PublicRecordsChangeOnlyByTheirCreator) {
    const ZoneID defaultZone{"_defaultZone", kCurrentUserDefaultName};
    Record guest = record(defaultZone, uniqueName("guest-"), "Guest");
    guest.fields["data"] = Bytes{"sealed"};
    ASSERT_FALSE(saveError(*alice, Scope::publicDatabase, guest));

    // Others read it by its exact name, but neither change nor delete it.
    auto read = bob->fetchRecords(Scope::publicDatabase, {guest.id});
    ASSERT_TRUE(read.at(0).ok());
    EXPECT_EQ(read[0].record->creatorUserRecordName, alice->currentUserRecordName());
    EXPECT_EQ(saveError(*bob, Scope::publicDatabase, guest), CloudErrorCode::permissionFailure);
    auto del = bob->modifyRecords(Scope::publicDatabase, {}, {guest.id}, SavePolicy::allKeys, false);
    EXPECT_EQ(del.deleted.at(0).error, CloudErrorCode::permissionFailure);
    EXPECT_TRUE(alice->fetchRecords(Scope::publicDatabase, {guest.id}).at(0).ok());

    // A user record is written by its user only; everyone reads it.
    Record profile = record(defaultZone, kCurrentUserDefaultName, "Users");
    profile.fields["profileName"] = std::string("Bob B.");
    EXPECT_FALSE(saveError(*bob, Scope::publicDatabase, profile));
    Record forged = record(defaultZone, bob->currentUserRecordName(), "Users");
    forged.fields["profileName"] = std::string("Mallory");
    EXPECT_EQ(saveError(*alice, Scope::publicDatabase, forged), CloudErrorCode::permissionFailure);
    auto bobsProfile =
        alice->fetchRecords(Scope::publicDatabase, {{bob->currentUserRecordName(), defaultZone}});
    ASSERT_TRUE(bobsProfile.at(0).ok());
    EXPECT_EQ(*bobsProfile[0].record->get<std::string>("profileName"), "Bob B.");

    // Subscriber records hold addresses: only their creator reads them.
    Record subscriber = record(defaultZone, "subscriber-" + carol->currentUserRecordName(), "Subscriber");
    subscriber.fields["email"] = std::string("carol@example.org");
    ASSERT_FALSE(saveError(*carol, Scope::publicDatabase, subscriber));
    EXPECT_TRUE(carol->fetchRecords(Scope::publicDatabase, {subscriber.id}).at(0).ok());
    EXPECT_EQ(bob->fetchRecords(Scope::publicDatabase, {subscriber.id}).at(0).error,
              CloudErrorCode::unknownItem);
}

TEST_P(StoreContract, RecordsAreSizeCapped) {
    ZoneID zone = aliceZone();
    Record big = record(zone, "batch-1-1");
    big.fields["data"] = Bytes{std::string(2 * 1024 * 1024, 'b')};
    EXPECT_EQ(saveError(*alice, Scope::privateDatabase, big), CloudErrorCode::limitExceeded);
    big.fields["data"] = Bytes{std::string(524'288, 'b')};
    EXPECT_FALSE(saveError(*alice, Scope::privateDatabase, big));
}

TEST_P(StoreContract, LookUpsFindAccountsByAddressPhoneOrName) {
    auto found = alice->lookUp({{"BOB@example.org", std::nullopt, std::nullopt},
                                {std::nullopt, "+15550001", std::nullopt},
                                {std::nullopt, std::nullopt, carol->currentUserRecordName()},
                                {"nobody@example.org", std::nullopt, std::nullopt}});
    ASSERT_EQ(found.size(), 4u);
    ASSERT_TRUE(found[0]);
    EXPECT_EQ(found[0]->userRecordName, bob->currentUserRecordName());
    EXPECT_EQ(found[0]->nameComponents, (NameComponents{"Bob", "Berg"}));
    ASSERT_TRUE(found[1]);
    EXPECT_EQ(found[1]->userRecordName, alice->currentUserRecordName());
    ASSERT_TRUE(found[2]);
    EXPECT_EQ(found[2]->nameComponents->givenName, "Carol");
    EXPECT_FALSE(found[3]);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreContract, ::testing::Values(StoreKind::sqlite, StoreKind::postgres),
                         kindName);

} // namespace storecontracttest
