#include "app/canvas/CommentLayer.h"

#include "core/document/styles/Comments.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "mcp/CommentActivity.h"
#include "services/UserProfile.h"
#include "ui/comments/CommentField.h"
#include "ui/comments/CommentPinsView.h"
#include "ui/comments/CommentWindow.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/PresenceAvatars.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QAbstractButton>
#include <QApplication>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QTextCursor>
#include <algorithm>

namespace pelto {

namespace {

constexpr int barHeight = 40;

/// A text button of the mode bar; a checkable one draws its box before the title.
class BarButton final : public QAbstractButton {
public:
    BarButton(const QString& title, bool checkable, QWidget* parent) : QAbstractButton(parent) {
        setText(title);
        setCheckable(checkable);
        setFont(DS::Font::body().font());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }
    [[nodiscard]] QSize sizeHint() const override {
        const int text = QFontMetrics(font()).horizontalAdvance(text_());
        return {text + 16 + (isCheckable() ? 20 : 0), 28};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        if (underMouse() || isDown())
            fillRounded(painter, r, DS::Radius::sm, tokenColor(DS::Color::fieldHover, *this));
        double x = 8;
        if (isCheckable()) {
            const QRectF box(x, (r.height() - 14) / 2, 14, 14);
            if (isChecked()) {
                fillRounded(painter, box, 3, tokenColor(DS::Color::accent, *this));
                paintIconAt(painter, "checkmark-1", 10, box.center(),
                            tokenColor(DS::Color::textOnAccent, *this));
            } else {
                strokeRoundedInside(painter, box, 3, 1, tokenColor(DS::Color::textTertiary, *this));
            }
            x += 20;
        }
        painter.setPen(tokenColor(DS::Color::text, *this));
        painter.drawText(QRectF(x, 0, r.width() - x - 8, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }

private:
    [[nodiscard]] QString text_() const { return text(); }
};

/// The bar at the top of the canvas in comment mode: what mode this is, whether resolved pins show,
/// and the way back to the move tool.
class ModeBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(4, 2, -4, -6);
        paintShadow(painter, card, DS::Radius::md, DS::Shadow::floating);
        fillRounded(painter, card, DS::Radius::md, tokenColor(DS::Color::panel, *this));
        strokeRoundedInside(painter, card, DS::Radius::md, 1, tokenColor(DS::Color::outline, *this));
    }
};

QPointF toQt(Point p) {
    return {p.x, p.y};
}

} // namespace

CommentLayer::CommentLayer(Editor& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setAttribute(Qt::WA_NoSystemBackground);
    pins_ = new CommentPinsView(this);
    pins_->onOpen = [this](const QString& id) {
        const std::string thread = id.toStdString();
        // A click on the open pin closes its window; on another pin, opens that one.
        if (editor_.openComment() == thread) {
            commands::closeComment(editor_);
            return;
        }
        editor_.setCommentDraft(std::nullopt);
        editor_.setOpenComment(thread);
    };
    pins_->onMove = [this](const QString& id, QPointF to) {
        commands::moveComment(editor_, id.toStdString(), editor_.viewport().toPage(Point{to.x(), to.y()}));
    };

    modeBar_ = new ModeBar(this);
    auto* row = new QHBoxLayout(modeBar_);
    row->setContentsMargins(16, 2, 10, 6);
    row->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Comment mode"), modeBar_);
    title->setTextFormat(Qt::PlainText);
    title->setFont(DS::Font::bodyStrong().font());
    followToken(*title, QPalette::WindowText, DS::Color::text);
    row->addWidget(title);
    row->addSpacing(8);
    showResolved_ = new BarButton(QStringLiteral("Show resolved"), true, modeBar_);
    done_ = new BarButton(QStringLiteral("Done"), false, modeBar_);
    row->addWidget(showResolved_);
    row->addWidget(done_);
    connect(showResolved_, &QAbstractButton::toggled, this,
            [this](bool on) { editor_.setShowResolvedComments(on); });
    connect(done_, &QAbstractButton::clicked, this, [this] { editor_.setTool(Tool::move); });
    modeBar_->setFixedHeight(barHeight);

    const auto again = [this] {
        if (isVisible() || editor_.tool() == Tool::comment)
            refresh();
    };
    connect(&editor, &Editor::openCommentPublished, this, again);
    connect(&editor, &Editor::commentDraftPublished, this, again);
    connect(&editor, &Editor::showResolvedCommentsPublished, this, again);
    connect(&editor, &Editor::documentChanged, this, again);
    connect(&editor, &Editor::viewportChanged, this, again);
    connect(&editor, &Editor::pageChanged, this, again);
    if (parent != nullptr)
        parent->installEventFilter(this);
    hide();
}

CommentLayer::~CommentLayer() = default;

QWidget* CommentLayer::windowCard() const {
    return card_;
}

bool CommentLayer::closedBy(std::uint64_t timestamp) const {
    return closedAt_ == timestamp;
}

commands::CommentAuthor CommentLayer::author() const {
    QSettings settings;
    return commands::commentAuthor(settings, profileName ? profileName() : UserProfile::macUserName());
}

void CommentLayer::refresh() {
    if (parentWidget() != nullptr && geometry() != parentWidget()->rect())
        setGeometry(parentWidget()->rect());
    const bool shown = editor_.tool() == Tool::comment;
    if (!shown) {
        closeWindow();
        hide();
        return;
    }
    pins_->setGeometry(rect());
    modeBar_->adjustSize();
    // Centred, but never starting left of the canvas: on a canvas narrower than the bar its title shows.
    modeBar_->move(std::max(margin, (width() - modeBar_->width()) / 2), margin);
    {
        const QSignalBlocker quiet(showResolved_);
        showResolved_->setChecked(editor_.showResolvedComments());
    }
    rebuildPins();
    syncWindow();
    updateMask();
    if (!isVisible()) {
        show();
        raise();
    }
}

void CommentLayer::rebuildPins() {
    const Document& doc = editor_.document();
    const std::optional<std::string>& open = editor_.openComment();
    std::vector<CommentPinsView::Pin> pins;
    for (const CommentThread& thread : commands::pageComments(editor_)) {
        const bool isOpen = open == thread.id;
        if (thread.resolved && !isOpen && !editor_.showResolvedComments())
            continue;
        CommentPinsView::Pin pin;
        pin.id = QString::fromStdString(thread.id);
        pin.at = toQt(editor_.viewport().toView(pinPoint(doc, thread)));
        pin.open = isOpen;
        pin.resolved = thread.resolved;
        pin.replies = thread.messages.empty() ? 0 : static_cast<int>(thread.messages.size()) - 1;
        if (!thread.messages.empty()) {
            const CommentMessage& first = thread.messages.front();
            const std::string key = first.authorID.substr(first.authorID.find(':') + 1);
            if (first.isAgent)
                pin.agent = AgentSetup::app(key).value_or(AgentSetup::Agent::other);
            pin.initial = QString::fromStdString(UserProfile::initial(first.author));
            pin.color = first.isAgent ? DS::Color::agentNeutral : PresenceColors::userColor(first.authorID);
        }
        pins.push_back(std::move(pin));
    }
    if (const std::optional<Point> draft = editor_.commentDraft()) {
        CommentPinsView::Pin pin;
        pin.at = toQt(editor_.viewport().toView(*draft));
        pin.open = true;
        pin.draft = true;
        pins.push_back(std::move(pin));
    }
    pins_->setPins(std::move(pins));
}

void CommentLayer::syncWindow() {
    std::optional<std::optional<std::string>> wanted;
    const auto& threads = editor_.document().comments;
    const std::optional<std::string>& open = editor_.openComment();
    const auto shown = open ? threads.find(*open) : threads.end();
    if (shown != threads.end() && shown->second.page == editor_.currentPage())
        wanted = open;
    else if (editor_.commentDraft())
        wanted = std::optional<std::string>();
    // A deleted thread takes its unposted reply with it.
    std::erase_if(replyDrafts_, [&](const auto& draft) { return !threads.contains(draft.first); });
    if (wanted != windowFor_) {
        closeWindow();
        if (wanted) {
            windowFor_ = wanted;
            window_ = new CommentWindow(editor_, {*wanted, [this] { return author(); }, activity_});
            window_->onClose = [this] { commands::closeComment(editor_); };
            window_->onLayout = [this] {
                if (card_ != nullptr) {
                    // The card is sized now, not when its layouts next run: the hints they keep from
                    // before the window changed go first.
                    for (QWidget* w = window_; w != nullptr && w != this; w = w->parentWidget()) {
                        if (w->layout() != nullptr)
                            w->layout()->invalidate();
                        w->updateGeometry();
                    }
                    card_->resize(card_->sizeHint());
                    placeWindow();
                    updateMask();
                }
            };
            card_ = new OverlayCard(CommentWindow::cardWidth, std::unique_ptr<QWidget>(window_), this);
            card_->chrome().close = [this] { commands::closeComment(editor_); };
            if (*wanted)
                if (const auto draft = replyDrafts_.find(**wanted); draft != replyDrafts_.end()) {
                    window_->field().setPlainText(draft->second);
                    window_->field().moveCursor(QTextCursor::End);
                }
            card_->resize(card_->sizeHint());
            card_->show();
            modeBar_->raise();
            window_->field().setFocus(Qt::OtherFocusReason);
        }
    }
    placeWindow();
}

void CommentLayer::closeWindow() {
    if (card_ == nullptr)
        return;
    const bool hadFocus = card_->isAncestorOf(QApplication::focusWidget());
    if (windowFor_ && *windowFor_) {
        // The reply being typed waits for the window's next opening; a posted one left the field empty.
        const QString reply = window_->field().toPlainText();
        if (reply.isEmpty() || !editor_.document().comments.contains(**windowFor_))
            replyDrafts_.erase(**windowFor_);
        else
            replyDrafts_[**windowFor_] = reply;
    }
    // The window may be closing from inside one of its own key or click handlers: it goes later.
    window_->onClose = nullptr;
    window_->onLayout = nullptr;
    card_->hide();
    card_->deleteLater();
    card_ = nullptr;
    window_ = nullptr;
    windowFor_.reset();
    if (hadFocus && parentWidget() != nullptr)
        parentWidget()->setFocus(Qt::OtherFocusReason);
}

std::optional<QPointF> CommentLayer::windowAnchor() const {
    if (!windowFor_)
        return std::nullopt;
    const Document& doc = editor_.document();
    if (*windowFor_) {
        const auto it = doc.comments.find(**windowFor_);
        if (it == doc.comments.end())
            return std::nullopt;
        return toQt(editor_.viewport().toView(pinPoint(doc, it->second)));
    }
    if (const std::optional<Point> draft = editor_.commentDraft())
        return toQt(editor_.viewport().toView(*draft));
    return std::nullopt;
}

void CommentLayer::placeWindow() {
    const std::optional<QPointF> anchor = windowAnchor();
    if (card_ == nullptr || !anchor)
        return;
    const int shadow = OverlayCard::shadowMargin;
    const QSize size = card_->size();
    const int cardWidth = size.width() - 2 * shadow;
    const int cardHeight = size.height() - 2 * shadow;
    const QRectF bubble = CommentPinsView::bubbleRect(*anchor);
    // Right of the pin, its top level with the bubble's; left of it when the right has no room.
    double left = bubble.right() + margin;
    if (left + cardWidth > width() - margin && bubble.left() - margin - cardWidth >= margin)
        left = bubble.left() - margin - cardWidth;
    left = std::clamp(left, double(margin), std::max(double(margin), double(width() - margin - cardWidth)));
    const double top = std::clamp(bubble.top(), double(margin),
                                  std::max(double(margin), double(height() - margin - cardHeight)));
    card_->move(static_cast<int>(std::lround(left)) - shadow, static_cast<int>(std::lround(top)) - shadow);
}

void CommentLayer::updateMask() {
    QRegion region = pins_->hitRegion();
    region += modeBar_->geometry();
    // The card itself, not the room of its shadow, which shows the canvas and takes its presses.
    if (card_ != nullptr)
        region += card_->cardRect().translated(card_->pos());
    setMask(region);
}

bool CommentLayer::eventFilter(QObject* watched, QEvent* event) {
    // A press on the canvas itself (not on a pin, the bar or the window) closes the open window; the
    // canvas then leaves that press alone.
    if (watched == parentWidget() && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        // Only the press that closed the window is told apart, never a later one with the same time.
        closedAt_.reset();
        if (press->button() == Qt::LeftButton && isVisible() && card_ != nullptr &&
            !(isPanning && isPanning())) {
            closedAt_ = press->timestamp();
            commands::closeComment(editor_);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace pelto
