#pragma once

// Small pieces of the paint editor's kit: an icon button with a selected look (rows of exclusive
// choices), a round swatch that switches on and off (colour filters), and a flow layout that wraps
// its children onto new lines. The toggles never change what they show: the owner passes it back.

#include "core/model/Color.h"
#include "ui/controls/ClickArea.h"

#include <QLayout>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>
#include <vector>

namespace pelto {

class ToggleIcon final : public ClickArea {
public:
    ToggleIcon(QString symbol, QString help, bool selected, bool compact, std::function<void()> action,
               QWidget* parent = nullptr);
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return selected_; }
    [[nodiscard]] QSize sizeHint() const override { return {compact_ ? 24 : 32, 32}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void clicked() override;

private:
    QString symbol_;
    bool selected_;
    bool compact_;
    std::function<void()> action_;
};

/// A square icon button for the dotted symbol names the kit's icon set has no art for: hover fill,
/// the whole square the target.
class SymbolButton final : public ClickArea {
public:
    SymbolButton(QString symbol, QString help, int size, std::function<void()> action,
                 QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void clicked() override;

private:
    QString symbol_;
    std::function<void()> action_;
};

class SwatchToggle final : public ClickArea {
public:
    SwatchToggle(RGBA color, bool isOn, QString help, std::function<void()> action,
                 QWidget* parent = nullptr);
    void setOn(bool isOn);
    [[nodiscard]] QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void clicked() override;

private:
    RGBA color_;
    bool isOn_;
    std::function<void()> action_;
};

/// Left-to-right placement that starts a new line when the next child does not fit; the first child of
/// a line never moves down, however wide.
class WrapRow final : public QLayout {
public:
    /// One frame per child size, in order, for a width (infinity: one line).
    [[nodiscard]] static std::vector<QRectF> arrange(const std::vector<QSizeF>& sizes, double width,
                                                     double spacing);
    /// The size `arrange` reports: the given width (or the widest line without one) by the lowest bottom.
    [[nodiscard]] static QSizeF measure(const std::vector<QSizeF>& sizes, std::optional<double> width,
                                        double spacing);

    explicit WrapRow(double spacing, QWidget* parent = nullptr);
    ~WrapRow() override;

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override { return int(items_.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    [[nodiscard]] QSize sizeHint() const override;
    /// The widest child by the height of one child per line: the row wraps rather than holding every
    /// child on one line.
    [[nodiscard]] QSize minimumSize() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    [[nodiscard]] std::vector<QSizeF> sizes() const;
    double spacing_;
    std::vector<QLayoutItem*> items_;
};

} // namespace pelto
