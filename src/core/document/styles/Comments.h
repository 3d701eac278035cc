#pragma once

// Placing comment pins on a page and answering them. A pin attached to a top-level layer is stored in
// that layer's own coordinates, so it follows the layer when it moves, scales or turns; a free pin, or
// one whose layer has gone or left the page, stays at the page point where it was last placed.
// These operations change only `Document::comments` and never touch a layer.

#include "core/document/tree/Document.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

/// Every thread on the page, resolved or not, ordered by the date of its first message (a thread
/// without messages first), then by id.
[[nodiscard]] std::vector<CommentThread> comments(const Document& doc, NodeID page);
/// Where the pin is drawn, in page coordinates.
[[nodiscard]] Point pinPoint(const Document& doc, const CommentThread& thread);
/// The topmost visible frame-like child of the page whose box (left and top edges in, right and
/// bottom edges out) holds the point, tested in the child's own coordinates; nested layers never.
[[nodiscard]] std::optional<NodeID> commentAnchor(const Document& doc, Point point, NodeID page);
/// Opens a thread at a page point with its first message; returns the thread's id (an upper-case
/// UUID).
std::string addComment(Document& doc, Point point, NodeID page, CommentMessage message);
/// Places a thread's pin again, attaching it to whatever lies under the new point.
void moveComment(Document& doc, std::string_view id, Point point);
/// Appends a message. An agent's answer (not a progress note) first marks the open mentions of that
/// agent, named by the last ":"-separated part of its `authorID`, as handled.
void reply(Document& doc, std::string_view id, CommentMessage message);

/// A fresh random UUID in its canonical upper-case form ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").
[[nodiscard]] std::string makeUUIDString();

} // namespace pelto
