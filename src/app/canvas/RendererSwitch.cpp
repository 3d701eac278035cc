#include "app/canvas/RendererSwitch.h"

#include "app/canvas/TileCache.h"

#include <QSettings>

namespace pelto {

RendererSwitch& RendererSwitch::shared() {
    static RendererSwitch instance;
    return instance;
}

bool RendererSwitch::load(QSettings& settings, bool fallback) {
    if (!settings.value(isDefaultKey, false).toBool()) {
        settings.remove(storedKey);
        settings.setValue(isDefaultKey, true);
    }
    const bool on = settings.value(storedKey, fallback).toBool();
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
