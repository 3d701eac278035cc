#pragma once

// The general free-text input of panels and forms: a FieldTextField (its model-text rules, keys and
// callbacks) in an optional filled, rounded box, 32 high, with an accent ring while the text has the
// focus, and an optional clear button shown while the model text is not empty.
//
//     auto* name = new TextInput(true, panel);
//     name->setText(layer.name);
//     name->field().onCommit = [](const QString& text) { rename(text); };
//     name->onClear = [] { rename({}); };

#include <QWidget>

#include <functional>

namespace pelto {

class FieldTextField;
class PlainIconButton;

class TextInput final : public QWidget {
public:
    static constexpr int height = 32;
    static constexpr int boxPadding = 7;

    explicit TextInput(bool boxed = true, QWidget* parent = nullptr);
    /// A field with the focus hears its focus leave while the box is torn down: nothing it would call
    /// (this box, the owner's commit) is reached any more.
    ~TextInput() override;

    /// The model text.
    void setText(const QString& text);
    void setPlaceholder(const QString& placeholder);
    /// The field inside. Its `onCommit`, `onChange`, `onEnd` and `onCancel` are the input's; its
    /// `onFocus` belongs to the box (it draws the focus ring).
    [[nodiscard]] FieldTextField& field() const { return *field_; }
    [[nodiscard]] PlainIconButton& clearButton() const { return *clear_; }
    [[nodiscard]] bool isBoxed() const { return boxed_; }
    [[nodiscard]] bool isFocused() const { return focused_; }

    /// Run by the clear button; without it there is no clear button.
    std::function<void()> onClear;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateClear();

    FieldTextField* field_;
    PlainIconButton* clear_;
    bool boxed_;
    bool focused_ = false;
};

} // namespace pelto
