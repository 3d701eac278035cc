#pragma once

// The one-line text entry of the form controls. The model text (what the caller last gave) is the
// truth and typed text a proposal: a proposal reaches `onCommit` only when it differs from the model
// text, and once `onCommit` returns the field shows the model text, so the caller's answer (a new
// model text, or none) decides what stays on screen.
//
// Keys: Return commits and keeps editing with the text selected; Esc reverts and gives focus back to
// the window; Tab and shift-Tab commit and move to the next or previous field in reading order
// (8-point rows, then left to right, wrapping); up and down step by 1, with Shift by 10, when the
// caller steps. Focus by a click selects the whole text; a second click places the caret. A focused
// field handles Esc itself, so an overlay around it stays open. A field that is not being edited shows
// the start of a text too long for it, cut with an ellipsis.
//
// Qt's line edit lays out and shapes its whole text at every change and every paint, a frame or more
// for a text of thousands of characters. While such a text is not being edited inside (the field
// does not have the focus, or the whole text is selected), Qt is handed only its end, which is what
// Qt shows of it while editing; `text()` and `selectedText()` still give the whole. A key, click or
// drop that needs a place inside the text hands the whole text back to Qt first.

#include <QLineEdit>

#include <functional>
#include <optional>

namespace pelto {

class FieldTextField final : public QLineEdit {
    Q_OBJECT
public:
    explicit FieldTextField(QWidget* parent = nullptr);

    /// Shows `text` as the model text. While the person types, a changed model replaces the typed text
    /// (selected); an unchanged one leaves it alone.
    void setModelText(const QString& text);
    [[nodiscard]] const QString& modelText() const { return modelText_; }

    /// The whole text the field holds, typed or the model's, also while Qt shows only its end.
    [[nodiscard]] QString text() const;
    [[nodiscard]] QString selectedText() const;

    /// Commits the typed text when it differs from the model text.
    void commit();

    /// Moves keyboard focus from `field` to the next (or previous) enabled, editable, shown field of its
    /// window in reading order, wrapping at the ends.
    static void focusNeighbour(FieldTextField& field, bool forward);

    std::function<void(const QString&)> onCommit;
    /// Arrow-key steps with the count (+1, -1, +10, -10) and the current text; returns the text to show,
    /// or nothing. Without it the arrows move the caret.
    std::function<std::optional<QString>(double, const QString&)> onStep;
    std::function<void(bool)> onFocus;
    /// Every change of the typed text; a field that reports changes never commits them again.
    std::function<void(const QString&)> onChange;
    std::function<void()> onEnd;
    std::function<void()> onCancel;
    /// Forgets every callback. An owner calls it as it goes: a field with the focus hears the focus
    /// leave while its parent is torn down, and would otherwise call into what is already gone.
    void detach();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void selectWhole();
    void selectAllLater();
    void cancel();
    void step(double count);

    /// Shows `text`, all of it selected while the field has the focus.
    void showText(const QString& text);
    /// Hands Qt only the end of a long text it holds whole, selected while the field has the focus
    /// (the field is left, or the whole text selected); whether it did.
    bool standIn();
    /// Hands Qt the whole text back; a whole selection stays whole. `forPointer`: a click or drop is
    /// placed next, so Qt's scroll must follow the whole text first.
    void giveWhole(bool forPointer);
    [[nodiscard]] bool standsIn() const { return !whole_.isNull(); }
    /// Copy or cut of a stood-in text: all of it goes to the clipboard; whether the key was one.
    bool copiesWhole(const QKeyEvent& event);
    /// Whether a key acts the same on the end Qt holds as on the whole text, all of it selected.
    [[nodiscard]] bool keepsStandIn(const QKeyEvent& event) const;
    void undoIntoWhole();

    QString modelText_;
    /// The whole text while Qt holds only its end; null otherwise.
    QString whole_;
    /// After an edit that replaced a stood-in text, Qt's undo would bring back the end alone: this is
    /// the text undo brings back instead.
    QString undoneWhole_;
    bool edited_ = false;
    bool restoring_ = false;
    /// What the field shows at rest for a text, room and font: the text cut with an ellipsis (an empty
    /// text when it fits) and the height of its line.
    struct Resting {
        QString text;
        int room = -1;
        QFont font;
        QString cut;
        int height = 0;
    };

    Resting resting_;
    bool cancelling_ = false;
    bool selectOnPress_ = false;
};

} // namespace pelto
