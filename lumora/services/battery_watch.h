#pragma once

#include "awake_watch.h"

#include <QCoro/QCoroTask>

#ifdef LUMORA_DBUS_WAKE_LOCK
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>
#endif

#include <memory>
#include <optional>

// The battery's limits on keeping the computer awake: no lock below a floor of charge while the
// computer runs on battery, or none at all on battery. On Linux UPower's display device and its
// OnBattery on the system bus; on Windows GetSystemPowerStatus and the power-status broadcast.
//
// Whether there is a battery at all is asked when the limits are first set. While a limit is set,
// UPower's display device is followed, so that a battery that comes later is seen, and so is
// UPower itself: a UPower that starts (again) is asked again, one that goes leaves no battery.
class BatteryWatch : public AwakeWatch {
    Q_OBJECT

public:
#ifdef LUMORA_DBUS_WAKE_LOCK
    explicit BatteryWatch(QDBusConnection systemBus = QDBusConnection::systemBus(),
                          QObject *parent = nullptr);
#else
    explicit BatteryWatch(QObject *parent = nullptr);
#endif
    ~BatteryWatch() override;

    [[nodiscard]] Kind kind() const override {
        return Kind::forbids;
    }
    [[nodiscard]] Reading reading() const override;

    // `floorPercent` 0 sets no floor. The first call asks whether there is a battery.
    void setLimits(int floorPercent, bool onlyPluggedIn);
    [[nodiscard]] int floorPercent() const {
        return m_floor;
    }
    [[nodiscard]] bool onlyPluggedIn() const {
        return m_onlyPluggedIn;
    }

    // The battery's charge, rounded down, and whether the computer runs on it, as last read;
    // empty until read, and where there is no battery.
    [[nodiscard]] std::optional<int> percentage() const;
    [[nodiscard]] std::optional<bool> onBattery() const;

signals:
    // percentage() or onBattery() answers differently.
    void batteryChanged();

private:
    struct State {
        // Unknown until the first answer; then whether a battery is there.
        std::optional<bool> present;
        double percentage = 0;
        bool onBattery = false;

        friend bool operator==(const State &, const State &) = default;
    };

    [[nodiscard]] bool limited() const {
        return m_floor > 0 || m_onlyPluggedIn;
    }
    void assign(const State &state);
    // Emits readingChanged where the reading differs from the one last told.
    void publish();
    // Starts or stops following the battery, as the limits and the battery ask.
    void follow();

#ifdef LUMORA_DBUS_WAKE_LOCK
    QCoro::Task<> ask();
    QCoro::Task<> read();
    // The state as UPower's properties, read and changed, tell it.
    void derive();
    void subscribe(bool on);
    // Follows UPower's coming and going on the bus, or stops.
    void watchUPower(bool on);
    void upowerChanged(const QString &owner);
    Q_SLOT void onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                    const QStringList &invalidated, const QDBusMessage &message);

    QDBusConnection m_bus;
    // UPower's unique name and its display device, once asked.
    QString m_owner;
    QString m_device;
    QVariantMap m_deviceProperties;
    QVariantMap m_managerProperties;
    bool m_subscribed = false;
    std::unique_ptr<QDBusServiceWatcher> m_upowerWatch;
    // Bumped by every read, so that an older read's late answer is dropped.
    quint64 m_reads = 0;
#else
    void readStatus();
    class PowerMessages;
    std::unique_ptr<PowerMessages> m_messages;
#endif
    int m_floor = 0;
    bool m_onlyPluggedIn = false;
    bool m_asked = false;
    State m_state;
    Reading m_published;
};
