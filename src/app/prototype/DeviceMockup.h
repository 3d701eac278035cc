#pragma once

// The device drawn around a prototype: the family of body a device preset names, the body's size and
// where the screen lies in it, all as fractions of the screen width so every size of a family looks
// alike; and the two pictures, the body behind the screen and what lies over it (camera island,
// notch, camera hole).

#include "core/model/Geometry.h"
#include "core/model/PrototypeDevice.h"

#include <QImage>

namespace pelto {

struct DeviceMockup {
    enum class Family { modernPhone, notchPhone, homeButtonPhone, android, tablet, watch, laptop, tv, bare };

    Family family = Family::bare;
    Size screenSize;
    Size bodySize;
    Rect screen;
    double screenRadius = 0;
    bool landscape = false;
    bool dark = false;
    double sideMargin = 0;

    explicit DeviceMockup(const PrototypeDevice& device);

    [[nodiscard]] static Family familyOf(const std::string& preset);
    [[nodiscard]] static bool isDarkFinish(const std::string& model);

    /// The body picture at `scale` pixels per point; null when it has no size.
    [[nodiscard]] QImage bodyImage(double scale) const;
    /// What lies over the screen; null for the families that have nothing there.
    [[nodiscard]] QImage frontImage(double scale) const;

private:
    double side_ = 0;
    double top_ = 0;
    double bottom_ = 0;
};

} // namespace pelto
