#include "EditorFixture.h"

#include "core/coding/CodingError.h"
#include "core/coding/Json.h"
#include "core/coding/Record.h"
#include "editor/PeerColors.h"

#include <algorithm>

namespace pelto {
namespace presencetest {

TEST(PeerColors, PreferredSlotsFromTheGivenVectors) {
    const std::vector<std::pair<std::string, int>> cases{{"", 5},  {"abc", 3}, {"client:0", 4},
                                                         {"a", 4}, {"b", 5},   {"i", 4}};
    for (const auto& [key, slot] : cases)
        EXPECT_EQ(PeerColors::preferred(key), slot) << key;
}

TEST(PeerColors, AssignmentTable) {
    const std::vector<std::pair<std::set<std::string>, std::map<std::string, int>>> cases{
        {{"a", "b", "i"}, {{"a", 4}, {"b", 5}, {"i", 6}}},
        {{"a", "i"}, {{"a", 4}, {"i", 5}}},
        {{}, {}},
    };
    for (const auto& [keys, expected] : cases)
        EXPECT_EQ(PeerColors::assign(keys), expected);
}

TEST(PeerColors, ElevenKeysFillEightSlotsAndTheRestKeepTheirPreferred) {
    std::set<std::string> keys;
    for (char c = 'a'; c <= 'k'; ++c)
        keys.insert(std::string(1, c));
    const auto assigned = PeerColors::assign(keys);
    ASSERT_EQ(assigned.size(), 11u);
    std::set<int> used;
    for (const auto& [k, s] : assigned)
        used.insert(s);
    EXPECT_EQ(used.size(), 8u);
}

TEST(Presence, ColoursDoNotDependOnArrivalOrder) {
    std::vector<Peer> peers;
    for (std::uint32_t id : {3u, 9u, 12u, 40u, 41u})
        peers.push_back(
            Peer{id, PresenceState{"P" + std::to_string(id), {}, {}, {}, {}, {}, {}, {}, {}}, 0, 0});
    std::map<std::uint32_t, int> first;
    std::sort(peers.begin(), peers.end(), [](const Peer& a, const Peer& b) { return a.id < b.id; });
    do {
        Presence presence;
        presence.setOwnID(7);
        presence.update(peers);
        std::map<std::uint32_t, int> assigned;
        for (const Peer& p : presence.peers())
            assigned[p.id] = p.slot;
        if (first.empty())
            first = assigned;
        EXPECT_EQ(assigned, first);
    } while (std::next_permutation(peers.begin(), peers.end(),
                                   [](const Peer& a, const Peer& b) { return a.id < b.id; }));
}

TEST(Presence, UpdateKeepsPlacesDropsLeaversAndPublishesOnlyChanges) {
    Presence presence;
    EXPECT_EQ(presence.ownSlot(), 4);
    int changed = 0;
    QObject::connect(&presence, &Presence::peersChanged, [&] { ++changed; });
    const auto peer = [](std::uint32_t id, const std::string& name) {
        return Peer{id, PresenceState{name, {}, {}, {}, {}, {}, {}, {}, {}}, 0, 0};
    };
    presence.update({peer(1, "A"), peer(2, "B")});
    presence.update({peer(1, "A"), peer(2, "B")});
    EXPECT_EQ(changed, 1);
    presence.setLive(2, PresenceState{"B live", {}, {}, {}, {}, {}, {}, {}, {}});
    presence.setPath(2, LivePath::direct());
    presence.setFollowing(2);
    presence.update({peer(3, "C"), peer(2, "B2"), peer(1, "A2")});
    ASSERT_EQ(presence.peers().size(), 3u);
    EXPECT_EQ(presence.peers()[0].name(), "A2");
    EXPECT_EQ(presence.peers()[1].name(), "B2");
    EXPECT_EQ(presence.peers()[2].name(), "C");
    EXPECT_EQ(presence.state(presence.peers()[1]).name, "B live");
    presence.update({peer(1, "A2")});
    EXPECT_TRUE(presence.live().empty());
    EXPECT_TRUE(presence.direct().empty());
    EXPECT_TRUE(presence.paths().empty());
    EXPECT_FALSE(presence.following());
}

TEST(PresenceRecords, RoundTripAndMinimalForm) {
    PresenceState s{"Ann",
                    NodeID(42),
                    Point{1.5, -2},
                    {NodeID(7)},
                    ViewState{{3, 4}, 2, {1200, 800}},
                    LiveEndpoint{"a2V5", {"10.0.0.1:5000"}, 2, 1},
                    9u,
                    std::string("u1"),
                    3};
    EXPECT_EQ(decodePresence(encodePresence(s)), s);
    PresenceState minimal;
    minimal.name = "Bo";
    EXPECT_EQ(encodePresence(minimal), R"({"name":"Bo","selection":[]})");
    EXPECT_EQ(decodePresence(R"({"name":"Bo","selection":[],"following":null,"page":5.0})").page, NodeID(5));
}

TEST(PresenceRecords, RejectionTable) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {"missing selection", R"({"name":"A"})"},
        {"negative following", R"({"name":"A","selection":[],"following":-1})"},
        {"following past 32 bits", R"({"name":"A","selection":[],"following":4294967296})"},
        {"fractional page", R"({"name":"A","selection":[],"page":1.5})"},
        {"view without zoom", R"({"name":"A","selection":[],"view":{"center":[0,0],"size":[1,1]}})"},
        {"short cursor", R"({"name":"A","selection":[],"cursor":[1]})"},
        {"string for a number", R"({"name":"A","selection":[],"profile":"3"})"},
        {"endpoint without candidates", R"({"name":"A","selection":[],"live":{"key":"k"}})"},
    };
    for (const auto& [label, json] : cases)
        EXPECT_THROW((void)decodePresence(json), DecodingError) << label;
}

TEST(PresenceRecords, LiveEventKeysAndMessage) {
    const std::string end = encodeLiveEvent(LiveEvent{LiveEvent::PreviewEnd{}});
    EXPECT_EQ(end, R"({"previewEnd":{}})");
    const LiveEvent read = decodeLiveEvent(R"({"previewEnd":{"_0":null}})");
    EXPECT_FALSE(std::get<LiveEvent::PreviewEnd>(read.value).stamp);
    const LiveEvent stamped =
        decodeLiveEvent(encodeLiveEvent(LiveEvent{LiveEvent::PreviewEnd{SyncStamp{10, 7}}}));
    EXPECT_EQ(std::get<LiveEvent::PreviewEnd>(stamped.value).stamp, (SyncStamp{10, 7}));
    for (const char* json : {R"({"batch":{"_0":{}},"previewEnd":{}})", R"({"other":1})"}) {
        try {
            (void)decodeLiveEvent(json);
            ADD_FAILURE() << json;
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.text(), "Invalid number of keys found, expected one.");
        }
    }
    const SyncBatch batch{{3, 2}, {SyncChange::documentName("N")}};
    const LiveEvent back = decodeLiveEvent(R"({"x":1,"batch":{"_0":)" + writeJson(encodeJson(batch)) + "}}");
    EXPECT_EQ(std::get<SyncBatch>(back.value), batch);
}

TEST(PresenceRecords, SharesView) {
    PresenceState a;
    PresenceState b;
    EXPECT_TRUE(a.sharesView(b, 1, 2));
    a.page = NodeID(1);
    b.page = NodeID(2);
    EXPECT_FALSE(a.sharesView(b, 1, 2));
    b.following = 1u;
    EXPECT_TRUE(a.sharesView(b, 1, 2));
}

TEST(Sharing, TextsAndNoticeClearing) {
    Sharing sharing;
    EXPECT_TRUE(sharing.isOwner());
    sharing.setNoticeLink("https://invite/secret");
    sharing.setNoticeLinkFor("x@y");
    sharing.setNotice("Copied");
    EXPECT_FALSE(sharing.noticeLink());
    EXPECT_FALSE(sharing.noticeLinkFor());
    EXPECT_FALSE(ShareMember::roleFromRawValue("admin"));
    ShareMember joined{"1", "Ann", ShareMember::Role::edit, false, false, std::string("u"), {}, false, false, {}};
    EXPECT_EQ(joined.shownName(std::string("Annie")), "Annie");
    EXPECT_EQ(joined.nameHelp(std::string("Annie")), "Annie \u00B7 Ann");
    EXPECT_EQ(joined.status(), "Joined");
    ShareMember someone{"2",  "Someone", ShareMember::Role::view,
                        true, false,     {},
                        {},   true,      true,
                        std::string("https://invite/secret")};
    EXPECT_EQ(someone.shownName(std::string("   ")), "Someone");
    EXPECT_EQ(someone.shownName(std::string(70, 'x')), std::string(64, 'x'));
    EXPECT_EQ(someone.status(), "Not found");
    // The help names the sharing service this program uses, not another platform's account.
    EXPECT_EQ(someone.statusHelp(), "Your sharing service has no account for this address, so no invitation "
                                    "reaches them. Remove them and invite the address of their sharing account.");
    EXPECT_EQ(someone.describeForLog().find("secret"), std::string::npos)
        << "invite links never reach a log line";
    ShareMember spaced{"3", "  bo", ShareMember::Role::owner, false, true, {}, {}, false, false, {}};
    EXPECT_EQ(spaced.initial(), "B");
    EXPECT_FALSE(spaced.status());
}

TEST(EditorPresence, MembersColourThePeers) {
    test::EditorSetup e(test::pageWithFrames(1));
    std::vector<ShareMember> members{ShareMember{
        "1", "A", ShareMember::Role::edit, false, false, std::string("user-a"), {}, false, false, {}}};
    e->sharing().setMembers(members);
    EXPECT_EQ(e->presence().memberUsers(), std::set<std::string>{"user-a"});
    EXPECT_TRUE(e->presence().colors().contains("user-a"));
}

TEST(EditorPresence, EachColourKeyIsMeasuredOnceWhateverItsLength) {
    // Members whose logins another account chose, of 256 KiB, and the peers present among them,
    // updated as the presence sync does at every record and heartbeat.
    test::EditorSetup e(test::pageWithFrames(1));
    std::vector<ShareMember> members;
    std::vector<Peer> peers;
    std::set<std::string> keys{"client:7"};
    for (int i = 0; i < 4; ++i) {
        const std::string user = std::string(1 << 18, static_cast<char>('a' + i));
        members.push_back(ShareMember{
            std::to_string(i), "M", ShareMember::Role::edit, false, false, user, {}, false, false, {}});
        PresenceState state{"M", {}, {}, {}, {}, {}, {}, {}, {}};
        state.user = user;
        peers.push_back(Peer{static_cast<std::uint32_t>(10 + i), state, 0, 0});
        keys.insert(user);
    }
    e->presence().setOwnID(7);
    e->sharing().setMembers(members);
    for (int update = 0; update < 20; ++update) {
        for (Peer& p : peers)
            p.seen = update;
        e->presence().update(peers);
    }
    EXPECT_EQ(e->presence().colorKeys().measurements(), keys.size()) << "keys measured again at an update";
    // Colours as the assignment of the same keys gives them.
    EXPECT_EQ(e->presence().colors(), PeerColors::assign(keys));
    // A key that leaves is forgotten, and measured again when it comes back.
    e->sharing().setMembers({});
    e->presence().update({});
    e->sharing().setMembers(members);
    EXPECT_EQ(e->presence().colorKeys().measurements(), keys.size() + 4);
}

TEST(PeerColors, KeysAlikeInTheirOrderedPartGoByTheirBytes) {
    // Keys whose first 256 code points are one: the order looks no further, their bytes decide, and
    // the assignment gives each its slot all the same.
    const std::string base(PeerColors::sortedCodePoints, 'a');
    std::set<std::string> keys;
    for (const char* tail : {"b", "c", "d", "e", "f", "g", "h", "i", "j"})
        keys.insert(base + tail);
    const auto assigned = PeerColors::assign(keys);
    ASSERT_EQ(assigned.size(), keys.size());
    PeerColors::Measured measured;
    EXPECT_EQ(measured.assign(keys), assigned);
    EXPECT_EQ(PeerColors::measure(base + "b").sortKey, PeerColors::measure(base + "c").sortKey);
}

} // namespace presencetest
} // namespace pelto
