// Comments on the canvas as a person meets them: the comment tool's key, a click that places a draft,
// typing with an @mention offered and taken, Enter that posts; pins that stand on their page points
// through pans and layer moves, open on a click and move on a drag; replies, resolving and the
// "Show resolved" toggle; editing and deleting one's own messages; a reply not posted that comes back
// with its thread; Escape closing the window and then the mode; and the agent status line, which turns
// from working to stopped by the editor's clock.

#include "app/canvas/CommentLayer.h"
#include "app/canvas/CanvasSession.h"
#include "app/canvas/CanvasView.h"

#include "core/document/styles/Comments.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "interaction/Interaction.h"
#include "mcp/CommentActivity.h"
#include "ui/comments/CommentField.h"
#include "ui/comments/CommentPinsView.h"
#include "ui/comments/CommentWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace pelto::commentlayertest {

using namespace canvastest;

struct CommentFixture : CanvasSession {
    NodeID frame;
    CommentActivity activity;

    explicit CommentFixture(bool withThread = false, std::string text = "Look @claude here") {
        Document doc;
        const NodeID page = doc.pages().front();
        frame = doc.create(NodeKind::frame, "Screen", page, std::nullopt, [](Node& n) {
            n.transform = AffineTransform::translation(100, 100);
            n.size = {300, 200};
        });
        if (withThread) {
            thread = addComment(doc, {200, 150}, page,
                                CommentMessage("M1", "Brisa", "user:brisa", false, std::move(text),
                                               Date::fromUnixTime(1'700'000'000)));
        }
        open(std::move(doc), std::make_shared<RecordingRenderer>(), {});
        editor->setViewport({1, {0, 0}});
        view->commentLayer().setActivity(&activity);
        view->commentLayer().profileName = [] { return std::string("Ada"); };
    }

    [[nodiscard]] CommentLayer& layer() const { return view->commentLayer(); }
    [[nodiscard]] CommentWindow* window() const { return layer().window(); }

    /// The widget a press at `at` of the canvas reaches, as the window's routing finds it.
    [[nodiscard]] QWidget* target(QPoint at, QPoint& local) const {
        QWidget* w = view->childAt(at);
        if (w == nullptr)
            w = view.get();
        local = w->mapFrom(view.get(), at);
        return w;
    }
    void click(QPoint at) {
        QPoint local;
        QWidget* w = target(at, local);
        QTest::mouseClick(w, Qt::LeftButton, {}, local);
        settleAll();
    }
    void drag(QPoint from, QPoint to) {
        QPoint local;
        QWidget* w = target(from, local);
        QTest::mousePress(w, Qt::LeftButton, {}, local);
        for (int i = 1; i <= 4; ++i) {
            const QPoint step = local + (to - from) * i / 4;
            QMouseEvent move(QEvent::MouseMove, step, w->mapToGlobal(step), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(w, &move);
        }
        QTest::mouseRelease(w, Qt::LeftButton, {}, local + (to - from));
        settleAll();
    }
    /// Keys to whatever has the focus, as typed.
    void type(const QString& text) {
        QTest::keyClicks(QApplication::focusWidget(), text);
        settleAll();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
        settleAll();
    }
    /// Settles the canvas and lets windows closed from their own handlers go.
    void settleAll() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }
    /// The one pin that is not a draft.
    [[nodiscard]] std::optional<CommentPinsView::Pin> pin() const {
        for (const CommentPinsView::Pin& p : layer().pins().pins())
            if (!p.draft)
                return p;
        return std::nullopt;
    }
    /// The middle of a pin's bubble, where a person clicks it.
    [[nodiscard]] static QPoint face(const CommentPinsView::Pin& p) {
        return CommentPinsView::bubbleRect(p.at).center().toPoint();
    }

    std::string thread;
};

TEST(CommentLayer, AClickAndTypingPostAThreadWhosePinFollowsPansAndItsFrame) {
    CommentFixture f;
    QTest::keyClick(f.view.get(), 'c');
    f.settleAll();
    ASSERT_EQ(f.editor->tool(), Tool::comment);
    ASSERT_TRUE(f.layer().isVisible());
    EXPECT_EQ(f.window(), nullptr);

    // A click inside the frame places a draft there, with the composer beside it.
    f.click({250, 200});
    ASSERT_EQ(f.editor->commentDraft(), (Point{250, 200}));
    ASSERT_NE(f.window(), nullptr);
    EXPECT_FALSE(f.window()->thread().has_value()) << "the composer";
    ASSERT_EQ(f.layer().pins().pins().size(), 1u);
    EXPECT_TRUE(f.layer().pins().pins()[0].draft);
    EXPECT_EQ(QApplication::focusWidget(), &f.window()->field());
    const QRect card = f.layer().windowCard()->geometry().adjusted(16, 16, -16, -16);
    EXPECT_GE(card.left(), 250 + int(CommentPinsView::side)) << "right of the pin";
    EXPECT_TRUE(f.view->rect().contains(card)) << "inside the canvas";

    f.type(QStringLiteral("Make it blue"));
    f.key(Qt::Key_Return, Qt::ShiftModifier);
    f.type(QStringLiteral("please"));
    f.key(Qt::Key_Return);
    ASSERT_EQ(f.editor->document().comments.size(), 1u);
    const CommentThread& posted = f.editor->document().comments.begin()->second;
    ASSERT_EQ(posted.messages.size(), 1u);
    EXPECT_EQ(posted.messages[0].text, "Make it blue\nplease");
    EXPECT_EQ(posted.messages[0].author, "Ada");
    EXPECT_EQ(posted.anchor, f.frame);
    EXPECT_EQ(f.editor->undoName(), "Add comment");
    // The thread is open in its own window now, and its pin stands where the click was.
    ASSERT_NE(f.window(), nullptr);
    EXPECT_EQ(f.window()->thread(), posted.id);
    EXPECT_EQ(f.window()->shownMessages(), std::vector<std::string>{"Make it blue\nplease"});
    std::optional<CommentPinsView::Pin> pin = f.pin();
    ASSERT_TRUE(pin);
    EXPECT_EQ(f.layer().pins().pins().size(), 1u) << "no draft left";
    EXPECT_EQ(pin->at, QPointF(250, 200));
    EXPECT_TRUE(pin->open);
    EXPECT_EQ(pin->initial, QStringLiteral("A"));

    // A pan moves the pin with the page; a move of its frame carries it along.
    f.editor->setViewport({1, {50, -20}});
    f.settleAll();
    EXPECT_EQ(f.pin()->at, QPointF(200, 220));
    f.editor->update("Move", std::vector<NodeID>{f.frame},
                     [](Node& n) { n.transform = AffineTransform::translation(130, 100); });
    f.settleAll();
    EXPECT_EQ(f.pin()->at, QPointF(230, 220));
    f.editor->setViewport({2, {0, 0}});
    f.settleAll();
    EXPECT_EQ(f.pin()->at, QPointF(560, 400)) << "zoomed";
}

TEST(CommentLayer, AnAtMentionOffersTheAgentsAndWritesTheOneTaken) {
    CommentFixture f;
    QTest::keyClick(f.view.get(), 'c');
    f.click({120, 400});
    ASSERT_NE(f.window(), nullptr);
    // The card around the window, as tall as what it shows.
    const auto cardHeight = [&] {
        QCoreApplication::processEvents();
        QWidget* card = f.window();
        while (card->parentWidget() != nullptr &&
               qobject_cast<CommentLayer*>(card->parentWidget()) == nullptr)
            card = card->parentWidget();
        return card->height();
    };
    const int bare = cardHeight();
    f.type(QStringLiteral("Hey @c"));
    EXPECT_EQ(f.window()->shownSuggestions(),
              (std::vector<std::string>{"claude", "codex", "cursor", "copilot"}));
    const int four = cardHeight();
    f.type(QStringLiteral("l"));
    EXPECT_EQ(f.window()->shownSuggestions(), std::vector<std::string>{"claude"});
    const int one = cardHeight();
    EXPECT_GT(four, one) << "the card shrinks with the offer";
    EXPECT_GT(one, bare);
    f.key(Qt::Key_Return); // takes the suggestion; does not post
    EXPECT_TRUE(f.editor->document().comments.empty());
    EXPECT_EQ(f.window()->field().toPlainText(), QStringLiteral("Hey @Claude "));
    EXPECT_TRUE(f.window()->shownSuggestions().empty());
    EXPECT_EQ(cardHeight(), bare) << "and takes its first height again without one";
    // Down moves through the offer; Tab takes the highlighted one.
    f.type(QStringLiteral("and @co"));
    EXPECT_EQ(f.window()->shownSuggestions(), (std::vector<std::string>{"codex", "copilot"}));
    f.key(Qt::Key_Down);
    f.key(Qt::Key_Tab);
    EXPECT_EQ(f.window()->field().toPlainText(), QStringLiteral("Hey @Claude and @copilot "));
    f.type(QStringLiteral("look"));
    f.key(Qt::Key_Return);
    ASSERT_EQ(f.editor->document().comments.size(), 1u);
    const CommentThread& posted = f.editor->document().comments.begin()->second;
    EXPECT_EQ(posted.messages[0].mentions(), (std::vector<std::string>{"claude", "copilot"}));
    // No offer after an "@" inside a word.
    QTest::keyClicks(&f.window()->field(), QStringLiteral("mail me@c"));
    EXPECT_TRUE(f.window()->shownSuggestions().empty());
}

TEST(CommentLayer, APinOpensItsThreadForRepliesAndResolvingHidesIt) {
    CommentFixture f(true);
    QTest::keyClick(f.view.get(), 'c');
    f.settleAll();
    std::optional<CommentPinsView::Pin> pin = f.pin();
    ASSERT_TRUE(pin);
    EXPECT_FALSE(pin->open);
    EXPECT_EQ(pin->replies, 0);
    EXPECT_EQ(pin->initial, QStringLiteral("B"));

    f.click(CommentFixture::face(*pin));
    ASSERT_NE(f.window(), nullptr);
    EXPECT_EQ(f.editor->openComment(), f.thread);
    EXPECT_FALSE(f.editor->commentDraft()) << "a click on a pin places no draft";
    EXPECT_EQ(f.window()->shownMessages(), std::vector<std::string>{"Look @claude here"});
    EXPECT_EQ(QApplication::focusWidget(), &f.window()->field());

    f.type(QStringLiteral("On it"));
    f.key(Qt::Key_Return);
    const CommentThread& thread = f.editor->document().comments.at(f.thread);
    ASSERT_EQ(thread.messages.size(), 2u);
    EXPECT_EQ(thread.messages[1].text, "On it");
    EXPECT_EQ(f.editor->undoName(), "Reply to comment");
    EXPECT_EQ(f.window()->shownMessages(), (std::vector<std::string>{"Look @claude here", "On it"}));
    EXPECT_TRUE(f.window()->field().toPlainText().isEmpty());
    EXPECT_EQ(f.pin()->replies, 1);

    // Only the thread's owner may delete it: not this author.
    ASSERT_NE(f.window()->deleteButton(), nullptr);
    EXPECT_FALSE(f.window()->deleteButton()->isEnabled());

    // A press on the canvas closes the window and places no draft.
    f.click({600, 500});
    EXPECT_EQ(f.window(), nullptr);
    EXPECT_FALSE(f.editor->openComment());
    EXPECT_FALSE(f.editor->commentDraft());

    f.click(CommentFixture::face(*f.pin()));
    ASSERT_NE(f.window(), nullptr);
    // Panning with space held leaves it open.
    QTest::keyPress(f.view.get(), Qt::Key_Space);
    f.drag({600, 500}, {500, 450});
    QTest::keyRelease(f.view.get(), Qt::Key_Space);
    f.settleAll();
    ASSERT_NE(f.window(), nullptr) << "still open after a pan";
    EXPECT_EQ(f.editor->viewport().origin, (Point{100, 50}));
    f.window()->resolveButton()->click();
    f.settleAll();
    EXPECT_TRUE(f.editor->document().comments.at(f.thread).resolved);
    EXPECT_EQ(f.window(), nullptr);
    EXPECT_FALSE(f.pin()) << "resolved pins hide";

    f.layer().showResolvedToggle().click();
    f.settleAll();
    EXPECT_TRUE(f.editor->showResolvedComments());
    ASSERT_TRUE(f.pin());
    EXPECT_TRUE(f.pin()->resolved);
}

// The user's own messages carry Edit and Delete; someone else's carry neither. Edit turns the text
// into a field (Enter saves as one step, Escape leaves the message as it was); Delete takes the one
// message back as one step and the thread stays.
TEST(CommentLayer, OwnMessagesAreEditedAndDeletedOneByOneFromTheWindow) {
    CommentFixture f(true);
    QTest::keyClick(f.view.get(), 'c');
    f.settleAll();
    f.click(CommentFixture::face(*f.pin()));
    ASSERT_NE(f.window(), nullptr);
    f.type(QStringLiteral("Frist try"));
    f.key(Qt::Key_Return);
    f.type(QStringLiteral("Second thought"));
    f.key(Qt::Key_Return);
    const auto messages = [&] { return f.editor->document().comments.at(f.thread).messages; };
    ASSERT_EQ(messages().size(), 3u);
    const std::string mine = messages()[1].id, later = messages()[2].id;
    // A click where a person would click: routed through the canvas like any other.
    const auto press = [&](QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        // The button shows where it is drawn: the card grew with the replies and their rows fit.
        QPoint local;
        const QPoint at = button->mapTo(f.view.get(), button->rect().center());
        ASSERT_EQ(f.target(at, local), button);
        f.click(at);
    };

    EXPECT_EQ(f.window()->editButton(0), nullptr) << "Brisa's message";
    EXPECT_EQ(f.window()->deleteButton(0), nullptr);
    for (std::size_t i : {1u, 2u}) {
        ASSERT_NE(f.window()->editButton(i), nullptr) << i;
        EXPECT_EQ(f.window()->editButton(i)->toolTip(), QStringLiteral("Edit"));
        EXPECT_EQ(f.window()->deleteButton(i)->toolTip(), QStringLiteral("Delete"));
    }

    press(f.window()->editButton(1));
    ASSERT_NE(f.window()->editField(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), f.window()->editField());
    EXPECT_EQ(f.window()->editField()->toPlainText(), QStringLiteral("Frist try"));
    f.key(Qt::Key_A, Qt::ControlModifier);
    f.type(QStringLiteral("  First try "));
    f.key(Qt::Key_Return);
    ASSERT_EQ(messages().size(), 3u);
    EXPECT_EQ(messages()[1].text, "First try");
    EXPECT_EQ(messages()[1].id, mine);
    EXPECT_EQ(messages()[1].author, "Ada");
    EXPECT_EQ(f.editor->undoName(), "Edit comment");
    ASSERT_NE(f.window(), nullptr);
    EXPECT_EQ(f.window()->editField(), nullptr);
    EXPECT_EQ(f.window()->shownMessages(),
              (std::vector<std::string>{"Look @claude here", "First try", "Second thought"}));
    EXPECT_EQ(QApplication::focusWidget(), &f.window()->field()) << "back to the reply field";

    // Escape leaves the message as it was and the window open.
    press(f.window()->editButton(2));
    ASSERT_NE(f.window()->editField(), nullptr);
    f.type(QStringLiteral(" and more"));
    f.key(Qt::Key_Escape);
    ASSERT_NE(f.window(), nullptr);
    EXPECT_EQ(f.window()->editField(), nullptr);
    EXPECT_EQ(messages()[2].text, "Second thought");
    EXPECT_EQ(f.editor->undoName(), "Edit comment");

    press(f.window()->deleteButton(2));
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1].text, "First try");
    EXPECT_EQ(f.editor->document().comments.at(f.thread).deleted, std::vector<std::string>{later});
    EXPECT_EQ(f.editor->undoName(), "Delete comment");
    ASSERT_NE(f.window(), nullptr) << "the thread stays open";
    EXPECT_EQ(f.window()->shownMessages(), (std::vector<std::string>{"Look @claude here", "First try"}));

    // Each was one step.
    f.editor->undo();
    f.settleAll();
    EXPECT_EQ(messages().size(), 3u);
    EXPECT_EQ(f.editor->undoName(), "Edit comment");
    f.editor->undo();
    f.settleAll();
    EXPECT_EQ(messages()[1].text, "Frist try");
    EXPECT_EQ(f.editor->undoName(), "Reply to comment");

    // Deleting the message that opened one's own thread takes the thread, and its window closes.
    f.click({600, 500}); // closes the open window
    f.click({600, 500}); // a draft there
    f.type(QStringLiteral("Mine alone"));
    f.key(Qt::Key_Return);
    ASSERT_EQ(f.editor->document().comments.size(), 2u);
    ASSERT_NE(f.window(), nullptr);
    const std::optional<std::string> own = f.window()->thread();
    ASSERT_TRUE(own);
    press(f.window()->deleteButton(0));
    EXPECT_FALSE(f.editor->document().comments.contains(*own));
    EXPECT_EQ(f.editor->document().comments.size(), 1u);
    EXPECT_EQ(f.editor->undoName(), "Delete comment");
    EXPECT_EQ(f.window(), nullptr);
}

TEST(CommentLayer, MessagesShowTheirCharactersAsWrittenWithMentionsMarked) {
    CommentFixture f(true, "<img src=x> & <b>@claude</b>\nme@claude.ai");
    QTest::keyClick(f.view.get(), 'c');
    f.settleAll();
    f.click(CommentFixture::face(*f.pin()));
    ASSERT_NE(f.window(), nullptr);
    QStringList shown;
    for (QLabel* label : f.window()->findChildren<QLabel*>())
        if (label->textFormat() == Qt::RichText)
            shown << label->text();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_FALSE(shown[0].contains(QStringLiteral("<img"))) << shown[0].toStdString();
    EXPECT_FALSE(shown[0].contains(QStringLiteral("<b>"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("&lt;img src=x&gt; &amp; &lt;b&gt;<span")))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("\">@claude</span>&lt;/b&gt;<br>me@claude.ai")))
        << "an address is no mention: " << shown[0].toStdString();
}

TEST(CommentLayer, DraggingAPinMovesItAndItsAnchor) {
    CommentFixture f(true);
    QTest::keyClick(f.view.get(), 'c');
    f.settleAll();
    const QPoint from = CommentFixture::face(*f.pin());
    f.drag(from, from + QPoint(300, 250));
    const CommentThread& thread = f.editor->document().comments.at(f.thread);
    EXPECT_EQ(pinPoint(f.editor->document(), thread), (Point{500, 400}));
    EXPECT_FALSE(thread.anchor) << "dropped outside the frame";
    EXPECT_EQ(f.editor->undoName(), "Move comment");
    EXPECT_EQ(f.pin()->at, QPointF(500, 400));
    EXPECT_EQ(f.window(), nullptr) << "a drag opens nothing";
}

TEST(CommentLayer, EscapeClosesTheWindowThenLeavesCommentMode) {
    CommentFixture f;
    QTest::keyClick(f.view.get(), 'c');
    f.click({300, 300});
    ASSERT_NE(f.window(), nullptr);
    f.type(QStringLiteral("draft"));
    f.key(Qt::Key_Escape);
    EXPECT_EQ(f.window(), nullptr);
    EXPECT_FALSE(f.editor->commentDraft());
    EXPECT_EQ(f.editor->tool(), Tool::comment);
    EXPECT_EQ(QApplication::focusWidget(), f.view.get()) << "the canvas takes the keys back";
    f.key(Qt::Key_Escape);
    EXPECT_EQ(f.editor->tool(), Tool::move);
    EXPECT_FALSE(f.layer().isVisible());

    // The mode bar's Done does the same.
    QTest::keyClick(f.view.get(), 'c');
    f.settleAll();
    ASSERT_TRUE(f.layer().modeBar().isVisible());
    f.layer().doneButton().click();
    EXPECT_EQ(f.editor->tool(), Tool::move);

    // On a canvas narrower than the bar, the bar starts at the canvas's edge, its title in view.
    f.view->resize(f.layer().modeBar().width() - 40, f.view->height());
    QTest::keyClick(f.view.get(), 'c');
    f.settleAll();
    EXPECT_EQ(f.layer().modeBar().x(), CommentLayer::margin);
}

TEST(CommentLayer, AnAgentReadsAsWorkingUntilItsPatienceRunsOut) {
    struct Case {
        const char* label;
        bool focused;
        double stillWorking; // seconds after the last activity
        double stopped;
    };
    const Case cases[] = {{"sent near the thread", false, 44, 46}, {"sent to the thread", true, 179, 181}};
    for (const Case& c : cases) {
        CommentFixture f(true);
        f.activity.begin(f.thread, "claude", c.focused, "Adding layers", f.clock->now());
        QTest::keyClick(f.view.get(), 'c');
        f.settleAll();
        f.click(CommentFixture::face(*f.pin()));
        ASSERT_NE(f.window(), nullptr) << c.label;
        EXPECT_EQ(f.window()->statusLines(), QStringList{QStringLiteral("Claude is working: Adding layers")})
            << c.label;
        f.clock->advance(c.stillWorking);
        EXPECT_EQ(f.window()->statusLines(), QStringList{QStringLiteral("Claude is working: Adding layers")})
            << c.label;
        f.clock->advance(c.stopped - c.stillWorking);
        EXPECT_EQ(f.window()->statusLines(), QStringList{QStringLiteral("Claude stopped")}) << c.label;
        // A new tool call makes it work again.
        f.activity.touch("claude", {f.thread}, std::string("Working on it"), f.clock->now());
        EXPECT_EQ(f.window()->statusLines(), QStringList{QStringLiteral("Claude is working: Working on it")})
            << c.label;
    }
}

} // namespace pelto::commentlayertest

namespace pelto::commentlayertest {

// A reply typed into a thread's window and not posted waits for the window's next opening, however
// the window closed; it goes once posted, once emptied, and with its thread.
TEST(CommentLayer, AnUnpostedReplyComesBackWithItsThreadUntilPostedEmptiedOrDeleted) {
    const QString reply =
        QStringLiteral("\u00c7a marche \U0001F44D\U0001F3FD e\u0301 \u05e9\u05dc\u05d5\u05dd");
    // A thread of its own beside the fixture's, whose pin a person may click instead.
    const auto secondThread = [](CommentFixture& f) {
        std::string other;
        f.editor->perform("Thread", [&](Document& d) {
            other = addComment(d, {500, 350}, d.pages().front(),
                               CommentMessage("M2", "Brisa", "user:brisa", false, "Another",
                                              Date::fromUnixTime(1'700'000'100)));
        });
        f.settleAll();
        return other;
    };
    // Each character as a key that carries it (an emoji, an accent and Hebrew letters have no key of
    // their own on the test's keyboard).
    const auto typeText = [](CommentFixture& f, const QString& text) {
        for (const char32_t c : text.toUcs4())
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown,
                                QString::fromUcs4(&c, 1), Qt::NoModifier);
        f.settleAll();
    };
    const auto pinOf = [](CommentFixture& f, const std::string& id) -> std::optional<CommentPinsView::Pin> {
        for (const CommentPinsView::Pin& p : f.layer().pins().pins())
            if (p.id.toStdString() == id)
                return p;
        return std::nullopt;
    };
    const auto openThread = [&](CommentFixture& f, const std::string& id) {
        if (f.editor->tool() != Tool::comment) {
            QTest::keyClick(f.view.get(), 'c');
            f.settleAll();
        }
        const std::optional<CommentPinsView::Pin> pin = pinOf(f, id);
        ASSERT_TRUE(pin) << "the thread's pin shows";
        f.click(CommentFixture::face(*pin));
        ASSERT_NE(f.window(), nullptr);
        ASSERT_EQ(f.window()->thread(), id);
        ASSERT_EQ(QApplication::focusWidget(), &f.window()->field());
    };
    struct Close {
        const char* name;
        std::function<void(CommentFixture&, const std::string& other)> close;
    };
    const Close closes[] = {
        {"Esc in the reply field", [](CommentFixture& f, const std::string&) { f.key(Qt::Key_Escape); }},
        {"the window's close button",
         [](CommentFixture& f, const std::string&) {
             for (QAbstractButton* button : f.window()->findChildren<QAbstractButton*>())
                 if (button->toolTip() == QStringLiteral("Close")) {
                     f.click(button->mapTo(f.view.get(), button->rect().center()));
                     return;
                 }
             ADD_FAILURE() << "no close button";
         }},
        {"a press on the canvas",
         [](CommentFixture& f, const std::string&) {
             f.click({600, 500});
         }},
        {"a click on another thread's pin",
         [&](CommentFixture& f, const std::string& other) {
             openThread(f, other);
             f.key(Qt::Key_Escape);
         }},
        {"leaving comment mode (Done)",
         [](CommentFixture& f, const std::string&) {
             f.layer().doneButton().click();
             f.settleAll();
         }},
    };
    for (const Close& c : closes) {
        SCOPED_TRACE(c.name);
        CommentFixture f(true);
        const std::string other = secondThread(f);
        openThread(f, f.thread);
        typeText(f, reply);
        c.close(f, other);
        ASSERT_EQ(f.window(), nullptr) << "the window closed";
        EXPECT_EQ(f.editor->document().comments.at(f.thread).messages.size(), 1u) << "nothing was posted";

        openThread(f, f.thread);
        EXPECT_EQ(f.window()->field().toPlainText(), reply) << "the reply is back";
        f.type(QStringLiteral("!"));
        EXPECT_EQ(f.window()->field().toPlainText(), reply + QStringLiteral("!"))
            << "typing goes on at its end";
        f.key(Qt::Key_Escape);
        openThread(f, other);
        EXPECT_TRUE(f.window()->field().toPlainText().isEmpty()) << "the other thread has no reply of it";
    }

    struct End {
        const char* name;
        std::function<void(CommentFixture&)> end;
    };
    const End ends[] = {
        {"posted (Return)", [](CommentFixture& f) { f.key(Qt::Key_Return); }},
        {"emptied (Ctrl+A, Backspace)",
         [](CommentFixture& f) {
             f.key(Qt::Key_A, Qt::ControlModifier);
             f.key(Qt::Key_Backspace);
         }},
        {"its thread deleted, then the deletion undone",
         [](CommentFixture& f) {
             commands::deleteComment(*f.editor, {"Brisa", "user:brisa"}, f.thread);
             f.settleAll();
             ASSERT_FALSE(f.editor->document().comments.contains(f.thread));
             ASSERT_EQ(f.window(), nullptr) << "its window went with it";
             f.editor->undo();
             f.settleAll();
             ASSERT_TRUE(f.editor->document().comments.contains(f.thread));
         }},
    };
    for (const End& e : ends) {
        SCOPED_TRACE(e.name);
        CommentFixture f(true);
        openThread(f, f.thread);
        typeText(f, reply);
        f.key(Qt::Key_Escape);
        openThread(f, f.thread);
        ASSERT_EQ(f.window()->field().toPlainText(), reply);
        e.end(f);
        if (f.window() != nullptr)
            f.key(Qt::Key_Escape);
        openThread(f, f.thread);
        EXPECT_TRUE(f.window()->field().toPlainText().isEmpty()) << "no reply waits any more";
    }
}

} // namespace pelto::commentlayertest
