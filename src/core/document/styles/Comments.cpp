#include "core/document/styles/Comments.h"

#include "core/model/UnicodeText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>

namespace pelto {

namespace {

bool isCandidateKind(NodeKind kind) {
    switch (kind) {
    case NodeKind::frame:
    case NodeKind::group:
    case NodeKind::section:
    case NodeKind::component:
    case NodeKind::componentSet:
    case NodeKind::instance:
        return true;
    default:
        return false;
    }
}

struct Placement {
    std::optional<NodeID> anchor;
    Point offset;
};

Placement place(const Document& doc, Point point, NodeID page) {
    const std::optional<NodeID> anchor = commentAnchor(doc, point, page);
    if (!anchor)
        return {std::nullopt, point};
    return {anchor, doc.absoluteTransform(*anchor).inverted().apply(point)};
}

// The agent named by an author id: its last non-empty ":"-separated part, lower-cased.
std::optional<std::string> agentName(std::string_view authorID) {
    std::string_view last;
    std::size_t start = 0;
    while (start <= authorID.size()) {
        const std::size_t colon = authorID.find(':', start);
        const std::size_t end = colon == std::string_view::npos ? authorID.size() : colon;
        if (end > start)
            last = authorID.substr(start, end - start);
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }
    if (last.empty())
        return std::nullopt;
    return unicode::lowercased(last);
}

} // namespace

std::vector<CommentThread> comments(const Document& doc, NodeID page) {
    std::vector<CommentThread> out;
    for (const auto& [id, thread] : doc.comments)
        if (thread.page == page)
            out.push_back(thread);
    auto firstDate = [](const CommentThread& t) {
        return t.messages.empty() ? -std::numeric_limits<double>::infinity()
                                  : t.messages.front().date.sinceReferenceDate;
    };
    std::stable_sort(out.begin(), out.end(), [&](const CommentThread& a, const CommentThread& b) {
        const double da = firstDate(a);
        const double db = firstDate(b);
        return da != db ? da < db : a.id < b.id;
    });
    return out;
}

Point pinPoint(const Document& doc, const CommentThread& thread) {
    if (thread.anchor && doc.contains(*thread.anchor) && doc.page(*thread.anchor) == thread.page)
        return doc.absoluteTransform(*thread.anchor).apply(thread.offset);
    return thread.point;
}

std::optional<NodeID> commentAnchor(const Document& doc, Point point, NodeID page) {
    const std::vector<NodeID> children = doc.children(page);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const Node* n = doc.find(*it);
        if (!n || !n->visible || !isCandidateKind(n->kind))
            continue;
        const Point local = doc.absoluteTransform(*it).inverted().apply(point);
        if (local.x >= 0 && local.x < n->size.width && local.y >= 0 && local.y < n->size.height)
            return *it;
    }
    return std::nullopt;
}

std::string addComment(Document& doc, Point point, NodeID page, CommentMessage message) {
    const Placement at = place(doc, point, page);
    std::string id = makeUUIDString();
    doc.comments[id] = CommentThread(id, page, at.anchor, at.offset, point, {std::move(message)}, false, {});
    return id;
}

void moveComment(Document& doc, std::string_view id, Point point) {
    if (!doc.comments.contains(std::string(id)))
        return;
    CommentThread& thread = doc.comments.write().at(std::string(id));
    const Placement at = place(doc, point, thread.page);
    thread.anchor = at.anchor;
    thread.offset = at.offset;
    thread.point = point;
}

void reply(Document& doc, std::string_view id, CommentMessage message) {
    if (!doc.comments.contains(std::string(id)))
        return;
    CommentThread& thread = doc.comments.write().at(std::string(id));
    if (message.isAgent && !message.progress)
        if (const auto name = agentName(message.authorID))
            for (const CommentMessage& answered : thread.openMentions(*name))
                thread.handled.push_back(answered.id);
    thread.messages.push_back(std::move(message));
}

std::string makeUUIDString() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uint64_t hi = engine();
    std::uint64_t lo = engine();
    hi = (hi & ~0xF000ULL) | 0x4000ULL;                        // version 4
    lo = (lo & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL; // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(hi >> 32),
                  static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                  static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
    return text;
}

} // namespace pelto
