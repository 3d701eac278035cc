#include "app/canvas/RendererSwitch.h"

#include "app/canvas/TileCache.h"
#include "gpu/VulkanDevice.h"
#include "gpu/VulkanDrivers.h"

#include <QApplication>
#include <QEvent>
#include <QSettings>
#include <QThreadPool>
#include <QWidget>

namespace pelto {

RendererSwitch& RendererSwitch::shared() {
    static RendererSwitch instance;
    return instance;
}

namespace {

/// The default kept for the installed drivers, if any.
std::optional<bool> keptDefault(QSettings& settings) {
    if (!settings.contains(RendererSwitch::devicesDefaultKey) ||
        settings.value(RendererSwitch::driversKey).toString().toStdString() !=
            GPU::installedVulkanDriversKey())
        return std::nullopt;
    return settings.value(RendererSwitch::devicesDefaultKey).toBool();
}

void keep(QSettings& settings, const RendererSwitch::Probe& answer) {
    settings.setValue(RendererSwitch::driversKey, QString::fromStdString(answer.drivers));
    settings.setValue(RendererSwitch::devicesDefaultKey, answer.gpu);
}

} // namespace

RendererSwitch::Probe RendererSwitch::probe() {
    if (probeDevices)
        return probeDevices();
    // The key first: a driver installed while Vulkan is asked makes the answer stale, not wrong-keyed.
    Probe answer;
    answer.drivers = GPU::installedVulkanDriversKey();
    answer.gpu = registeredDefault(GPU::VulkanDevice::deviceTypes());
    return answer;
}

bool RendererSwitch::load(QSettings& settings, std::optional<bool> fallback, Devices devices) {
    if (!settings.value(isDefaultKey, false).toBool()) {
        settings.remove(storedKey);
        settings.setValue(isDefaultKey, true);
    }
    const auto registered = [&] {
        if (const std::optional<bool> kept = keptDefault(settings))
            return *kept;
        if (devices == Devices::later)
            return false;
        const Probe answer = probe();
        keep(settings, answer);
        return answer.gpu;
    };
    // The devices are only asked about when no choice is stored.
    const bool on = settings.contains(storedKey) ? settings.value(storedKey).toBool()
                    : fallback                   ? *fallback
                                                 : registered();
    TileCache::useGPU = on;
    return on;
}

bool RendererSwitch::waitsForDevices(QSettings& settings) {
    return !settings.contains(storedKey) && !keptDefault(settings);
}

void RendererSwitch::askAfterFirstPaint(QWidget& window) {
    class FirstPaint final : public QObject {
    public:
        explicit FirstPaint(QWidget& window) : QObject(&window), window_(window) {}

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            const auto* widget = event->type() == QEvent::Paint ? qobject_cast<QWidget*>(watched) : nullptr;
            if (widget && widget->window() == &window_) {
                qApp->removeEventFilter(this);
                deleteLater();
                QThreadPool::globalInstance()->start([] {
                    const Probe answer = probe();
                    QMetaObject::invokeMethod(
                        &shared(),
                        [answer] {
                            QSettings settings;
                            shared().adopt(settings, answer);
                        },
                        Qt::QueuedConnection);
                });
            }
            return false;
        }

    private:
        QWidget& window_;
    };
    qApp->installEventFilter(new FirstPaint(window));
}

void RendererSwitch::adopt(QSettings& settings, const Probe& answer) {
    keep(settings, answer);
    if (settings.contains(storedKey))
        return;
    if (TileCache::useGPU.exchange(answer.gpu) != answer.gpu) {
        Q_EMIT rendererChanged();
    }
}

void RendererSwitch::set(QSettings& settings, bool useGPU) {
    settings.setValue(storedKey, useGPU);
    if (TileCache::useGPU.exchange(useGPU) != useGPU) {
        Q_EMIT rendererChanged();
    }
}

} // namespace pelto
