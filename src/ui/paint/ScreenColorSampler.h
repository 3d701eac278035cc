#pragma once

// The eyedropper's platform service: one colour picked from anywhere on the screen, or nothing when
// the person cancels (Esc). The colour controls hide their eyedropper without one.

#include "core/model/Color.h"

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace pelto {

class ScreenColorSampler {
public:
    virtual ~ScreenColorSampler() = default;
    /// Starts picking; `done` runs once, on the main thread, with the sRGB colour or nothing.
    virtual void sample(QWidget* near, std::function<void(std::optional<RGBA>)> done) = 0;

    /// The sampler of this display: the screen grab with a loupe on X11, none elsewhere (offscreen,
    /// or a display that allows no grab).
    [[nodiscard]] static ScreenColorSampler* platform();
};

} // namespace pelto
