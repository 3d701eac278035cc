#include "commands/CommentCommands.h"

#include "core/document/styles/Comments.h"
#include "core/document/tree/Document.h"
#include "core/model/UnicodeText.h"
#include "editor/Editor.h"

#include <QDateTime>
#include <QSettings>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace pelto::commands {

namespace {

std::string trimmedText(const std::string& text) {
    return std::string(unicode::trim(text, unicode::TrimSet::spacesAndLineBreaks));
}

CommentMessage newMessage(const CommentAuthor& author, std::string text) {
    const Date now = Date::fromUnixTime(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    return CommentMessage(makeUUIDString(), author.name, author.id, false, std::move(text), now);
}

const CommentThread* findThread(const Document& doc, const std::string& id) {
    const auto it = doc.comments.find(id);
    return it == doc.comments.end() ? nullptr : &it->second;
}

/// Whether `author` wrote the thread's first message; a thread without messages holds nobody's words.
bool ownsThread(const CommentThread& thread, const CommentAuthor& author) {
    return thread.messages.empty() || thread.messages.front().authorID == author.id;
}

void changeThread(Document& d, const std::string& id, const std::function<void(CommentThread&)>& change) {
    const CommentThread* thread = findThread(d, id);
    if (!thread)
        return;
    CommentThread updated = *thread;
    change(updated);
    d.comments.write().insert_or_assign(id, std::move(updated));
}

} // namespace

CommentAuthor commentAuthor(QSettings& settings, std::string name) {
    QString id = settings.value(QString::fromLatin1(commentAuthorKey)).toString();
    if (id.isEmpty()) {
        id = QStringLiteral("user:") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        settings.setValue(QString::fromLatin1(commentAuthorKey), id);
    }
    return {std::move(name), id.toStdString()};
}

std::vector<CommentThread> pageComments(const Editor& editor) {
    return comments(editor.document(), editor.currentPage());
}

void beginComment(Editor& editor, Point at) {
    editor.setOpenComment(std::nullopt);
    editor.setCommentDraft(at);
}

void closeComment(Editor& editor) {
    editor.setCommentDraft(std::nullopt);
    editor.setOpenComment(std::nullopt);
}

std::optional<std::string> postComment(Editor& editor, const CommentAuthor& author, const std::string& text) {
    const std::string body = trimmedText(text);
    const std::optional<Point> draft = editor.commentDraft();
    if (body.empty() || !draft)
        return std::nullopt;
    const NodeID page = editor.currentPage();
    std::optional<std::string> thread;
    editor.perform("Add comment",
                   [&](Document& d) { thread = addComment(d, *draft, page, newMessage(author, body)); });
    editor.setCommentDraft(std::nullopt);
    editor.setOpenComment(thread);
    return thread;
}

void replyToComment(Editor& editor, const CommentAuthor& author, const std::string& threadID,
                    const std::string& text) {
    const std::string body = trimmedText(text);
    if (body.empty() || !findThread(editor.document(), threadID))
        return;
    editor.perform("Reply to comment", [&](Document& d) { reply(d, threadID, newMessage(author, body)); });
}

void setCommentResolved(Editor& editor, const std::string& threadID, bool resolved) {
    const CommentThread* thread = findThread(editor.document(), threadID);
    if (!thread || thread->resolved == resolved)
        return;
    editor.perform(resolved ? "Resolve comment" : "Reopen comment", [&](Document& d) {
        changeThread(d, threadID, [&](CommentThread& t) { t.resolved = resolved; });
    });
    if (resolved && editor.openComment() == threadID)
        editor.setOpenComment(std::nullopt);
}

void deleteComment(Editor& editor, const CommentAuthor& author, const std::string& threadID) {
    const CommentThread* thread = findThread(editor.document(), threadID);
    if (!thread || !ownsThread(*thread, author))
        return;
    editor.perform("Delete comment", [&](Document& d) { d.comments.write().erase(threadID); });
    if (editor.openComment() == threadID && !findThread(editor.document(), threadID))
        editor.setOpenComment(std::nullopt);
}

void deleteCommentMessage(Editor& editor, const CommentAuthor& author, const std::string& threadID,
                          const std::string& messageID) {
    const CommentThread* thread = findThread(editor.document(), threadID);
    if (!thread)
        return;
    if (!thread->messages.empty() && thread->messages.front().id == messageID) {
        deleteComment(editor, author, threadID);
        return;
    }
    // Only the author's own words go; an id no message has is still recorded, so that a copy of the
    // message arriving later from a peer stays deleted.
    const auto message = std::find_if(thread->messages.begin(), thread->messages.end(),
                                      [&](const CommentMessage& m) { return m.id == messageID; });
    if (message != thread->messages.end() && message->authorID != author.id)
        return;
    editor.perform("Delete comment", [&](Document& d) {
        changeThread(d, threadID, [&](CommentThread& t) {
            std::erase_if(t.messages, [&](const CommentMessage& m) { return m.id == messageID; });
            t.deleted.push_back(messageID);
        });
    });
}

void editCommentMessage(Editor& editor, const CommentAuthor& author, const std::string& threadID,
                        const std::string& messageID, const std::string& text) {
    const std::string body = trimmedText(text);
    const CommentThread* thread = findThread(editor.document(), threadID);
    if (body.empty() || !thread)
        return;
    const auto message = std::find_if(thread->messages.begin(), thread->messages.end(),
                                      [&](const CommentMessage& m) { return m.id == messageID; });
    if (message == thread->messages.end() || message->authorID != author.id || message->text == body)
        return;
    const std::size_t index = static_cast<std::size_t>(message - thread->messages.begin());
    editor.perform("Edit comment", [&](Document& d) {
        changeThread(d, threadID, [&](CommentThread& t) { t.messages[index].text = body; });
    });
}

void moveComment(Editor& editor, const std::string& threadID, Point to) {
    const CommentThread* thread = findThread(editor.document(), threadID);
    if (!thread || pinPoint(editor.document(), *thread) == to)
        return;
    editor.perform("Move comment", [&](Document& d) { pelto::moveComment(d, threadID, to); });
}

std::optional<std::string> commentAt(const Editor& editor, Point at, double radius) {
    const Document& doc = editor.document();
    std::optional<std::string> best;
    double bestDistance = 0;
    for (const CommentThread& thread : comments(doc, editor.currentPage())) {
        if (thread.resolved && editor.openComment() != thread.id)
            continue;
        const Point pin = pinPoint(doc, thread);
        const double distance = std::hypot(pin.x - at.x, pin.y - at.y);
        if (!best || distance < bestDistance) {
            best = thread.id;
            bestDistance = distance;
        }
    }
    if (best && bestDistance <= radius)
        return best;
    return std::nullopt;
}

} // namespace pelto::commands
