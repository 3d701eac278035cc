#pragma once

// A comment pin on a page, optionally attached to a top-level layer, with its conversation. The
// document keeps threads under their id and never looks inside one, except for the date of the first
// message, by which the document file orders them.

#include "core/coding/CompiledCoder.h"
#include "core/document/styles/CommentMessage.h"
#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelto {

struct CommentThread {
    std::string id;               ///< also its key in the document's comment map
    NodeID page;                  ///< the page the pin sits on
    std::optional<NodeID> anchor; ///< the top-level layer the pin is attached to, if any
    Point offset; ///< the pin in the anchor's local coordinates; equals `point` without an anchor
    Point point;  ///< the pin in page coordinates when it was last placed or moved
    std::vector<CommentMessage> messages; ///< in posting order; the first opens the thread
    bool resolved = false;
    std::vector<std::string> handled; ///< ids of messages whose agent mentions have been answered
    std::vector<std::string> deleted; ///< ids of messages deleted from the thread; merges drop them

    CommentThread() = default;
    /// A thread with no deleted messages.
    CommentThread(std::string id, NodeID page, std::optional<NodeID> anchor, Point offset, Point point,
                  std::vector<CommentMessage> messages, bool resolved, std::vector<std::string> handled)
        : id(std::move(id)), page(page), anchor(anchor), offset(offset), point(point),
          messages(std::move(messages)), resolved(resolved), handled(std::move(handled)) {}

    /// The messages of people (never agents) that mention `name` (lower case, without "@") and are not
    /// yet in `handled`, in thread order.
    [[nodiscard]] std::vector<CommentMessage> openMentions(std::string_view name) const;

    /// The union of this (local) version and `incoming`, the winner's pin and state kept: the winner's
    /// messages, then the loser's that the winner lacks, without deleted ones, sorted by (date, id);
    /// `handled` and `deleted` as sorted unions. Merging a thread with itself normalises it.
    [[nodiscard]] CommentThread merged(const CommentThread& incoming, bool incomingWins) const;

    bool operator==(const CommentThread&) const = default;
    static CommentThread schemaDefault() { return {}; }
};

/// One key per field. "id" and "page" are required; "anchor" is written only when present; a missing
/// (or null) "point" reads as the "offset" read, and any other missing key as the field's initial
/// value. "handled" and "deleted" are written also when empty.
template <> struct Coder<CommentThread> {
    static Json encode(const CommentThread& thread, const Encoder& e);
    static CommentThread decode(const Decoder& d);
};

} // namespace pelto
