#pragma once

// The process-wide choice between the GPU canvas and Cairo for drawing tiles. It is read from the
// user's settings once at start-up; the renderer menu command flips it through `set`, which stores
// it and announces "PeltoRendererChanged" (`rendererChanged`), on which every canvas draws all its
// tiles again. Jobs already running read the switch when they run. Main thread only.

#include <QObject>

class QSettings;

namespace pelto {

class RendererSwitch final : public QObject {
    Q_OBJECT
public:
    /// Settings keys.
    static constexpr const char* storedKey = "PeltoGPURenderer";
    static constexpr const char* isDefaultKey = "PeltoGPURendererIsDefault";
    /// The value registered for a user who never chose. Off for now: batches of GPU tiles read back
    /// as plain background on the software devices, while single regions are right.
    static constexpr bool registeredDefault = false;

    [[nodiscard]] static RendererSwitch& shared();

    /// Reads the choice into `TileCache::useGPU` and returns it. Where "PeltoGPURendererIsDefault"
    /// is not set yet, an older stored choice is dropped first and the flag is set, once.
    static bool load(QSettings& settings, bool fallback = registeredDefault);
    /// Switches the renderer, stores the choice and announces it when it changed.
    void set(QSettings& settings, bool useGPU);

Q_SIGNALS:
    /// "PeltoRendererChanged".
    void rendererChanged();
};

} // namespace pelto
