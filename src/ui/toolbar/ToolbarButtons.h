#pragma once

// The toolbar's two small buttons: `ToolbarButton`, a 32-point square showing a tool's icon (or a short
// glyph) on an accent square while on, and `ChevronButton`, the narrow arrow beside a tool group that
// opens its flyout. Both are custom-drawn, clickable over their whole frame and track hover.

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <optional>

namespace pelto {

class ToolbarButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToolbarButton(QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    [[nodiscard]] const QString& symbol() const { return symbol_; }
    /// Text drawn instead of the icon; empty for the icon.
    void setGlyph(const QString& glyph);
    [[nodiscard]] const QString& glyph() const { return glyph_; }
    void setOn(bool on);
    [[nodiscard]] bool isOn() const { return on_; }
    void setTint(std::optional<QColor> tint);
    [[nodiscard]] bool isHovering() const { return hovering_; }
    [[nodiscard]] QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString symbol_;
    QString glyph_;
    bool on_ = false;
    std::optional<QColor> tint_;
    bool hovering_ = false;
};

class ChevronButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChevronButton(QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {16, 32}; }
    [[nodiscard]] bool isHovering() const { return hovering_; }
    /// The opacity it is drawn at: dimmed while disabled.
    [[nodiscard]] double drawnOpacity() const { return isEnabled() ? 1.0 : 0.45; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovering_ = false;
};

} // namespace pelto
