#pragma once

// Small labelled building blocks of the panels: the secondary label in front of a field, the 16-point
// checkbox with a mixed state, the 32 × 16 switch, and a coloured status dot with a line of text. The
// toggles never change what they show: they report the new value and the owner redraws them with it.

#include "ui/foundation/DSColor.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace pelto {

class FieldLabel final : public QWidget {
public:
    explicit FieldLabel(QString text, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

/// The whole 32-point row (box, title and the space after it) is the click target. A mixed
/// checkbox (none) turns on when clicked.
class SmallCheckbox final : public QWidget {
public:
    static constexpr int height = 32;
    static constexpr int box = 16;

    SmallCheckbox(QString title, std::optional<bool> isOn, std::function<void(bool)> onChange,
                  QWidget* parent = nullptr);
    void setOn(std::optional<bool> isOn);
    [[nodiscard]] std::optional<bool> isOn() const { return isOn_; }
    [[nodiscard]] const QString& title() const { return title_; }

    std::function<void(bool)> onChange;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString title_;
    std::optional<bool> isOn_;
    bool pressed_ = false;
};

class MiniSwitch final : public QWidget {
public:
    MiniSwitch(bool isOn, std::function<void(bool)> onChange, QWidget* parent = nullptr);
    void setOn(bool isOn);
    [[nodiscard]] bool isOn() const { return isOn_; }
    /// Where the knob is drawn.
    [[nodiscard]] QRectF knobRect() const;

    std::function<void(bool)> onChange;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool isOn_;
    bool pressed_ = false;
};

class StatusLabel final : public QWidget {
public:
    StatusLabel(QString text, DSColor color, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    DSColor color_;
};

} // namespace pelto
