#pragma once

// A round colour swatch that switches on and off, for colour filters: a ring of the accent while on,
// of the hover fill under the pointer. It never changes what it shows: the owner passes it back.

#include "core/model/Color.h"
#include "ui/controls/ClickArea.h"

#include <functional>

namespace pelto {

class SwatchToggle final : public ClickArea {
public:
    SwatchToggle(RGBA color, bool isOn, QString help, std::function<void()> action,
                 QWidget* parent = nullptr);
    void setOn(bool isOn);
    [[nodiscard]] bool isOn() const { return isOn_; }
    [[nodiscard]] QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void clicked() override;

private:
    RGBA color_;
    bool isOn_;
    std::function<void()> action_;
};

} // namespace pelto
