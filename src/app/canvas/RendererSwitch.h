#pragma once

// The process-wide choice between the GPU canvas and Cairo for drawing tiles. It is read from the
// user's settings once at start-up; the renderer menu command flips it through `set`, which stores
// it and announces "PeltoRendererChanged" (`rendererChanged`), on which every canvas draws all its
// tiles again. Jobs already running read the switch when they run. Main thread only.

#include "gpu/DeviceType.h"

#include <QObject>

#include <optional>
#include <span>

class QSettings;

namespace pelto {

class RendererSwitch final : public QObject {
    Q_OBJECT
public:
    /// Settings keys.
    static constexpr const char* storedKey = "PeltoGPURenderer";
    static constexpr const char* isDefaultKey = "PeltoGPURendererIsDefault";
    /// The value registered for a user who never chose, with these Vulkan devices: on with a hardware
    /// device, off where the only one is a software device or there is none (batches of GPU tiles read
    /// back as plain background on the software devices, and they draw no faster than the CPU).
    [[nodiscard]] static bool registeredDefault(std::span<const GPU::DeviceType> devices) {
        return GPU::gpuRendererByDefault(devices);
    }
    /// The same for the devices of this machine, asked of Vulkan once.
    [[nodiscard]] static bool registeredDefault();

    [[nodiscard]] static RendererSwitch& shared();

    /// Reads the choice into `TileCache::useGPU` and returns it; with none stored, `fallback`, or the
    /// registered default when none is given. Where "PeltoGPURendererIsDefault" is not set yet, an
    /// older stored choice is dropped first and the flag is set, once.
    static bool load(QSettings& settings, std::optional<bool> fallback = std::nullopt);
    /// Switches the renderer, stores the choice and announces it when it changed.
    void set(QSettings& settings, bool useGPU);

Q_SIGNALS:
    /// "PeltoRendererChanged".
    void rendererChanged();
};

} // namespace pelto
