#include "cloud/PowerSaving.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFileInfo>

namespace pelto {

namespace {

const QString powerService = QStringLiteral("net.hadess.PowerProfiles");
const QString powerPath = QStringLiteral("/net/hadess/PowerProfiles");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

PowerSaving::PowerSaving(QObject* parent) : QObject(parent) {
    // Without a system bus there is no power service to ask (a container, a test run).
    if (qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS") &&
        !QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")) &&
        !QFileInfo::exists(QStringLiteral("/var/run/dbus/system_bus_socket")))
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    bus.connect(powerService, powerPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    QDBusMessage ask =
        QDBusMessage::createMethodCall(powerService, powerPath, propertiesInterface, QStringLiteral("Get"));
    ask << powerService << QStringLiteral("ActiveProfile");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (!reply.isError())
            setProfile(reply.value().variant().toString());
        call->deleteLater();
    });
}

PowerSaving::~PowerSaving() = default;

void PowerSaving::setProfile(const QString& profile) {
    const bool low = profile == QLatin1String("power-saver");
    if (low == lowPower_)
        return;
    lowPower_ = low;
    Q_EMIT changed();
}

void PowerSaving::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                    const QStringList&) {
    if (interface != powerService)
        return;
    if (const auto profile = changed.find(QStringLiteral("ActiveProfile")); profile != changed.end())
        setProfile(profile->toString());
}

} // namespace pelto
