#pragma once

// The window of one comment thread, or, without a thread, the composer of a new comment at the
// editor's draft pin. A thread shows its messages (face, author, how long ago, the text with its
// @mentions marked; an agent's progress notes set apart), what each agent sent to it is doing, and a
// reply field; its header resolves (or reopens) and deletes the thread. Each of the user's own
// messages has Edit, which turns its text into a field (Enter saves, Escape leaves it as it was), and
// Delete. The reply field suggests the known agents while an @mention is typed.
//
// An agent counts as working while its last tool call on the thread is under 45 s old, or 180 s for
// an agent sent to the thread itself; after that the window says it stopped. The window reads the
// time from the editor's clock and asks the clock to look again when a working agent would stop, so
// the line changes by itself.
//
// It is the content of a card (16 points of padding inside); the host places the card and closes the
// window through `onClose`.

#include "commands/CommentCommands.h"
#include "ui/comments/CommentText.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAbstractButton;
class QLabel;
class QVBoxLayout;
class QScrollArea;

namespace pelto {

class CommentActivity;
class CommentField;
class Editor;
struct CommentThread;

class CommentWindow final : public QWidget {
    Q_OBJECT
public:
    /// The card's width.
    static constexpr int cardWidth = 320;
    static constexpr int padding = 16;
    /// The message list scrolls past this height.
    static constexpr int maximumListHeight = 360;

    struct Options {
        /// None: the composer of a new comment.
        std::optional<std::string> thread;
        /// Who writes here; read at each post.
        std::function<commands::CommentAuthor()> author;
        CommentActivity* activity = nullptr;
    };

    CommentWindow(Editor& editor, Options options, QWidget* parent = nullptr);
    ~CommentWindow() override;

    [[nodiscard]] const std::optional<std::string>& thread() const { return options_.thread; }
    [[nodiscard]] CommentField& field() const { return *field_; }
    /// Resolve (or Reopen) and Delete; none in the composer.
    [[nodiscard]] QAbstractButton* resolveButton() const { return resolve_; }
    [[nodiscard]] QAbstractButton* deleteButton() const { return delete_; }
    /// The Edit and Delete buttons of the message at `index` (in the thread's order); none on another
    /// person's or an agent's message.
    [[nodiscard]] QAbstractButton* editButton(std::size_t index) const;
    [[nodiscard]] QAbstractButton* deleteButton(std::size_t index) const;
    /// The field of the message being edited, or none.
    [[nodiscard]] CommentField* editField() const { return editField_; }
    /// The texts of the messages shown, as written, in order.
    [[nodiscard]] std::vector<std::string> shownMessages() const { return shownMessages_; }
    /// The agent lines shown ("Claude is working: Adding layers", "Claude stopped").
    [[nodiscard]] QStringList statusLines() const;
    /// The agents offered for the mention being typed, by mention name.
    [[nodiscard]] std::vector<std::string> shownSuggestions() const;

    /// Asked by Escape and the close button.
    std::function<void()> onClose;
    /// The window's size changed (messages came or went, the field grew).
    std::function<void()> onLayout;

protected:
    bool event(QEvent* event) override;

private:
    void rebuildMessages();
    void rebuildStatus();
    void rebuildSuggestions();
    void fillSuggestions();
    bool suggestionKey(int step);
    void takeSuggestion(std::size_t index);
    void submit();
    void startEditing(const std::string& message);
    void saveEdit();
    void stopEditing();
    [[nodiscard]] const CommentThread* currentThread() const;
    [[nodiscard]] commands::CommentAuthor author() const;

    Editor& editor_;
    Options options_;
    QLabel* title_;
    QAbstractButton* resolve_ = nullptr;
    QAbstractButton* delete_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* messages_ = nullptr;
    QWidget* status_;
    QWidget* suggestions_;
    QWidget* fieldBox_;
    CommentField* field_;
    std::optional<std::vector<std::string>> shownIDs_;
    /// Per message shown: its Edit and Delete buttons (none on others' messages).
    std::vector<std::pair<QAbstractButton*, QAbstractButton*>> messageButtons_;
    /// The message whose text is being edited, what its field holds, and the field.
    std::optional<std::string> editing_;
    QString editText_;
    CommentField* editField_ = nullptr;
    std::vector<std::string> shownMessages_;
    std::vector<CommentText::AgentStatus> shownStatus_;
    std::vector<CommentText::Agent> offered_;
    std::size_t highlighted_ = 0;
    /// Replaced at each status rebuild, so a check asked of the clock earlier never runs.
    std::unique_ptr<QObject> statusGuard_;
};

} // namespace pelto
