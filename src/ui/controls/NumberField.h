#pragma once

// The numeric input of the inspector: one 32-point row with an optional short label, an editable
// number with an optional unit and, on hover, a small up/down stepper. A person types a number or an
// expression ("+5", "*2", "50%"), steps with the arrow keys or the stepper, drags the label to scrub,
// Alt-drags anywhere over the field to scrub, or types "auto" where the field has an automatic value.
// A field whose objects differ shows a placeholder and applies typed entries to each object from its
// own value. With a binding (`bind`) the field also binds design tokens: a chevron button at the right
// end and the right-click menu open the tokens that fit, and a bound field shows the token's short name.
//
// The field never applies a value itself: every change leaves as one NumberEdit given to `onEdit`
// (live edits only while a scrub runs, then one commit). The caller applies it and sets the new value.
// Binding and detaching a token are the exception: they go straight to the binder of VariableBinding.
//
//     auto* x = new NumberField({.value = node.x, .label = u"X"_s, .range = {-1e6, 1e6}, .step = 1,
//                                .precision = 2, .onEdit = [](const NumberEdit& e) { apply(e); }});

#include "ui/controls/FieldBinding.h"
#include "ui/controls/NumberEdit.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace pelto {

class FieldTextField;
class OptionScrubArea;
class OverlayHost;
class OverlayManager;
class PickList;
class NumberFieldLabel;
class NumberFieldStepper;
class NumberFieldTokenButton;
namespace MenuPanel {
class Session;
}
namespace VariableBinding {
class Area;
}

class NumberField final : public QWidget {
public:
    static constexpr int height = 32;
    static constexpr int labelWidth = 24;
    static constexpr int stepperWidth = 16;
    static constexpr int tokenButtonWidth = 24;
    static constexpr int tokenListWidth = 240;

    struct Range {
        double lower = 0;
        double upper = 0;
        /// Raised to the lower bound first, then lowered to the upper one.
        [[nodiscard]] double clamp(double v) const { return v < lower ? lower : (v > upper ? upper : v); }
    };

    struct Options {
        /// None: the edited objects differ (mixed).
        std::optional<double> value = {};
        std::optional<QString> label = {};
        QString unit = {};
        Range range = {};
        double step = 1;
        int precision = 0;
        QString placeholder = {};
        QString help = {};
        bool isEnabled = true;
        /// The design token the field is bound to; the field then shows the token instead of a number.
        std::optional<QString> boundTo = {};
        /// What binding a token to this field acts on; none hides every token control. When it names a
        /// token, that name is `boundTo` (whatever `boundTo` says).
        std::optional<FieldBinding> bind = {};
        /// Where the token menu and the token lists open (the window's); `bind` needs both.
        MenuPanel::Session* menus = nullptr;
        OverlayManager* overlays = nullptr;
        /// Run when "auto" or "a" is committed; without it those entries are invalid text.
        std::function<void()> onAuto = {};
        bool boxed = true;
        bool unitOutside = false;
        std::function<void(bool)> onFocus = {};
        std::function<void(const NumberEdit&)> onEdit = {};
    };

    /// The small and big nudge distances the arrows step by in fields without a unit.
    struct Nudges {
        double small = 1;
        double big = 10;
    };
    /// Where fields read the person's nudge preferences; 1 and 10 until the application sets it.
    static void setNudgeSource(std::function<Nudges()> source);

    explicit NumberField(Options options, QWidget* parent = nullptr);
    ~NumberField() override;

    /// Rebuilds the field from new options (the caller's answer to an edit); view state stays.
    void setOptions(Options options);
    [[nodiscard]] const Options& options() const { return options_; }
    /// Sets only the value (none for mixed).
    void setValue(std::optional<double> value);

    /// An accessory at the right end (in place of the token button); the field takes ownership. Null
    /// removes it.
    void setTrailing(QWidget* trailing);

    /// The text shown for the value: empty when mixed.
    [[nodiscard]] QString shownText() const;

    /// A committed entry (Return, Tab, loss of focus).
    void commit(const QString& text);
    /// A step by `count` (±1 or ±10) from `text`; the text to show afterwards, none when disabled.
    std::optional<QString> stepBy(double count, const QString& text);
    /// An Alt-drag report: the distance from the press, the phase, and whether it began on the label.
    void optionScrub(double distance, NumberEdit::Phase phase, bool fine);

    [[nodiscard]] FieldTextField& textField() const { return *text_; }
    [[nodiscard]] OptionScrubArea& scrubArea() const { return *area_; }
    /// The label column (the scrub handle); null without a label.
    [[nodiscard]] QWidget* labelView() const;
    [[nodiscard]] QWidget& stepper() const;
    /// The chevron that opens the token list; shown while the binding is usable and has tokens to offer
    /// or a token to detach.
    [[nodiscard]] QWidget& tokenButton() const;
    /// Whether the token list below the field is asked for.
    [[nodiscard]] bool tokensOpen() const;
    /// Asks for the token list below the field, or closes it; nothing without a usable binding.
    void setTokensOpen(bool open);
    /// The token list below the field while it is open.
    [[nodiscard]] PickList* tokenList() const;
    /// The right-click token menu with its own list; null without a usable binding.
    [[nodiscard]] VariableBinding::Area* bindingArea() const { return bindingArea_; }
    [[nodiscard]] bool isHovering() const { return hovering_; }
    [[nodiscard]] bool isFocused() const { return focused_; }
    /// Left edge of the row's content (the leading padding).
    [[nodiscard]] int leadingPadding() const;
    /// Where the unit caption of `unitOutside` is drawn; empty when there is none.
    [[nodiscard]] QRect unitCaptionRect() const { return unitRect_; }
    /// What the token chip says: the bound token's short name; empty when the field is not bound.
    [[nodiscard]] QString chipText() const;
    /// Where the token chip is drawn; empty when the field is not bound.
    [[nodiscard]] QRect chipRect() const { return chipRect_; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class NumberFieldLabel;
    friend class NumberFieldStepper;
    friend class NumberFieldTokenButton;

    void labelScrub(double dx, bool ended);
    void stepFromButton(bool up, Qt::KeyboardModifiers modifiers);
    [[nodiscard]] double scrubValue(double dx, double factor) const;
    [[nodiscard]] bool unitCaptionShown() const;
    [[nodiscard]] bool stepperShown() const;
    /// The binding when the field can act on it: present, with the menus and overlays to open in.
    [[nodiscard]] const FieldBinding* usableBinding() const;
    [[nodiscard]] bool accessoryShown() const { return trailing_ || tokenButtonShown_; }
    void applyBinding();
    [[nodiscard]] std::unique_ptr<QWidget> makeTokenList();
    void emitEdit(NumberEdit edit);
    void apply();
    void relayout();

    Options options_;
    FieldTextField* text_;
    NumberFieldLabel* label_;
    NumberFieldStepper* stepper_;
    NumberFieldTokenButton* tokenButton_;
    OptionScrubArea* area_;
    QWidget* trailing_ = nullptr;
    QRect unitRect_;
    QRect chipRect_;
    OverlayHost* tokensHost_ = nullptr;            // a child object, while the field has a usable binding
    VariableBinding::Area* bindingArea_ = nullptr; // likewise
    bool tokenButtonShown_ = false;
    bool chipPressed_ = false;
    QPointer<PickList> tokenList_;

    bool focused_ = false;
    bool hovering_ = false;
    std::optional<double> scrubStart_;
};

} // namespace pelto
