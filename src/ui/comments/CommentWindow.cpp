#include "ui/comments/CommentWindow.h"

#include "core/document/styles/CommentThread.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "mcp/CommentActivity.h"
#include "services/UserProfile.h"
#include "ui/comments/CommentField.h"
#include "ui/controls/AgentAppIcon.h"
#include "ui/controls/AvatarImage.h"
#include "ui/controls/ClickArea.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/PresenceAvatars.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/DisplayName.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace pelto {

namespace {

constexpr int faceSide = 24;
constexpr int iconSize = 16;
constexpr int buttonSide = 24;
constexpr int messageIconSize = 14;
constexpr int messageButtonSide = 20;

QLabel* plainLabel(const QString& text, const DSFont& font, const DSColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font.font());
    followToken(*label, QPalette::WindowText, color);
    return label;
}

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

/// The face of a message's author: an agent's app icon, else the person's initial on their colour.
QWidget* authorFace(const CommentMessage& message, QWidget* parent) {
    if (message.isAgent) {
        const std::string key = message.authorID.substr(message.authorID.find(':') + 1);
        if (const std::optional<AgentSetup::Agent> app = AgentSetup::app(key))
            return new AgentAppIcon(*app, faceSide, parent);
        return new AvatarImage(fromStd(UserProfile::initial(message.author)), std::nullopt,
                               DS::Color::agentNeutral, DS::Color::textOnAccent, faceSide,
                               DS::Font::bodyMedium(), parent);
    }
    return new AvatarImage(fromStd(UserProfile::initial(message.author)), std::nullopt,
                           PresenceColors::userColor(message.authorID), DS::Color::textOnAccent, faceSide,
                           DS::Font::bodyMedium(), parent);
}

/// A rounded field-coloured box: around the text field (with the accent border while it has the
/// focus) and behind each agent's status.
class FieldBox final : public QWidget {
public:
    explicit FieldBox(bool showsFocus, QWidget* parent) : QWidget(parent), showsFocus_(showsFocus) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        fillRounded(painter, r, DS::Radius::md, tokenColor(DS::Color::field, *this));
        if (showsFocus_ && isAncestorOf(QApplication::focusWidget()))
            strokeRoundedInside(painter, r, DS::Radius::md, 1, tokenColor(DS::Color::accent, *this));
    }

private:
    bool showsFocus_;
};

/// One agent offered for the mention being typed.
class SuggestionRow final : public ClickArea {
public:
    SuggestionRow(CommentText::Agent agent, bool highlighted, std::function<void()> take, QWidget* parent)
        : ClickArea(parent), agent_(std::move(agent)), highlighted_(highlighted), take_(std::move(take)) {
        setFixedHeight(static_cast<int>(DS::Size::row));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (highlighted_ || isHovering())
            fillRounded(painter, QRectF(rect()), DS::Radius::sm, tokenColor(DS::Color::selection, *this));
        const QRectF icon(8, (height() - 20) / 2.0, 20, 20);
        AgentAppIcon::paint(painter, icon, agent_.app, *this);
        painter.setFont(DS::Font::body().font());
        painter.setPen(tokenColor(DS::Color::text, *this));
        const QRectF text(icon.right() + 8, 0, width() - icon.right() - 16, height());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, agent_.name);
        painter.setPen(tokenColor(DS::Color::textTertiary, *this));
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignRight, QLatin1Char('@') + fromStd(agent_.mention));
    }
    void clicked() override { take_(); }

private:
    CommentText::Agent agent_;
    bool highlighted_;
    std::function<void()> take_;
};

void clearLayout(QLayout& layout) {
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the layout it would keep its place on screen until it goes.
            w->hide();
            w->deleteLater();
        }
        if (QLayout* inner = item->layout())
            clearLayout(*inner);
        delete item;
    }
}

} // namespace

CommentWindow::CommentWindow(Editor& editor, Options options, QWidget* parent)
    : QWidget(parent), editor_(editor), options_(std::move(options)) {
    if (options_.activity == nullptr)
        options_.activity = &CommentActivity::shared();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding - 4, padding, padding);
    column->setSpacing(static_cast<int>(DS::Space::s8));

    auto* header = new QHBoxLayout;
    header->setSpacing(static_cast<int>(DS::Space::s4));
    title_ = plainLabel(options_.thread ? QStringLiteral("Comment") : QStringLiteral("New comment"),
                        DS::Font::bodyStrong(), DS::Color::text, this);
    header->addWidget(title_);
    header->addStretch(1);
    if (options_.thread) {
        resolve_ = new PlainIconButton(QStringLiteral("checkmark-1"), iconSize, buttonSide,
                                       QStringLiteral("Resolve"), this);
        delete_ = new PlainIconButton(QStringLiteral("trash-can"), iconSize, buttonSide,
                                      QStringLiteral("Delete"), this);
        header->addWidget(resolve_);
        header->addWidget(delete_);
        connect(resolve_, &QAbstractButton::clicked, this, [this] {
            if (const CommentThread* t = currentThread())
                commands::setCommentResolved(editor_, t->id, !t->resolved);
        });
        connect(delete_, &QAbstractButton::clicked, this, [this] {
            if (options_.thread)
                commands::deleteComment(editor_, author(), *options_.thread);
        });
    }
    auto* close = new PlainIconButton(QStringLiteral("cross-large"), iconSize, buttonSide,
                                      QStringLiteral("Close"), this);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    header->addWidget(close);
    column->addLayout(header);

    if (options_.thread) {
        scroll_ = new QScrollArea(this);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->viewport()->setAutoFillBackground(false);
        messages_ = new QWidget;
        messages_->setAutoFillBackground(false);
        auto* list = new QVBoxLayout(messages_);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(static_cast<int>(DS::Space::s16));
        scroll_->setWidget(messages_);
        messages_->setAutoFillBackground(false); // the scroll area fills what it is given
        column->addWidget(scroll_);
    }
    status_ = new QWidget(this);
    auto* statusColumn = new QVBoxLayout(status_);
    statusColumn->setContentsMargins(0, 0, 0, 0);
    statusColumn->setSpacing(static_cast<int>(DS::Space::s4));
    column->addWidget(status_);
    status_->hide();

    suggestions_ = new QWidget(this);
    auto* suggestionColumn = new QVBoxLayout(suggestions_);
    suggestionColumn->setContentsMargins(0, 0, 0, 0);
    suggestionColumn->setSpacing(0);
    column->addWidget(suggestions_);
    suggestions_->hide();

    fieldBox_ = new FieldBox(true, this);
    auto* boxRow = new QHBoxLayout(fieldBox_);
    boxRow->setContentsMargins(8, 7, 4, 7);
    boxRow->setSpacing(4);
    field_ = new CommentField(fieldBox_);
    field_->setPlaceholderText(options_.thread ? QStringLiteral("Reply") : QStringLiteral("Add a comment"));
    boxRow->addWidget(field_, 1, Qt::AlignVCenter);
    auto* send = new PlainIconButton(QStringLiteral("arrow-up"), iconSize, buttonSide, QStringLiteral("Post"),
                                     fieldBox_);
    boxRow->addWidget(send, 0, Qt::AlignBottom);
    column->addWidget(fieldBox_);
    connect(send, &QAbstractButton::clicked, this, [this] { submit(); });

    field_->onSubmit = [this] { submit(); };
    field_->onCancel = [this] {
        if (onClose)
            onClose();
    };
    field_->onSuggestionKey = [this](int step) { return suggestionKey(step); };
    connect(field_, &QPlainTextEdit::textChanged, this, [this] { rebuildSuggestions(); });
    connect(field_, &QPlainTextEdit::cursorPositionChanged, this, [this] { rebuildSuggestions(); });
    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        fieldBox_->update();
        if (onLayout)
            onLayout();
    });

    connect(&editor_, &Editor::documentChanged, this, [this] {
        rebuildMessages();
        rebuildStatus();
    });
    connect(options_.activity, &CommentActivity::changed, this, &CommentWindow::rebuildStatus);
    rebuildMessages();
    rebuildStatus();
    setFocusProxy(field_);
}

CommentWindow::~CommentWindow() = default;

const CommentThread* CommentWindow::currentThread() const {
    if (!options_.thread)
        return nullptr;
    const auto& threads = editor_.document().comments;
    const auto it = threads.find(*options_.thread);
    return it == threads.end() ? nullptr : &it->second;
}

commands::CommentAuthor CommentWindow::author() const {
    return options_.author ? options_.author() : commands::CommentAuthor{};
}

bool CommentWindow::event(QEvent* event) {
    // The focus border follows the field.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        fieldBox_->update();
    return QWidget::event(event);
}

void CommentWindow::rebuildMessages() {
    const CommentThread* thread = currentThread();
    if (!messages_ || !thread)
        return;
    // A message that went (deleted here or by someone else) ends its editing.
    if (editing_ && std::none_of(thread->messages.begin(), thread->messages.end(),
                                 [&](const CommentMessage& m) { return m.id == *editing_; })) {
        editing_.reset();
        editText_.clear();
    }
    const commands::CommentAuthor me = author();
    std::vector<std::string> ids;
    std::vector<std::string> texts;
    for (const CommentMessage& m : thread->messages) {
        ids.push_back(m.id + "\n" + m.text);
        texts.push_back(m.text);
    }
    if (editing_)
        ids.push_back("editing\n" + *editing_);
    if (resolve_) {
        resolve_->setToolTip(thread->resolved ? QStringLiteral("Reopen") : QStringLiteral("Resolve"));
        delete_->setEnabled(thread->messages.empty() || thread->messages.front().authorID == me.id);
    }
    if (shownIDs_ == ids)
        return;
    const bool grew = shownIDs_ && ids.size() > shownIDs_->size();
    shownIDs_ = ids;
    shownMessages_ = texts;
    auto* list = static_cast<QVBoxLayout*>(messages_->layout());
    // A field rebuilt while its message is edited (a reply came meanwhile) keeps what was typed.
    const bool editHadFocus = editField_ != nullptr && editField_->hasFocus();
    if (editField_ != nullptr)
        editText_ = editField_->toPlainText();
    editField_ = nullptr;
    messageButtons_.clear();
    clearLayout(*list);
    const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    const QString mention = tokenColor(DS::Color::accent, *this).name();
    for (const CommentMessage& m : thread->messages) {
        auto* row = new QWidget(messages_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(static_cast<int>(DS::Space::s8));
        line->addWidget(authorFace(m, row), 0, Qt::AlignTop);
        auto* body = new QVBoxLayout;
        body->setSpacing(static_cast<int>(DS::Space::s2));
        auto* top = new QHBoxLayout;
        top->setSpacing(static_cast<int>(DS::Space::s8));
        // Whoever wrote it chose the name: it stays apart from the date beside it.
        top->addWidget(
            plainLabel(DisplayName::shown(m.author), DS::Font::bodyStrong(), DS::Color::text, row));
        top->addWidget(plainLabel(CommentText::relativeDate(now - m.date.unixTime()), DS::Font::small(),
                                  DS::Color::textTertiary, row));
        top->addStretch(1);
        if (m.progress)
            top->addWidget(
                plainLabel(QStringLiteral("Progress"), DS::Font::micro(), DS::Color::textTertiary, row));
        // Only the user's own words can be changed or taken back here; an agent's never.
        std::pair<QAbstractButton*, QAbstractButton*> buttons{nullptr, nullptr};
        if (!m.isAgent && !me.id.empty() && m.authorID == me.id) {
            auto* edit = new PlainIconButton(QStringLiteral("pencil"), messageIconSize, messageButtonSide,
                                             QStringLiteral("Edit"), row);
            auto* remove = new PlainIconButton(QStringLiteral("trash-can"), messageIconSize,
                                               messageButtonSide, QStringLiteral("Delete"), row);
            for (PlainIconButton* b : {edit, remove}) {
                b->setTertiary(true);
                b->setFocusPolicy(Qt::NoFocus);
                top->addWidget(b, 0, Qt::AlignVCenter);
            }
            const std::string id = m.id;
            connect(edit, &QAbstractButton::clicked, this, [this, id] { startEditing(id); });
            connect(remove, &QAbstractButton::clicked, this, [this, id] {
                if (options_.thread)
                    commands::deleteCommentMessage(editor_, author(), *options_.thread, id);
            });
            buttons = {edit, remove};
        }
        messageButtons_.push_back(buttons);
        body->addLayout(top);
        if (editing_ == m.id) {
            auto* box = new FieldBox(true, row);
            auto* boxRow = new QHBoxLayout(box);
            boxRow->setContentsMargins(8, 7, 8, 7);
            editField_ = new CommentField(box);
            editField_->setPlainText(editText_);
            editField_->moveCursor(QTextCursor::End);
            boxRow->addWidget(editField_, 1, Qt::AlignVCenter);
            editField_->onSubmit = [this] { saveEdit(); };
            editField_->onCancel = [this] { stopEditing(); };
            connect(editField_, &QPlainTextEdit::textChanged, this, [this, box] {
                box->update();
                if (onLayout)
                    onLayout();
            });
            body->addWidget(box);
            if (editHadFocus)
                editField_->setFocus(Qt::OtherFocusReason);
        } else {
            auto* text = new QLabel(row);
            text->setTextFormat(Qt::RichText);
            text->setText(CommentText::markedUp(m.text, mention));
            text->setWordWrap(true);
            text->setFont(DS::Font::body().font());
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            followToken(*text, QPalette::WindowText, m.progress ? DS::Color::textSecondary : DS::Color::text);
            body->addWidget(text);
        }
        line->addLayout(body, 1);
        list->addWidget(row);
        // A row added to a list on screen would show only from the event loop, and until then the
        // list would measure it as empty: the list below would fit no row at all.
        row->show();
    }
    list->addStretch(1);
    // Fit the list to its messages at the card's inner width, up to the height past which it scrolls.
    const int listWidth = cardWidth - 2 - 2 * padding;
    const int wanted =
        list->hasHeightForWidth() ? list->heightForWidth(listWidth) : list->sizeHint().height();
    scroll_->setFixedHeight(std::min(wanted, maximumListHeight));
    if (grew)
        scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
    if (onLayout) {
        // The owner sizes the card by its hint at once: the hints cached up the chain go first.
        if (layout() != nullptr)
            layout()->invalidate();
        updateGeometry();
        onLayout();
    }
}

void CommentWindow::rebuildStatus() {
    if (!options_.thread)
        return;
    const double now = editor_.clock().now();
    const std::vector<CommentText::AgentStatus> status =
        CommentText::status(*options_.activity, *options_.thread, now);
    statusGuard_ = std::make_unique<QObject>();
    // Look again when the first working agent would count as stopped.
    std::optional<double> next;
    for (const CommentText::AgentStatus& s : status)
        if (s.working)
            next = std::min(next.value_or(s.remaining), s.remaining);
    if (next)
        editor_.clock().schedule(*next, statusGuard_.get(), [this] { rebuildStatus(); });
    std::vector<CommentText::AgentStatus> shown = status;
    for (CommentText::AgentStatus& s : shown)
        s.remaining = 0;
    if (shown == shownStatus_)
        return;
    shownStatus_ = shown;
    auto* column = static_cast<QVBoxLayout*>(status_->layout());
    clearLayout(*column);
    for (const CommentText::AgentStatus& s : shown) {
        const std::optional<CommentText::Agent> agent = CommentText::agent(s.mention);
        const QString name = agent ? agent->name : fromStd(s.mention);
        auto* row = new FieldBox(false, status_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 8, 6);
        line->setSpacing(static_cast<int>(DS::Space::s8));
        if (agent)
            line->addWidget(new AgentAppIcon(agent->app, 20, row), 0, Qt::AlignVCenter);
        auto* words = new QVBoxLayout;
        words->setSpacing(0);
        words->addWidget(
            plainLabel(s.working ? name + QStringLiteral(" is working") : name + QStringLiteral(" stopped"),
                       DS::Font::bodyStrong(), DS::Color::text, row));
        words->addWidget(plainLabel(s.working ? fromStd(s.step) + QStringLiteral("…")
                                              : QStringLiteral("No word from it for a while. Mention @") +
                                                    fromStd(s.mention) + QStringLiteral(" to ask again."),
                                    DS::Font::small(), DS::Color::textSecondary, row));
        static_cast<QLabel*>(words->itemAt(1)->widget())->setWordWrap(true);
        line->addLayout(words, 1);
        column->addWidget(row);
    }
    status_->setVisible(!shown.empty());
    if (onLayout)
        onLayout();
}

QStringList CommentWindow::statusLines() const {
    QStringList lines;
    for (const CommentText::AgentStatus& s : shownStatus_) {
        const std::optional<CommentText::Agent> agent = CommentText::agent(s.mention);
        const QString name = agent ? agent->name : fromStd(s.mention);
        lines << (s.working ? name + QStringLiteral(" is working: ") + fromStd(s.step)
                            : name + QStringLiteral(" stopped"));
    }
    return lines;
}

std::vector<std::string> CommentWindow::shownSuggestions() const {
    std::vector<std::string> out;
    for (const CommentText::Agent& a : offered_)
        out.push_back(a.mention);
    return out;
}

void CommentWindow::rebuildSuggestions() {
    const std::optional<CommentText::Typing> typing =
        CommentText::typingMention(field_->toPlainText(), field_->textCursor().position());
    std::vector<CommentText::Agent> offered =
        typing ? CommentText::suggestions(typing->prefix) : std::vector<CommentText::Agent>{};
    // A mention already typed in full offers nothing more.
    if (offered.size() == 1 && typing && offered.front().mention == typing->prefix.toLower().toStdString())
        offered.clear();
    const bool same = offered.size() == offered_.size() &&
                      std::equal(offered.begin(), offered.end(), offered_.begin(),
                                 [](const auto& a, const auto& b) { return a.mention == b.mention; });
    if (same && !offered.empty() && suggestions_->isVisible())
        return;
    if (!same)
        highlighted_ = 0;
    offered_ = std::move(offered);
    const bool wasVisible = suggestions_->isVisible();
    fillSuggestions();
    if ((wasVisible || !offered_.empty()) && onLayout) {
        // The owner sizes the card by its hint at once: the cached hints up the chain must go first,
        // or a shorter offer would leave the card at its taller size.
        if (layout() != nullptr)
            layout()->invalidate();
        updateGeometry();
        onLayout();
    }
}

void CommentWindow::fillSuggestions() {
    auto* column = static_cast<QVBoxLayout*>(suggestions_->layout());
    clearLayout(*column);
    for (std::size_t i = 0; i < offered_.size(); ++i)
        column->addWidget(new SuggestionRow(
            offered_[i], i == highlighted_, [this, i] { takeSuggestion(i); }, suggestions_));
    suggestions_->setVisible(!offered_.empty());
}

bool CommentWindow::suggestionKey(int step) {
    if (offered_.empty())
        return false;
    if (step == 0) {
        takeSuggestion(highlighted_);
        return true;
    }
    const auto count = static_cast<long>(offered_.size());
    highlighted_ =
        static_cast<std::size_t>(((static_cast<long>(highlighted_) + step) % count + count) % count);
    fillSuggestions();
    return true;
}

void CommentWindow::takeSuggestion(std::size_t index) {
    if (index >= offered_.size())
        return;
    const std::optional<CommentText::Typing> typing =
        CommentText::typingMention(field_->toPlainText(), field_->textCursor().position());
    if (!typing)
        return;
    // Written as the agent's name is spelled ("@Claude") when that spelling is its mention in another
    // case; otherwise the mention itself ("@copilot").
    QString written = offered_[index].name;
    written.remove(QLatin1Char(' '));
    if (written.toLower().toStdString() != offered_[index].mention)
        written = fromStd(offered_[index].mention);
    QTextCursor cursor = field_->textCursor();
    cursor.setPosition(typing->at);
    cursor.setPosition(field_->textCursor().position(), QTextCursor::KeepAnchor);
    cursor.insertText(QLatin1Char('@') + written + QLatin1Char(' '));
    field_->setTextCursor(cursor);
    field_->setFocus();
}

QAbstractButton* CommentWindow::editButton(std::size_t index) const {
    return index < messageButtons_.size() ? messageButtons_[index].first : nullptr;
}

QAbstractButton* CommentWindow::deleteButton(std::size_t index) const {
    return index < messageButtons_.size() ? messageButtons_[index].second : nullptr;
}

void CommentWindow::startEditing(const std::string& message) {
    const CommentThread* thread = currentThread();
    if (!thread)
        return;
    const auto it = std::find_if(thread->messages.begin(), thread->messages.end(),
                                 [&](const CommentMessage& m) { return m.id == message; });
    if (it == thread->messages.end())
        return;
    editing_ = message;
    editText_ = fromStd(it->text);
    rebuildMessages();
    if (editField_ != nullptr)
        editField_->setFocus(Qt::OtherFocusReason);
}

void CommentWindow::saveEdit() {
    if (editField_ == nullptr || !editing_ || !options_.thread)
        return;
    const QString text = editField_->toPlainText();
    // Emptying a message does not take it back: Delete does that.
    if (text.trimmed().isEmpty())
        return;
    const std::string message = *editing_;
    stopEditing();
    commands::editCommentMessage(editor_, author(), *options_.thread, message, text.toStdString());
}

void CommentWindow::stopEditing() {
    const bool hadFocus = editField_ != nullptr && editField_->hasFocus();
    editing_.reset();
    rebuildMessages();
    editText_.clear();
    if (hadFocus)
        field_->setFocus(Qt::OtherFocusReason);
}

void CommentWindow::submit() {
    const std::string text = field_->toPlainText().toStdString();
    if (options_.thread) {
        const std::size_t before = currentThread() ? currentThread()->messages.size() : 0;
        commands::replyToComment(editor_, author(), *options_.thread, text);
        if (currentThread() && currentThread()->messages.size() > before)
            field_->clear();
        return;
    }
    // Posting opens the new thread: the host replaces this composer, so nothing is read after.
    (void)commands::postComment(editor_, author(), text);
}

} // namespace pelto
