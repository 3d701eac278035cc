#pragma once

// Comment threads pinned to pages: a draft pin, posting, replying, resolving and reopening, editing
// and deleting messages and threads, dragging pins, and finding the pin under the pointer.
//
// Messages carry their author's name and id, and nothing marks a later edit, so a message is edited
// or deleted only by its author, and a whole thread (its first message with every reply) only by the
// author of that first message, its owner. Requests from anyone else do nothing.

#include "commands/CommandFrame.h"

#include <optional>
#include <string>
#include <vector>

class QSettings;

namespace pelto {
struct CommentThread;
}

namespace pelto::commands {

/// Who writes comments here: the user's display name and an id that stays for the installation.
struct CommentAuthor {
    std::string name;
    std::string id;
};

/// The settings key of the author id.
inline constexpr const char* commentAuthorKey = "PeltoCommentAuthorID";

/// The author `name` with the id stored in `settings` under `commentAuthorKey`; on first use (or
/// when the stored id is empty) "user:" and a new upper-case UUID, stored at once.
[[nodiscard]] CommentAuthor commentAuthor(QSettings& settings, std::string name);

/// The current page's threads, oldest first message first, then by id.
[[nodiscard]] std::vector<CommentThread> pageComments(const Editor& editor);

/// Places a draft pin at a page point and closes any open thread.
void beginComment(Editor& editor, Point at);
/// Drops the draft pin and closes the open thread.
void closeComment(Editor& editor);

/// Posts the draft as a new thread with one message ("Add comment") and opens it. None for a text
/// that is empty after trimming (the draft stays) or without a draft; the draft is dropped otherwise.
std::optional<std::string> postComment(Editor& editor, const CommentAuthor& author, const std::string& text);

/// Appends a reply ("Reply to comment"); a resolved thread stays resolved.
void replyToComment(Editor& editor, const CommentAuthor& author, const std::string& threadID,
                    const std::string& text);

/// Resolves ("Resolve comment", closing its window when open) or reopens ("Reopen comment") a thread.
void setCommentResolved(Editor& editor, const std::string& threadID, bool resolved);

/// Deletes a whole thread ("Delete comment") when `author` owns it (wrote its first message).
void deleteComment(Editor& editor, const CommentAuthor& author, const std::string& threadID);

/// Deletes the author's own message from a thread ("Delete comment"), recording its id as deleted;
/// the first message takes the whole thread with it (`deleteComment`).
void deleteCommentMessage(Editor& editor, const CommentAuthor& author, const std::string& threadID,
                          const std::string& messageID);

/// Replaces the text of the author's own message ("Edit comment").
void editCommentMessage(Editor& editor, const CommentAuthor& author, const std::string& threadID,
                        const std::string& messageID, const std::string& text);

/// Moves a pin, attaching it to whatever lies under the new point ("Move comment").
void moveComment(Editor& editor, const std::string& threadID, Point to);

/// The current page's unresolved thread (or the open one) whose pin lies nearest to `at`, within
/// `radius` (the circle included); the older thread wins a tie.
[[nodiscard]] std::optional<std::string> commentAt(const Editor& editor, Point at, double radius);

} // namespace pelto::commands
