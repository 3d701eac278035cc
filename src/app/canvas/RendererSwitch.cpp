#include "app/canvas/RendererSwitch.h"

#include "app/canvas/TileCache.h"
#include "gpu/VulkanDevice.h"

#include <QSettings>

namespace pelto {

RendererSwitch& RendererSwitch::shared() {
    static RendererSwitch instance;
    return instance;
}

bool RendererSwitch::registeredDefault() {
    static const bool on = registeredDefault(GPU::VulkanDevice::deviceTypes());
    return on;
}

bool RendererSwitch::load(QSettings& settings, std::optional<bool> fallback) {
    if (!settings.value(isDefaultKey, false).toBool()) {
        settings.remove(storedKey);
        settings.setValue(isDefaultKey, true);
    }
    // The devices are only asked about when no choice is stored.
    const bool on = settings.contains(storedKey) ? settings.value(storedKey).toBool()
                                                 : fallback.value_or(registeredDefault());
    TileCache::useGPU = on;
    return on;
}

void RendererSwitch::set(QSettings& settings, bool useGPU) {
    settings.setValue(storedKey, useGPU);
    if (TileCache::useGPU.exchange(useGPU) != useGPU) {
        Q_EMIT rendererChanged();
    }
}

} // namespace pelto
