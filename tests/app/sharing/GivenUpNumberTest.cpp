// A file that takes its project over from an older state gives its client number up, and its
// connection records that in the zone: a peer that holds, from the live link alone, what the number
// sent beyond the file's state sends it on under its own number, and the file's copy receives it. A
// store that answers the record with a moment's trouble is asked again, as when the whole call failed.

#include "ShareFixture.h"

#include "editor/CollaborationSession.h"

namespace givenupnumbertest {

using namespace pelto;
using namespace pelto::sharetesting;
using cloud::CloudErrorCode;

/// The store, answering the first save of a "Retired" record with `refusal` for that record alone.
class RefusingRetired final : public cloudtesting::ForwardingStore {
public:
    using ForwardingStore::ForwardingStore;
    cloud::ModifyResult modifyRecords(cloud::Scope s, const std::vector<cloud::Record>& saves,
                                      const std::vector<cloud::RecordID>& deletes, cloud::SavePolicy p,
                                      bool atomic) override {
        const bool retired = std::any_of(saves.begin(), saves.end(),
                                         [](const cloud::Record& r) { return r.recordType == "Retired"; });
        if (!refusal || !retired)
            return ForwardingStore::modifyRecords(s, saves, deletes, p, atomic);
        cloud::ModifyResult answer;
        for (const cloud::Record& r : saves)
            answer.saved.push_back(
                {r.id, std::nullopt, *std::exchange(refusal, std::nullopt), "refused once"});
        ++refusals;
        return answer;
    }
    std::optional<CloudErrorCode> refusal;
    int refusals = 0;
};

class GivenUpNumber : public ShareFixture {};

TEST_F(GivenUpNumber, PeersSendOnWhatOnlyTheyHoldOfItAlsoAfterTheStoreAnsweredTrouble) {
    const struct {
        const char* label;
        CloudErrorCode refusal;
    } cases[] = {
        {"the store is busy for the record", CloudErrorCode::zoneBusy},
        {"the store limits the rate of requests for the record", CloudErrorCode::requestRateLimited},
    };
    constexpr std::uint32_t number = 4242, peerNumber = 99;
    const std::string lost = "Renamed by the state that went away \U0001F98A e\u0301";
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string n = std::to_string(++row);
        const CloudProjectRef ref = sharedProject();
        auto store = std::make_shared<RefusingRetired>(open("alice"));
        auto owner = side(store, "alice-" + n);
        auto peer = side(carol, "carol-" + n);
        Document base;
        base.setClientID(number);

        Document peerState = base;
        peerState.setClientID(peerNumber);
        auto peerCopy = std::make_unique<Editor>(std::move(peerState), clock);
        peerCopy->setFilePath(file("Joined-" + n + ".pelt").string());
        peer->projects->remember(joined(ref), file("Joined-" + n + ".pelt"));
        peer->controller->connect(*peerCopy, joined(ref), false);
        settle();

        // The newer state of the owner's file renamed the document, and only the live link brought that
        // to the peer before the state went away.
        Editor gone{Document(base), clock};
        gone.setCollaborating(true);
        std::vector<SyncBatch> sent;
        QObject::connect(&gone, &Editor::outgoing, [&](const SyncBatch& batch) { sent.push_back(batch); });
        gone.perform("Rename", [&](Document& d) { d.name = lost; });
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_NE(peer->controller->session(*peerCopy), nullptr);
        peer->controller->session(*peerCopy)->receiveLive({number, sent[0]});
        settle();
        ASSERT_EQ(peerCopy->document().name, lost);

        // The older state is used as the shared file.
        store->refusal = c.refusal;
        auto ownerCopy = std::make_unique<Editor>(Document(base), clock);
        ownerCopy->setFilePath(file("Plans-" + n + ".pelt").string());
        owner->projects->remember(ref, file("Plans-" + n + ".pelt"));
        ownerCopy->retireClient();
        owner->controller->connect(*ownerCopy, ref, false);
        settle();
        EXPECT_EQ(store->refusals, 1) << "the store was not asked to record the number";

        CloudTransport& ownerTransport = *owner->controller->transport(*ownerCopy);
        CloudTransport& peerTransport = *peer->controller->transport(*peerCopy);
        const bool arrived = waitUntil([&] {
            advance(2.1);
            ownerTransport.refresh();
            peerTransport.refresh();
            settle();
            return ownerCopy->document().name == lost;
        });
        EXPECT_TRUE(arrived) << "what only the peer held of the given-up number never reached the file";
        EXPECT_TRUE(ownerTransport.retiring().empty()) << "the number was never recorded as given up";
    }
}

} // namespace givenupnumbertest
