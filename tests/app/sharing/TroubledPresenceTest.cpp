// A presence record the store answers with a moment's trouble (busy, too many requests), for that
// record alone rather than for the whole call, is written again as when the whole call failed: the
// others see where the person points without waiting for the next change of it.

#include "ShareFixture.h"

namespace troubledpresencetest {

using namespace pelto;
using namespace pelto::sharetesting;
using cloud::CloudErrorCode;

/// The store, answering the first save of a presence record with `refusal` for that record alone.
class RefusingPresence final : public cloudtesting::ForwardingStore {
public:
    using ForwardingStore::ForwardingStore;
    cloud::ModifyResult modifyRecords(cloud::Scope s, const std::vector<cloud::Record>& saves,
                                      const std::vector<cloud::RecordID>& deletes, cloud::SavePolicy p,
                                      bool atomic) override {
        const bool presence = std::any_of(saves.begin(), saves.end(), [](const cloud::Record& r) {
            return r.recordType == cloud::kPresenceRecordType;
        });
        if (!refusal || !presence)
            return ForwardingStore::modifyRecords(s, saves, deletes, p, atomic);
        cloud::ModifyResult answer;
        for (const cloud::Record& r : saves)
            answer.saved.push_back({r.id, std::nullopt, *refusal, "refused once"});
        refusal.reset();
        ++refusals;
        return answer;
    }
    std::optional<CloudErrorCode> refusal;
    int refusals = 0;
};

class TroubledPresence : public ShareFixture {};

TEST_F(TroubledPresence, ARecordAnsweredWithAMomentsTroubleIsWrittenAgain) {
    const struct {
        const char* label;
        CloudErrorCode refusal;
    } cases[] = {
        {"the store is busy for the record", CloudErrorCode::zoneBusy},
        {"the store limits the rate of requests for the record", CloudErrorCode::requestRateLimited},
    };
    constexpr std::uint32_t client = 31, memberClient = 77;
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string n = std::to_string(++row);
        const CloudProjectRef ref = sharedProject();
        auto member = side(carol, "carol-" + n);
        auto memberCopy = editor(memberClient, "Joined-" + n + ".pelt");
        member->projects->remember(joined(ref), file("Joined-" + n + ".pelt"));
        member->controller->connect(*memberCopy, joined(ref), false);
        settle();

        auto store = std::make_shared<RefusingPresence>(open("alice"));
        auto owner = side(store, "alice-" + n);
        auto copy = editor(client, "Plans-" + n + ".pelt");
        owner->projects->remember(ref, file("Plans-" + n + ".pelt"));
        owner->controller->connect(*copy, ref, false);
        // Each copy knows the other.
        auto pollBoth = [&] {
            advance(1.1);
            owner->controller->transport(*copy)->refresh();
            member->controller->transport(*memberCopy)->refresh();
            settle();
        };
        for (int poll = 0; poll < 3; ++poll)
            pollBoth();
        ASSERT_TRUE(owner->controller->presence(*copy)->others().contains(memberClient));
        ASSERT_TRUE(member->controller->presence(*memberCopy)->others().contains(client));

        store->refusal = c.refusal;
        const Point moved{12, 34};
        copy->presence().setPointer(moved);
        settle();
        ASSERT_EQ(store->refusals, 1) << "the pointer's move was not saved";
        for (int poll = 0; poll < 3; ++poll)
            pollBoth();
        const auto& peers = memberCopy->presence().peers();
        const auto seen =
            std::find_if(peers.begin(), peers.end(), [&](const Peer& p) { return p.id == client; });
        ASSERT_NE(seen, peers.end());
        EXPECT_EQ(seen->state.cursor, std::optional<Point>(moved))
            << "the member never sees the pointer move";
    }
}

} // namespace troubledpresencetest
