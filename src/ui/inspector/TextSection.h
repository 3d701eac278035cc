#pragma once

// The typography section of the Design tab: font family, style and size, line height, letter spacing
// and alignment, and the type settings overlay for the rest. While a text layer is edited on the canvas
// with characters selected, character edits go to those characters only (the title says so);
// otherwise to the whole text of every selected text layer, which then leaves its shared text style.
// Each edit is one named undo step; a size scrub is live steps closed by one commit.
//
// A value typed into a field bound to a token first removes that binding, in the same step, from every
// target layer that carries it (not only when the whole selection shares it), so the next re-resolve
// of the bindings cannot put the old value back.
//
// The edits are open as static functions (the widget is their only caller besides the tests and the
// developer self-test).

#include "core/model/TextData.h"
#include "core/model/TextStyle.h"
#include "ui/controls/FieldBinding.h"
#include "ui/controls/Mixed.h"
#include "ui/controls/NumberEdit.h"
#include "ui/inspector/DesignSnapshot.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace pelto {

class Editor;
class FieldTextField;
class FontFamilyField;
class FontSizeField;
class FontStyleField;
class IconButton;
class InspectorSection;
class OverlayHost;
class OverlayManager;
class PlainIconButton;
class TokenTabs;
class TypeDetails;
template <typename T> class SegmentedIcons;
namespace MenuPanel {
class Session;
}
namespace VariableBinding {
class Area;
}

/// A one-line text field with arrow-key stepping and a token button (line height, letter spacing).
/// Bound to a token it shows the token's short name instead of a text field; a click on the name opens
/// the token list.
class TextValueField final : public QWidget {
public:
    static constexpr int fieldHeight = 32;
    static constexpr int tokenButtonWidth = 24;

    struct Options {
        QString text = {};
        QString placeholder = {};
        QString help = {};
        std::optional<FieldBinding> bind = {};
        std::function<void(const QString&)> onCommit = {};
        /// Up and Down with +1 / -1 (±10 with Shift); none: the arrows move the caret.
        std::function<void(double)> onStep = {};
    };

    TextValueField(MenuPanel::Session& menus, OverlayManager& overlays, Options options,
                   QWidget* parent = nullptr);
    ~TextValueField() override;
    void setOptions(Options options);
    [[nodiscard]] const Options& options() const { return options_; }

    /// The text field, while the field is not bound to a token.
    [[nodiscard]] FieldTextField* textField() const;
    /// The bound token's short name, while bound; empty otherwise.
    [[nodiscard]] QString tokenText() const;
    [[nodiscard]] bool tokenButtonShown() const;
    [[nodiscard]] PlainIconButton& tokenButton() const { return *tokenButton_; }
    [[nodiscard]] bool tokensOpen() const;
    void setTokensOpen(bool open);
    [[nodiscard]] TokenTabs* tokenTabs() const;
    [[nodiscard]] bool isFocused() const { return focused_; }

    [[nodiscard]] QSize sizeHint() const override { return {100, fieldHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void relayout();

    MenuPanel::Session& menus_;
    OverlayManager& overlays_;
    Options options_;
    FieldTextField* text_;
    PlainIconButton* tokenButton_;
    OverlayHost* host_;
    VariableBinding::Area* area_ = nullptr;
    QPointer<TokenTabs> tabs_;
    bool focused_ = false;
};

class TextSection final : public QWidget {
public:
    TextSection(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays,
                QWidget* parent = nullptr);
    ~TextSection() override;

    /// Shows a new text record (the Design tab calls this only with a changed one).
    void setRecord(const DesignSnapshot::Text& s);
    [[nodiscard]] const DesignSnapshot::Text& record() const { return s_; }

    // ---- Parsers and texts

    [[nodiscard]] static std::optional<LineHeight> parseLineHeight(const QString& text, const LineHeight& current);
    [[nodiscard]] static std::optional<LetterSpacing> parseLetterSpacing(const QString& text,
                                                                       const LetterSpacing& current);
    [[nodiscard]] static QString lineHeightText(const Mixed<LineHeight>& m);
    [[nodiscard]] static QString letterSpacingText(const Mixed<LetterSpacing>& m);
    /// The line height after an arrow step of `d`: auto starts from round(size × 1.2) pixels; never
    /// below 0.
    [[nodiscard]] static LineHeight steppedLineHeight(const TextStyle& style, double d);
    [[nodiscard]] static LetterSpacing steppedLetterSpacing(const LetterSpacing& current, double d);

    // ---- Edits (each one undo step; nothing without targets)

    /// Removes the keys from every selected text layer that carries them, inside the open transaction;
    /// no edit when none does.
    static void clearBindings(Editor& editor, std::initializer_list<std::string_view> keys);
    static void pickFamily(Editor& editor, const QString& family);
    static void pickFamilyAndStyle(Editor& editor, const QString& family, const QString& style);
    static void pickStyle(Editor& editor, const QString& style);
    static void editSize(Editor& editor, const NumberEdit& edit);
    /// `shown` is what the field showed: a text that does not parse against it changes nothing.
    static void commitLineHeight(Editor& editor, const Mixed<LineHeight>& shown, const QString& text);
    static void stepLineHeight(Editor& editor, double d);
    static void commitLetterSpacing(Editor& editor, const Mixed<LetterSpacing>& shown, const QString& text);
    static void stepLetterSpacing(Editor& editor, double d);
    static void alignH(Editor& editor, TextAlignH value);
    static void alignV(Editor& editor, TextAlignV value);
    /// The resize rule of the type settings: auto-resize, then sizing and size bindings to match.
    static void setAutoResize(Editor& editor, TextAutoResize mode);

    // ---- Parts, for tests

    [[nodiscard]] InspectorSection& section() const { return *section_; }
    [[nodiscard]] FontFamilyField& familyField() const { return *family_; }
    [[nodiscard]] FontStyleField& styleField() const { return *style_; }
    [[nodiscard]] FontSizeField& sizeField() const { return *size_; }
    [[nodiscard]] TextValueField& lineHeightField() const { return *lineHeight_; }
    [[nodiscard]] TextValueField& letterSpacingField() const { return *letterSpacing_; }
    [[nodiscard]] SegmentedIcons<TextAlignH>& alignHField() const { return *alignH_; }
    [[nodiscard]] SegmentedIcons<TextAlignV>& alignVField() const { return *alignV_; }
    [[nodiscard]] IconButton& detailsButton() const { return *details_; }
    [[nodiscard]] bool detailsOpen() const;
    [[nodiscard]] TypeDetails* typeDetails() const;

private:
    QWidget* build();
    void refresh();

    Editor& editor_;
    MenuPanel::Session& menus_;
    OverlayManager& overlays_;
    DesignSnapshot::Text s_;
    InspectorSection* section_ = nullptr;
    FontFamilyField* family_ = nullptr;
    FontStyleField* style_ = nullptr;
    FontSizeField* size_ = nullptr;
    TextValueField* lineHeight_ = nullptr;
    TextValueField* letterSpacing_ = nullptr;
    SegmentedIcons<TextAlignH>* alignH_ = nullptr;
    SegmentedIcons<TextAlignV>* alignV_ = nullptr;
    IconButton* details_ = nullptr;
    OverlayHost* detailsHost_ = nullptr;
    QPointer<TypeDetails> typeDetails_;
};

} // namespace pelto
