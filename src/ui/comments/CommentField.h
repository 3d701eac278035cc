#pragma once

// The text field of the comment window: plain text over several lines, growing with its text up to
// six lines. Enter posts, Shift+Enter breaks the line; while the window offers mentions, Up and Down
// move through them and Enter or Tab takes one. Escape is the window's, to close it. Keys the field
// answers are its own even when the window binds them as shortcuts.

#include <QPlainTextEdit>

#include <functional>

namespace pelto {

class CommentField final : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int maximumLines = 6;

    explicit CommentField(QWidget* parent = nullptr);

    /// Enter without Shift.
    std::function<void()> onSubmit;
    /// Escape.
    std::function<void()> onCancel;
    /// Up (-1) and Down (+1), and Enter or Tab (0) to take the highlighted suggestion; answers whether
    /// a suggestion list took the key.
    std::function<bool(int)> onSuggestionKey;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fitHeight();
};

} // namespace pelto
