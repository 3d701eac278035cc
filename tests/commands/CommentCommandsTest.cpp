// Comment threads: the author id, posting and trimming, deleting and editing (only the author's own
// messages; whole threads only by their owner), resolving, moving pins and finding them.

#include "CommandsFixture.h"

#include "commands/CommentCommands.h"
#include "core/document/styles/Comments.h"

#include <QSettings>
#include <QTemporaryDir>

namespace pelto::test {
namespace {

using namespace commands;

const CommentAuthor me{"Me", "user:ME"};
const CommentAuthor other{"Other", "user:OTHER"};

CommentMessage message(const CommentAuthor& author, const std::string& id, double date) {
    return CommentMessage(id, author.name, author.id, false, "text " + id, Date::fromUnixTime(date));
}

TEST(CommentCommandsTest, TheAuthorIdIsMadeOnceAndKept) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
    const CommentAuthor first = commentAuthor(settings, "Ada");
    EXPECT_EQ(first.name, "Ada");
    ASSERT_EQ(first.id.size(), 5u + 36u);
    EXPECT_EQ(first.id.substr(0, 5), "user:");
    const std::string uuid = first.id.substr(5);
    EXPECT_EQ(uuid.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
    EXPECT_EQ(uuid[8], '-');
    EXPECT_EQ(commentAuthor(settings, "Ada Lovelace").id, first.id);
    EXPECT_EQ(settings.value(commentAuthorKey).toString().toStdString(), first.id);
    settings.setValue(commentAuthorKey, QString());
    EXPECT_NE(commentAuthor(settings, "Ada").id, "");
}

TEST(CommentCommandsTest, PostingTrimsTheTextAndNeedsADraft) {
    CommandsFixture f;
    Editor& e = f.start();
    EXPECT_FALSE(postComment(e, me, "Hello"));
    beginComment(e, Point{10, 20});
    EXPECT_FALSE(postComment(e, me, " \n\t "));
    EXPECT_EQ(e.commentDraft(), (Point{10, 20}));
    EXPECT_EQ(f.steps(), 0u);
    const std::optional<std::string> thread = postComment(e, me, "  Looks good\n");
    ASSERT_TRUE(thread);
    EXPECT_EQ(f.lastStep(), "Add comment");
    EXPECT_FALSE(e.commentDraft());
    EXPECT_EQ(e.openComment(), thread);
    const CommentThread& t = f.d().comments.find(*thread)->second;
    ASSERT_EQ(t.messages.size(), 1u);
    EXPECT_EQ(t.messages[0].text, "Looks good");
    EXPECT_EQ(t.messages[0].authorID, me.id);
    EXPECT_EQ(t.messages[0].author, me.name);
    EXPECT_FALSE(t.messages[0].isAgent);
    EXPECT_EQ(pageComments(e).size(), 1u);
}

// A thread owned by `me` with replies by `other` and `me`, and a thread owned by `other`.
struct Threads {
    CommandsFixture f;
    std::string mine, theirs;
    Threads() {
        mine = addComment(f.doc, {100, 100}, f.page, message(me, "M1", 10));
        reply(f.doc, mine, message(other, "M2", 11));
        reply(f.doc, mine, message(me, "M3", 12));
        theirs = addComment(f.doc, {300, 100}, f.page, message(other, "T1", 20));
        f.start();
    }
    const CommentThread* thread(const std::string& id) const {
        const auto it = f.d().comments.find(id);
        return it == f.d().comments.end() ? nullptr : &it->second;
    }
};

TEST(CommentCommandsTest, OnlyTheAuthorEditsOrDeletesAMessageAndOnlyTheOwnerAThread) {
    struct Case {
        const char* label;
        std::function<void(Editor&, Threads&)> command;
        bool changes;
    };
    const Case cases[] = {
        {"edit own reply", [](Editor& e, Threads& t) { editCommentMessage(e, me, t.mine, "M3", "new"); },
         true},
        {"edit another's reply",
         [](Editor& e, Threads& t) { editCommentMessage(e, me, t.mine, "M2", "new"); }, false},
        {"edit another's opening message",
         [](Editor& e, Threads& t) { editCommentMessage(e, me, t.theirs, "T1", "new"); }, false},
        {"delete own reply", [](Editor& e, Threads& t) { deleteCommentMessage(e, me, t.mine, "M3"); }, true},
        {"delete another's reply", [](Editor& e, Threads& t) { deleteCommentMessage(e, me, t.mine, "M2"); },
         false},
        {"delete an id no message has",
         [](Editor& e, Threads& t) { deleteCommentMessage(e, me, t.mine, "X"); }, true},
        {"delete own thread", [](Editor& e, Threads& t) { deleteComment(e, me, t.mine); }, true},
        {"delete another's thread", [](Editor& e, Threads& t) { deleteComment(e, me, t.theirs); }, false},
        {"delete another's thread through its first message",
         [](Editor& e, Threads& t) { deleteCommentMessage(e, me, t.theirs, "T1"); }, false},
        {"the reply's author deletes it",
         [](Editor& e, Threads& t) { deleteCommentMessage(e, other, t.mine, "M2"); }, true},
    };
    for (const Case& c : cases) {
        Threads t;
        Editor& e = t.f.editor();
        const Document before = e.document();
        c.command(e, t);
        EXPECT_EQ(t.f.steps(), c.changes ? 1u : 0u) << c.label;
        if (!c.changes) {
            EXPECT_TRUE(e.document().comments == before.comments) << c.label;
        }
    }
}

TEST(CommentCommandsTest, DeletingMessagesKeepsTheRestInOrder) {
    Threads t;
    Editor& e = t.f.editor();
    deleteCommentMessage(e, other, t.mine, "M2");
    EXPECT_EQ(t.f.lastStep(), "Delete comment");
    ASSERT_EQ(t.thread(t.mine)->messages.size(), 2u);
    EXPECT_EQ(t.thread(t.mine)->messages[0].id, "M1");
    EXPECT_EQ(t.thread(t.mine)->messages[1].id, "M3");
    EXPECT_EQ(t.thread(t.mine)->deleted, std::vector<std::string>{"M2"});
    deleteCommentMessage(e, me, t.mine, "gone");
    EXPECT_EQ(t.thread(t.mine)->deleted, (std::vector<std::string>{"M2", "gone"}));
    e.setOpenComment(t.mine);
    deleteCommentMessage(e, me, t.mine, "M1");
    EXPECT_FALSE(t.thread(t.mine));
    EXPECT_FALSE(e.openComment());
}

TEST(CommentCommandsTest, EditingAndReplyingTrimAndSkipWhatChangesNothing) {
    Threads t;
    Editor& e = t.f.editor();
    editCommentMessage(e, me, t.mine, "M3", " text M3 \n");
    replyToComment(e, me, t.mine, "\n ");
    replyToComment(e, me, "no thread", "Hi");
    EXPECT_EQ(t.f.steps(), 0u);
    editCommentMessage(e, me, t.mine, "M3", " Better ");
    EXPECT_EQ(t.f.lastStep(), "Edit comment");
    EXPECT_EQ(t.thread(t.mine)->messages[2].text, "Better");
    EXPECT_EQ(t.thread(t.mine)->messages[2].date, Date::fromUnixTime(12));
    setCommentResolved(e, t.mine, true);
    replyToComment(e, me, t.mine, " Hi ");
    EXPECT_EQ(t.f.lastStep(), "Reply to comment");
    EXPECT_EQ(t.thread(t.mine)->messages.back().text, "Hi");
    EXPECT_TRUE(t.thread(t.mine)->resolved);
}

TEST(CommentCommandsTest, ResolvingClosesTheOpenThreadAndRepeatsMakeNoStep) {
    Threads t;
    Editor& e = t.f.editor();
    e.setOpenComment(t.mine);
    setCommentResolved(e, t.mine, true);
    EXPECT_EQ(t.f.lastStep(), "Resolve comment");
    EXPECT_FALSE(e.openComment());
    const std::size_t steps = t.f.steps();
    setCommentResolved(e, t.mine, true);
    EXPECT_EQ(t.f.steps(), steps);
    e.setOpenComment(t.mine);
    setCommentResolved(e, t.mine, false);
    EXPECT_EQ(t.f.lastStep(), "Reopen comment");
    EXPECT_EQ(e.openComment(), t.mine);
}

TEST(CommentCommandsTest, PinsAreFoundWithinTheRadiusAndTheOlderWinsATie) {
    Threads t;
    Editor& e = t.f.editor();
    // Pins at (100, 100) (older) and (300, 100); the point (200, 100) is 100 from both.
    EXPECT_EQ(commentAt(e, {200, 100}, 100), t.mine);
    EXPECT_FALSE(commentAt(e, {200, 100}, 99.9));
    EXPECT_EQ(commentAt(e, {297, 100}, 3), t.theirs);
    EXPECT_FALSE(commentAt(e, {297, 100}, 2.9));
    setCommentResolved(e, t.theirs, true);
    EXPECT_EQ(commentAt(e, {300, 100}, 250), t.mine);
    e.setOpenComment(t.theirs);
    EXPECT_EQ(commentAt(e, {300, 100}, 150), t.theirs);
}

TEST(CommentCommandsTest, MovingAPinToWhereItStandsMakesNoStep) {
    Threads t;
    Editor& e = t.f.editor();
    moveComment(e, t.mine, {100, 100});
    EXPECT_EQ(t.f.steps(), 0u);
    moveComment(e, t.mine, {150, 120});
    EXPECT_EQ(t.f.lastStep(), "Move comment");
    EXPECT_EQ(pinPoint(e.document(), *t.thread(t.mine)), (Point{150, 120}));
}

} // namespace
} // namespace pelto::test
