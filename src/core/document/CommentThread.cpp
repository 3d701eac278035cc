#include "core/document/CommentThread.h"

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
