#pragma once

// The process-wide choice between the GPU canvas and Cairo for drawing tiles. It is read from the
// user's settings once at start-up; the renderer menu command flips it through `set`, which stores
// it and announces "PeltoRendererChanged" (`rendererChanged`), on which every canvas draws all its
// tiles again. Jobs already running read the switch when they run. Main thread only, but `probe`.
//
// A user who never chose gets a default that depends on this machine's Vulkan devices, and asking
// Vulkan loads every installed driver (hundreds of milliseconds). The answer is kept in the settings
// under a key of the installed drivers (`GPU::installedVulkanDriversKey`), so it is asked again only
// when the drivers change; a start that finds no kept answer draws with Cairo, asks after the
// window's first paint (`probe` on a worker, then `adopt`) and switches if the answer says so.

#include "gpu/DeviceType.h"

#include <QObject>

#include <functional>
#include <optional>
#include <span>
#include <string>

class QSettings;
class QWidget;

namespace pelto {

class RendererSwitch final : public QObject {
    Q_OBJECT
public:
    /// Settings keys.
    static constexpr const char* storedKey = "PeltoGPURenderer";
    static constexpr const char* isDefaultKey = "PeltoGPURendererIsDefault";
    /// The default last found for the installed drivers, and the drivers' key it was found for.
    static constexpr const char* devicesDefaultKey = "PeltoGPURendererDevicesDefault";
    static constexpr const char* driversKey = "PeltoGPURendererDrivers";
    /// The value registered for a user who never chose, with these Vulkan devices: on with a hardware
    /// device, off where the only one is a software device or there is none (a software device draws
    /// no faster than Cairo on the same processor).
    [[nodiscard]] static bool registeredDefault(std::span<const GPU::DeviceType> devices) {
        return GPU::gpuRendererByDefault(devices);
    }

    /// The registered default of this machine's devices and the drivers it was found with.
    struct Probe {
        std::string drivers;
        bool gpu = false;
    };
    /// Asks Vulkan for the devices (slow: every driver is loaded). Any thread; tests replace it
    /// through `probeDevices`.
    [[nodiscard]] static Probe probe();
    static inline std::function<Probe()> probeDevices;

    [[nodiscard]] static RendererSwitch& shared();

    /// Whether `load` may ask Vulkan for the devices when no answer is kept for the installed drivers
    /// (`now`), or leaves the default to a later `adopt` and draws with Cairo meanwhile (`later`).
    enum class Devices { now, later };
    /// Reads the choice into `TileCache::useGPU` and returns it; with none stored, `fallback`, or the
    /// registered default when none is given (kept for the installed drivers, else asked as `devices`
    /// says). Where "PeltoGPURendererIsDefault" is not set yet, an older stored choice is dropped first
    /// and the flag is set, once.
    static bool load(QSettings& settings, std::optional<bool> fallback = std::nullopt,
                     Devices devices = Devices::now);
    /// Whether no choice is stored and no default is kept for the installed drivers: a `load` with
    /// `Devices::later` drew with Cairo, and the default waits for `probe` and `adopt`.
    [[nodiscard]] static bool waitsForDevices(QSettings& settings);
    /// Keeps a probe's answer for its drivers and, while the user has stored no choice, switches to it
    /// (announcing the change as `set` does, without storing a choice).
    void adopt(QSettings& settings, const Probe& answer);
    /// Once `window` (or a widget in it) has painted for the first time: `probe` on a worker of the
    /// global thread pool, then `adopt` its answer on the main thread in the application's settings.
    void askAfterFirstPaint(QWidget& window);
    /// Switches the renderer, stores the choice and announces it when it changed.
    void set(QSettings& settings, bool useGPU);

Q_SIGNALS:
    /// "PeltoRendererChanged".
    void rendererChanged();
};

} // namespace pelto
