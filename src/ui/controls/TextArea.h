#pragma once

// The multi-line free-text input of panels: a plain-text editor in the filled, rounded box of
// `TextInput`, with an accent ring while it has the focus, as tall as its wrapped text between
// `minimumLines` and `maximumLines` (it scrolls beyond). Return starts a new line; Tab and shift-Tab
// move the focus on.
//
// The owner's text is the truth until the person types: `setText` shows it (and leaves the caret
// alone when the text shown is already that), typed changes reach `onChange`, and the end of the
// editing (the focus leaving, other than for a popup) reaches `onEnd`. Esc reports `onCancel` and
// hands the focus back to the window, which ends the editing too.
//
//     auto* goal = new TextArea(panel);
//     goal->onChange = [](const QString& text) { writeLive(text); };
//     goal->onEnd = [] { commit(); };

#include <QWidget>

#include <functional>

class QPlainTextEdit;

namespace pelto {

class TextArea final : public QWidget {
public:
    static constexpr int padding = 7;
    static constexpr int minimumLines = 2;
    static constexpr int maximumLines = 8;

    explicit TextArea(QWidget* parent = nullptr);
    /// A focused editor hears its focus leave while the box is torn down: nothing it would call (this
    /// box, the owner) is reached any more.
    ~TextArea() override;

    void setText(const QString& text);
    [[nodiscard]] QString text() const;
    void setPlaceholder(const QString& placeholder);
    [[nodiscard]] QPlainTextEdit& editor() const { return *edit_; }
    /// The editor has the keyboard focus.
    [[nodiscard]] bool isEditing() const { return editing_; }

    std::function<void(const QString&)> onChange;
    std::function<void()> onEnd;
    std::function<void()> onCancel;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The lines the text wraps to at `width`, at least `minimumLines`, at most one past the maximum.
    [[nodiscard]] int linesFor(int width) const;
    [[nodiscard]] int heightFor(int width) const;
    void fitHeight();

    QPlainTextEdit* edit_;
    bool editing_ = false;
    bool showing_ = false;
};

} // namespace pelto
