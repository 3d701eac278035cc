#pragma once

// Two small fields for renaming something in place, where its name is drawn.
//
// InlineEditTextField lies exactly over text that another widget draws itself (a frame's label on
// the canvas, a document tab): it measures where its own text starts and moves so that the editable
// text covers the drawn text, then widens and narrows with what is typed. Ending the edit (Return,
// Esc, clicks elsewhere) is its caller's work. Callers:
//   1. make it with the drawn text and the font it is drawn in, set `onTextChange`;
//   2. place it about `padding` left of the drawn text in the widget that draws it, show it;
//   3. give it focus and select all;
//   4. `pin` it to the drawn text's top-left (the top of the line, baseline minus ascent), then
//      `fitWidth`;
//   5. `pin` again whenever the drawn text moves (zoom, scroll, layout).
//
// InlineRenameField renames a row of a list: it takes focus and selects its text on the next turn,
// then reports exactly one end: the text on Return, focus moving elsewhere or a click outside it,
// nothing on Esc. Deleting it while editing reports nothing. `onEnd` may schedule the field's
// deletion (deleteLater) but must not delete it at once.

#include <QLineEdit>

#include <functional>
#include <optional>

class QFont;

namespace pelto {

class InlineEditTextField final : public QLineEdit {
public:
    /// Distance callers leave between the field's left edge and the drawn text before pinning.
    static constexpr double padding = 4;

    InlineEditTextField(const QString& text, const QFont& font, QWidget* parent = nullptr);

    /// Moves the field so that the top-left of its line of text lies on `textTopLeft` (in the parent's
    /// coordinates). Without focus it follows the change from the previous target, if any.
    void pin(QPointF textTopLeft);
    /// The width the field needs for its text, at most `maximum`.
    [[nodiscard]] double fittingWidth(double maximum) const;
    /// Resizes to `fittingWidth` now and once more on the next turn.
    void fitWidth(double maximum);
    /// Shows the start of a text that fits (a line edit only scrolls a text that is wider than it).
    void scrollTextToStart();

    /// Width of `text` in `font`, rounded up.
    [[nodiscard]] static double textWidth(const QString& text, const QFont& font);
    /// Distance from a field's top edge to the top of its line of text, measured once per font size.
    [[nodiscard]] static double textTop(const QFont& font);

    [[nodiscard]] double textInset() const { return textInset_; }
    [[nodiscard]] std::optional<QPointF> lastTarget() const { return lastTarget_; }
    /// The top-left of the line of text in the field's own coordinates.
    [[nodiscard]] QPointF textTopLeft() const;

    std::function<void(const QString&)> onTextChange;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Measuring {};
    InlineEditTextField(Measuring, const QString& text, const QFont& font);

    double textInset_ = padding;
    std::optional<QPointF> lastTarget_;
};

class InlineRenameField final : public QLineEdit {
public:
    InlineRenameField(const QString& text, const QFont& font, Qt::Alignment alignment,
                      QWidget* parent = nullptr);
    ~InlineRenameField() override;

    /// Once per rename: the final text, or nothing when the rename was cancelled.
    std::function<void(std::optional<QString>)> onEnd;

    [[nodiscard]] bool isWatching() const { return watching_; }
    [[nodiscard]] bool hasEnded() const { return done_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void end(std::optional<QString> value, bool giveFocusToWindow);
    void stopWatching();

    bool done_ = false;
    bool watching_ = false;
};

} // namespace pelto
