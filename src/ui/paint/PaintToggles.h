#pragma once

// Small pieces of the paint editor's kit: an icon button with a selected look (rows of exclusive
// choices) and a square button for dotted symbol names. The round swatch toggle and the wrapping row
// live with the shared controls, which the moodboard filters use too. The toggles never change what
// they show: the owner passes it back.

#include "core/model/Color.h"
#include "ui/controls/ClickArea.h"
#include "ui/controls/SwatchToggle.h"
#include "ui/controls/WrapRow.h"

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

} // namespace pelto
