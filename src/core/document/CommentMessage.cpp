#include "core/document/CommentMessage.h"

namespace pelto {

Json Coder<CommentMessage>::encode(const CommentMessage& m, const Encoder& e) {
    Json out = Json::object();
    out.emplace("id", m.id);
    out.emplace("author", m.author);
    out.emplace("authorID", m.authorID);
    out.emplace("isAgent", m.isAgent);
    out.emplace("text", m.text);
    out.emplace("date", e.encodeChild("date", m.date));
    if (m.progress)
        out.emplace("progress", true);
    if (!m.nodes.empty())
        out.emplace("nodes", e.encodeChild("nodes", m.nodes));
    return out;
}

CommentMessage Coder<CommentMessage>::decode(const Decoder& d) {
    const KeyedReader r = d.keyed();
    CommentMessage m; // every key but "id" falls back to the member's initial value
    m.id = r.decode<std::string>("id");
    m.author = r.decodeOr<std::string>("author", m.author);
    m.authorID = r.decodeOr<std::string>("authorID", m.authorID);
    m.isAgent = r.decodeOr<bool>("isAgent", m.isAgent);
    m.text = r.decodeOr<std::string>("text", m.text);
    m.date = r.decodeOr<Date>("date", m.date);
    m.progress = r.decodeOr<bool>("progress", m.progress);
    m.nodes = r.decodeOr<std::vector<NodeID>>("nodes", m.nodes);
    return m;
}

} // namespace pelto
