#pragma once

// A full-width row with a title and a settings icon that opens a settings overlay (one per layout grid
// in the layout guides section). The row only draws, follows the pointer and calls its action; the
// caller toggles its overlay there and feeds the open state back.

#include "ui/controls/ClickArea.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

namespace pelto {

class SettingsRowField final : public ClickArea {
public:
    static constexpr int rowHeight = 32;

    struct Options {
        QString title = {};
        bool isOpen = false;
        QString help = {};
        std::function<void()> action = {};
    };

    explicit SettingsRowField(Options options, QWidget* parent = nullptr);
    void setOptions(Options options);
    /// The fill now: selection while open, else the hover fill, else the field colour.
    [[nodiscard]] QColor fillColor() const;
    /// Where the icon is drawn: a 32-point square at the right edge.
    [[nodiscard]] QRect iconRect() const { return {width() - 32, 0, 32, rowHeight}; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void clicked() override;

private:
    Options options_;
};

} // namespace pelto
