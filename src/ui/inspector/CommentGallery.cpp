#include "ui/inspector/CommentGallery.h"

#include "commands/CommentCommands.h"
#include "core/document/styles/Comments.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "mcp/CommentActivity.h"
#include "services/UserProfile.h"
#include "ui/comments/CommentPinsView.h"
#include "ui/comments/CommentWindow.h"
#include "ui/controls/ControlPaint.h"
#include "ui/foundation/DSColor.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QSettings>

namespace pelto::CommentGallery {

namespace {

constexpr const char* firstAsk = "@Claude make me a frame the size of an iPhone 17 Pro with our button in it";

commands::CommentAuthor localAuthor() {
    QSettings settings;
    return commands::commentAuthor(settings, UserProfile::macUserName());
}

CommentMessage message(std::string author, std::string authorID, bool agent, std::string text,
                       bool progress = false, std::vector<NodeID> nodes = {}) {
    const Date now = Date::fromUnixTime(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    return CommentMessage(makeUUIDString(), std::move(author), std::move(authorID), agent, std::move(text),
                          now, progress, std::move(nodes));
}

/// A draft at (40, 40) posted with `text`: the new thread's id.
std::string post(Editor& editor, const std::string& text) {
    commands::beginComment(editor, {40, 40});
    return commands::postComment(editor, localAuthor(), text).value_or(std::string());
}

std::unique_ptr<QWidget> window(Editor& editor, CommentActivity& activity,
                                std::optional<std::string> thread) {
    return std::make_unique<CommentWindow>(editor,
                                           CommentWindow::Options{std::move(thread), localAuthor, &activity});
}

std::unique_ptr<QWidget> pins() {
    auto holder = std::make_unique<QWidget>();
    followToken(*holder, QPalette::Window, DS::Color::canvas);
    holder->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(holder.get());
    row->setContentsMargins(16, 16, 16, 16);
    auto* view = new CommentPinsView(holder.get());
    view->setFixedSize(176, 72);
    using Agent = AgentSetup::Agent;
    view->setPins({{QStringLiteral("a"),
                    {16, 56},
                    QStringLiteral("B"),
                    std::nullopt,
                    3,
                    true,
                    false,
                    false,
                    DS::Color::peerGreen},
                   {QStringLiteral("b"), {72, 56}, QString(), Agent::claude, 1, false, false, false},
                   {QStringLiteral("c"), {128, 56}, QString(), std::nullopt, 0, true, true, false}});
    view->onOpen = [](const QString&) {};
    view->onMove = [](const QString&, QPointF) {};
    row->addWidget(view, 0, Qt::AlignCenter);
    return holder;
}

/// The progress reply of the agent samples.
void sampleAnswer(Document& d, const std::string& thread) {
    reply(d, thread,
          message("Claude", "agent:claude", true,
                  "On it: I'll add a 402 \u00D7 874 frame and put the primary button in the middle.", true));
}

} // namespace

bool isPins(std::string_view name) {
    return name == "comment-pins";
}

std::unique_ptr<QWidget> view(std::string_view name, Editor& editor, CommentActivity& activity) {
    if (name == "comment-pins")
        return pins();
    if (name == "comment-new") {
        commands::beginComment(editor, {40, 40});
        return window(editor, activity, std::nullopt);
    }
    if (name == "comment-thread") {
        const std::string thread = post(editor, "@Claude can you make the button bigger?");
        const commands::CommentAuthor me = localAuthor();
        editor.perform("Sample replies", [&](Document& d) {
            reply(d, thread,
                  message("Claude", "agent:claude", true,
                          "Done: the button is 48 pt tall now, with 24 pt padding."));
            reply(d, thread, message("Brisa", "user:brisa", false, "Looks great!"));
            reply(d, thread, message(me.name, me.id, false, "@Claude and use the accent colour"));
        });
        return window(editor, activity, thread);
    }
    if (name == "comment-agent-working") {
        const std::string thread = post(editor, firstAsk);
        editor.perform("Sample answer", [&](Document& d) { sampleAnswer(d, thread); });
        activity.begin(thread, "claude", true, "Adding layers", editor.clock().now());
        return window(editor, activity, thread);
    }
    if (name == "comment-agent-done") {
        const std::string thread = post(editor, firstAsk);
        editor.perform("Sample answer", [&](Document& d) {
            sampleAnswer(d, thread);
            const NodeID page = d.pages().front();
            const NodeID frame =
                d.create(NodeKind::frame, std::string("iPhone 17 Pro"), page, std::nullopt, [](Node& n) {
                    n.size = {402, 874};
                    n.transform = AffineTransform::translation(600, 0);
                    n.fills.write() = {Paint::solid(RGBA::white(), 1)};
                });
            (void)d.create(NodeKind::rectangle, std::string("Button"), frame, std::nullopt, [](Node& n) {
                n.size = {120, 40};
                n.transform = AffineTransform::translation(141, 417);
                n.fills.write() = {Paint::solid({0.1, 0.1, 0.1, 1}, 1)};
            });
            reply(d, thread,
                  message("Claude", "agent:claude", true,
                          "Done: \"iPhone 17 Pro\" (402 \u00D7 874) next to your pin, with the primary "
                          "button in the middle.",
                          false, {frame}));
        });
        return window(editor, activity, thread);
    }
    if (name == "comment-agent-stopped") {
        const std::string thread = post(editor, firstAsk);
        activity.begin(thread, "claude", true, CommentActivity::Steps::reading, editor.clock().now() - 181);
        return window(editor, activity, thread);
    }
    return nullptr;
}

} // namespace pelto::CommentGallery
