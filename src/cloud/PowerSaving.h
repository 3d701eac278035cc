#pragma once

// Whether the system saves power now: the desktop's power profile ("power-saver" of the power
// profiles service on the system bus). Read without waiting at start and followed as it changes;
// where no such service runs the system counts as not saving power. Main thread.

#include <QObject>

namespace pelto {

class PowerSaving final : public QObject {
    Q_OBJECT
public:
    explicit PowerSaving(QObject* parent = nullptr);
    ~PowerSaving() override;

    [[nodiscard]] bool lowPower() const { return lowPower_; }
    /// The profile's name as the service reports it ("power-saver", "balanced", "performance").
    void setProfile(const QString& profile);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

private:
    bool lowPower_ = false;
};

} // namespace pelto
