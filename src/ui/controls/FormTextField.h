#pragma once

// The one-line text field of overlays and panels. Its text is bound to the caller's string: typing
// reports every change through `onChange`, and `setBoundText` shows the caller's string. Keys become
// callbacks so a search field can drive the list under it and an editor can decide what Esc means
// before its overlay closes:
//
//   Up, Down      `onMove` with -1, +1 (the caret does not move); the default without `onMove`
//   Return        `onSubmit`, after reporting a typed text the binding has not seen yet
//   Tab, ⇧Tab     `onTab` with false, true; when it answers false, the usual focus move follows
//   Esc           `onCancel`; when it answers false, the overlay around the field closes
//
// A field with `onCancel` handles Esc itself, so the overlay manager leaves Esc to it. With
// `autofocus`, a field that appears on screen takes the keyboard focus on the next turn.
//
// FormField dresses a FormTextField as a form input: a filled rounded box, 32 high, with an accent
// border while the field has the focus.

#include <QLineEdit>

#include <functional>

namespace pelto {

class FormTextField final : public QLineEdit {
    Q_OBJECT
public:
    explicit FormTextField(QWidget* parent = nullptr);

    /// Shows the caller's text. A new text while the person edits puts the caret at its end; the text
    /// already shown changes nothing.
    void setBoundText(const QString& text);

    void setAutofocus(bool autofocus) { autofocus_ = autofocus; }
    [[nodiscard]] bool autofocus() const { return autofocus_; }
    /// Whether Esc is the field's own: true while it has an `onCancel`.
    [[nodiscard]] bool handlesCancel() const { return static_cast<bool>(onCancel); }

    /// The binding: every typed change.
    std::function<void(const QString&)> onChange;
    std::function<void()> onSubmit;
    /// True when the field takes the focus, false when its editing ends; told on the next turn.
    std::function<void(bool)> onFocus;
    std::function<void(int)> onMove;
    /// Tab (false) or shift-Tab (true); answers whether it dealt with the key.
    std::function<bool(bool backward)> onTab;
    /// Esc; answers whether it dealt with it.
    std::function<bool()> onCancel;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void recolour();
    void reportFocusLater(bool focused);
    void cancel(QKeyEvent* event);

    QString bound_;
    bool autofocus_ = false;
    bool editing_ = false;
};

class FormField final : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 32;
    static constexpr int sidePadding = 8;

    explicit FormField(QWidget* parent = nullptr);

    /// The text field inside; its `onFocus` belongs to the box (it draws the focus border).
    [[nodiscard]] FormTextField& field() const { return *field_; }
    /// Whether the box shows its focus border (one turn behind the field's focus).
    [[nodiscard]] bool isFocused() const { return focused_; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    FormTextField* field_;
    bool focused_ = false;
};

} // namespace pelto
