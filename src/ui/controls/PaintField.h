#pragma once

// The one-line paint control of inspector colour rows: a swatch that asks its owner to open or close
// the owner's paint editor, the colour as editable hexadecimal text or a read-only label, an optional
// token button the owner supplies, and an optional opacity field, all in one 32-point rounded field.
//
// It keeps no paint and makes no edit: the owner passes what to show and decides what a click, a
// typed hex value or an opacity edit does. A typed hex value the owner rejects simply reappears as the
// owner's text, since the field always shows what it was given. One accent outline shows while either
// text field has the focus.
//
//     auto* field = new PaintField({.paint = p, .label = PaintField::Label::hex("FF0000", onHex),
//                                   .opacity = 100, .onSwatch = toggleEditor, .onOpacity = onOpacity});

#include "core/model/Paint.h"
#include "ui/controls/NumberEdit.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace pelto {

class FieldTextField;
class NumberField;
class PaintFieldSwatch;
class PaintFieldText;

class PaintField final : public QWidget {
public:
    static constexpr int height = 32;
    static constexpr int swatchSide = 22;
    static constexpr int chipSide = 14;
    static constexpr int opacityWidth = 48;
    static constexpr double radius = 8;

    /// What stands right of the swatch.
    struct Label {
        enum class Kind { hex, text };
        Kind kind = Kind::text;
        QString text = {};
        /// `hex`: gets the text exactly as typed, only when it differs from `text`.
        std::function<void(const QString&)> onCommit = {};
        /// `text`: the text's colour; none is the normal text colour.
        std::optional<QColor> tint = {};

        [[nodiscard]] static Label hex(QString text, std::function<void(const QString&)> onCommit) {
            return {Kind::hex, std::move(text), std::move(onCommit), std::nullopt};
        }
        [[nodiscard]] static Label plain(QString text, std::optional<QColor> tint = std::nullopt) {
            return {Kind::text, std::move(text), {}, tint};
        }
    };

    struct Options {
        Paint paint = {};
        /// The thumbnail an image paint's swatch draws.
        std::optional<QImage> image = {};
        Label label = {};
        /// Percent, 0 to 100; none: no opacity field.
        std::optional<double> opacity = {};
        bool swatchActive = false;
        /// The person asked to open or close the owner's editor of this paint.
        std::function<void()> onSwatch = {};
        /// Each opacity edit; the transform maps a percentage, and the owner clamps to 0...100.
        std::function<void(const NumberEdit&)> onOpacity = {};
    };

    /// `tokenButton` (optional, owned) stands after the label.
    explicit PaintField(Options options, QWidget* tokenButton = nullptr, QWidget* parent = nullptr);
    ~PaintField() override;

    /// New values from the owner; focus and typing in progress stay.
    void setOptions(Options options);
    [[nodiscard]] const Options& options() const { return options_; }
    /// Replaces the token button (owned; null removes it). A hidden button takes no room; call
    /// `relayout` after showing or hiding it.
    void setTokenButton(QWidget* button);
    [[nodiscard]] QWidget* tokenButton() const { return tokenButton_; }

    [[nodiscard]] QWidget& swatch() const;
    /// The hex text field while the label is `hex`, else null.
    [[nodiscard]] FieldTextField* hexField() const;
    /// The read-only label while the label is `text`, else null.
    [[nodiscard]] QWidget* textLabel() const;
    /// The opacity field while one is shown, else null.
    [[nodiscard]] NumberField* opacityField() const;
    /// Whether the accent outline is drawn (either text field has the focus).
    [[nodiscard]] bool isOutlined() const { return hexFocused_ || opacityFocused_; }
    /// Where the label lies.
    [[nodiscard]] QRect labelRect() const { return labelRect_; }
    /// The separator before the opacity field; empty without one.
    [[nodiscard]] QRect separatorRect() const { return separatorRect_; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

public:
    void relayout();

private:
    friend class PaintFieldSwatch;
    friend class PaintFieldText;
    void apply();
    void setHexFocused(bool focused);
    void setOpacityFocused(bool focused);

    Options options_;
    PaintFieldSwatch* swatch_;
    FieldTextField* hex_;
    PaintFieldText* text_;
    NumberField* opacity_ = nullptr;
    QPointer<QWidget> tokenButton_;
    QRect labelRect_;
    QRect separatorRect_;
    bool hexFocused_ = false;
    bool opacityFocused_ = false;
};

} // namespace pelto
