#include "core/document/styles/CommentThread.h"

#include "core/coding/Record.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace pelto {

Json Coder<CommentThread>::encode(const CommentThread& t, const Encoder& e) {
    Json out = Json::object();
    out.emplace("id", t.id);
    out.emplace("page", e.encodeChild("page", t.page));
    if (t.anchor)
        out.emplace("anchor", e.encodeChild("anchor", *t.anchor));
    out.emplace("offset", e.encodeChild("offset", t.offset));
    out.emplace("point", e.encodeChild("point", t.point));
    out.emplace("messages", e.encodeChild("messages", t.messages));
    out.emplace("resolved", t.resolved);
    out.emplace("handled", e.encodeChild("handled", t.handled));
    out.emplace("deleted", e.encodeChild("deleted", t.deleted));
    return out;
}

CommentThread Coder<CommentThread>::decode(const Decoder& d) {
    const KeyedReader r = d.keyed();
    CommentThread t; // every key but "id" and "page" falls back to the member's initial value
    t.id = r.decode<std::string>("id");
    t.page = r.decode<NodeID>("page");
    t.anchor = r.decodeIfPresent<NodeID>("anchor");
    t.offset = r.decodeOr<Point>("offset", t.offset);
    // Never from a default tree: without "point" the pin sits where "offset" puts it, which is the
    // page position itself for a pin without anchor, not the page origin.
    t.point = r.decodeOr<Point>("point", t.offset);
    t.messages = r.decodeOr<std::vector<CommentMessage>>("messages", t.messages);
    t.resolved = r.decodeOr<bool>("resolved", t.resolved);
    t.handled = r.decodeOr<std::vector<std::string>>("handled", t.handled);
    t.deleted = r.decodeOr<std::vector<std::string>>("deleted", t.deleted);
    return t;
}

} // namespace pelto

namespace pelto {

std::vector<CommentMessage> CommentThread::openMentions(std::string_view name) const {
    std::vector<CommentMessage> open;
    for (const CommentMessage& m : messages) {
        if (m.isAgent || std::find(handled.begin(), handled.end(), m.id) != handled.end())
            continue;
        const std::vector<std::string> names = m.mentions();
        if (std::find(names.begin(), names.end(), name) != names.end())
            open.push_back(m);
    }
    return open;
}

CommentThread CommentThread::merged(const CommentThread& incoming, bool incomingWins) const {
    const CommentThread& winner = incomingWins ? incoming : *this;
    const CommentThread& loser = incomingWins ? *this : incoming;

    std::set<std::string> deletedIDs(winner.deleted.begin(), winner.deleted.end());
    deletedIDs.insert(loser.deleted.begin(), loser.deleted.end());
    const std::unordered_set<std::string> deletedLookup(deletedIDs.begin(), deletedIDs.end());

    std::unordered_set<std::string> winnerIDs;
    for (const CommentMessage& m : winner.messages)
        winnerIDs.insert(m.id);
    std::vector<CommentMessage> all;
    for (const CommentMessage& m : winner.messages)
        if (!deletedLookup.contains(m.id))
            all.push_back(m);
    for (const CommentMessage& m : loser.messages)
        if (!winnerIDs.contains(m.id) && !deletedLookup.contains(m.id))
            all.push_back(m);
    std::stable_sort(all.begin(), all.end(), [](const CommentMessage& a, const CommentMessage& b) {
        return a.date != b.date ? a.date < b.date : a.id < b.id;
    });

    std::set<std::string> handledIDs(winner.handled.begin(), winner.handled.end());
    handledIDs.insert(loser.handled.begin(), loser.handled.end());

    CommentThread out = winner;
    out.messages = std::move(all);
    out.handled.assign(handledIDs.begin(), handledIDs.end());
    out.deleted.assign(deletedIDs.begin(), deletedIDs.end());
    return out;
}

} // namespace pelto
