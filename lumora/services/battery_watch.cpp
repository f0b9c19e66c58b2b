#include "battery_watch.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

#ifdef LUMORA_DBUS_WAKE_LOCK
#include <QCoro/QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#else
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>
#endif

#ifdef LUMORA_DBUS_WAKE_LOCK
namespace {

const QString service = QStringLiteral("org.freedesktop.UPower");
const QString managerPath = QStringLiteral("/org/freedesktop/UPower");
const QString managerInterface = QStringLiteral("org.freedesktop.UPower");
const QString deviceInterface = QStringLiteral("org.freedesktop.UPower.Device");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int callTimeoutMs = 3000;

// UPower's device type of a battery and its state while discharging.
constexpr uint batteryType = 2;
constexpr uint discharging = 2;

QDBusMessage call(const QString &destination, const QString &path, const QString &interface,
                  const QString &method, const QVariantList &arguments) {
    auto message = QDBusMessage::createMethodCall(destination, path, interface, method);
    message.setArguments(arguments);
    return message;
}

// GetAll's a{sv}, or an empty map for anything else.
QVariantMap properties(const QDBusMessage &reply) {
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    const QVariant value = reply.arguments().value(0);
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

QVariant plain(QVariant value) {
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace
#endif

BatteryWatch::Reading BatteryWatch::reading() const {
    Reading reading;
    reading.applies = m_state.present.value_or(true);
    if (!m_state.present.value_or(false) || !m_state.onBattery)
        return reading;
    const int percent = static_cast<int>(std::floor(m_state.percentage));
    if (m_floor > 0 && percent < m_floor) {
        reading.matches = true;
        reading.why = QStringLiteral("the battery is at %1 %").arg(percent);
    } else if (m_onlyPluggedIn) {
        reading.matches = true;
        reading.why = QStringLiteral("the computer runs on battery");
    }
    return reading;
}

std::optional<int> BatteryWatch::percentage() const {
    if (!m_state.present.value_or(false))
        return std::nullopt;
    return static_cast<int>(std::floor(m_state.percentage));
}

std::optional<bool> BatteryWatch::onBattery() const {
    if (!m_state.present.value_or(false))
        return std::nullopt;
    return m_state.onBattery;
}

void BatteryWatch::setLimits(int floorPercent, bool onlyPluggedIn) {
    floorPercent = std::max(floorPercent, 0);
    if (m_asked && floorPercent == m_floor && onlyPluggedIn == m_onlyPluggedIn)
        return;
    m_floor = floorPercent;
    m_onlyPluggedIn = onlyPluggedIn;
    if (!m_asked) {
        m_asked = true;
#ifdef LUMORA_DBUS_WAKE_LOCK
        ask();
#else
        readStatus();
#endif
    } else {
        follow();
    }
    publish();
}

void BatteryWatch::assign(const State &state) {
    if (state == m_state)
        return;
    const auto percentBefore = percentage();
    const auto onBatteryBefore = onBattery();
    m_state = state;
    if (percentage() != percentBefore || onBattery() != onBatteryBefore)
        emit batteryChanged();
    publish();
}

void BatteryWatch::publish() {
    const Reading now = reading();
    if (now == m_published)
        return;
    m_published = now;
    emit readingChanged();
}

#ifdef LUMORA_DBUS_WAKE_LOCK
BatteryWatch::BatteryWatch(QDBusConnection systemBus, QObject *parent)
    : AwakeWatch(parent), m_bus(std::move(systemBus)) {}

BatteryWatch::~BatteryWatch() {
    subscribe(false);
}

// Where UPower's display device is, and what it and UPower say now.
QCoro::Task<> BatteryWatch::ask() {
    QPointer guard(this);
    const QDBusConnection bus = m_bus;
    QDBusPendingCall asked = bus.asyncCall(
        call(service, managerPath, managerInterface, QStringLiteral("GetDisplayDevice"), {}),
        callTimeoutMs);
    const QDBusMessage reply = co_await asked;
    if (!guard)
        co_return;
    const auto device = plain(reply.arguments().value(0)).value<QDBusObjectPath>();
    if (reply.type() != QDBusMessage::ReplyMessage || device.path().isEmpty()) {
        // No UPower: no battery that could be seen, until a UPower comes.
        State none = m_state;
        none.present = false;
        assign(none);
        follow();
        co_return;
    }
    // The answer comes from UPower's own connection: signals from anyone else are not its.
    m_owner = reply.service();
    m_device = device.path();
    // Whether there is a battery to follow is known once this is read.
    auto reading = read();
    co_await reading;
}

// The display device's and UPower's properties, read anew.
QCoro::Task<> BatteryWatch::read() {
    QPointer guard(this);
    const QDBusConnection bus = m_bus;
    const quint64 number = ++m_reads;
    QDBusPendingCall askedDevice = bus.asyncCall(
        call(m_owner, m_device, propertiesInterface, QStringLiteral("GetAll"), {deviceInterface}),
        callTimeoutMs);
    QDBusPendingCall askedManager =
        bus.asyncCall(call(m_owner, managerPath, propertiesInterface, QStringLiteral("GetAll"),
                           {managerInterface}),
                      callTimeoutMs);
    const QDBusMessage device = co_await askedDevice;
    const QDBusMessage manager = co_await askedManager;
    if (!guard || number != m_reads)
        co_return;
    m_deviceProperties = properties(device);
    m_managerProperties = properties(manager);
    derive();
}

void BatteryWatch::derive() {
    State state;
    state.present = m_deviceProperties.value(QStringLiteral("IsPresent")).toBool() &&
                    m_deviceProperties.value(QStringLiteral("Type")).toUInt() == batteryType;
    state.percentage = m_deviceProperties.value(QStringLiteral("Percentage")).toDouble();
    // UPower says whether the computer runs on battery; only where it does not, the display
    // device's state tells.
    const QVariant onBattery = m_managerProperties.value(QStringLiteral("OnBattery"));
    state.onBattery =
        onBattery.isValid()
            ? onBattery.toBool()
            : m_deviceProperties.value(QStringLiteral("State")).toUInt() == discharging;
    assign(state);
    follow();
}

void BatteryWatch::follow() {
    // Nothing comes unless something changes: a battery that is plugged in, or a UPower that
    // starts again, is followed without a wake-up.
    watchUPower(limited());
    if (m_device.isEmpty())
        return;
    const bool wanted = limited();
    if (wanted == m_subscribed)
        return;
    subscribe(wanted);
    // What changed while nobody listened is read again.
    if (wanted)
        read();
}

void BatteryWatch::watchUPower(bool on) {
    if (on == (m_upowerWatch != nullptr))
        return;
    if (!on) {
        m_upowerWatch.reset();
        return;
    }
    m_upowerWatch = std::make_unique<QDBusServiceWatcher>(service, m_bus,
                                                          QDBusServiceWatcher::WatchForOwnerChange);
    connect(
        m_upowerWatch.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString &, const QString &, const QString &owner) { upowerChanged(owner); });
}

void BatteryWatch::upowerChanged(const QString &owner) {
    // Whatever was known came from the UPower that is gone; its answers still to come are not
    // read.
    ++m_reads;
    subscribe(false);
    m_owner.clear();
    m_device.clear();
    m_deviceProperties.clear();
    m_managerProperties.clear();
    if (owner.isEmpty()) {
        State none = m_state;
        none.present = false;
        assign(none);
        return;
    }
    ask();
}

void BatteryWatch::subscribe(bool on) {
    if (on == m_subscribed)
        return;
    m_subscribed = on;
    // From any sender, checked in the slot: naming UPower here would make Qt ask the bus for
    // its owner and wait for the answer.
    for (const QString &path : {m_device, managerPath}) {
        if (on)
            m_bus.connect(
                QString(), path, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                SLOT(onPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
        else
            m_bus.disconnect(
                QString(), path, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                SLOT(onPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    }
}

void BatteryWatch::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                       const QStringList &invalidated,
                                       const QDBusMessage &message) {
    if (message.service() != m_owner)
        return;
    QVariantMap *target = nullptr;
    if (message.path() == m_device && interface == deviceInterface)
        target = &m_deviceProperties;
    else if (message.path() == managerPath && interface == managerInterface)
        target = &m_managerProperties;
    else
        return;
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        target->insert(it.key(), plain(it.value()));
    if (!invalidated.isEmpty()) {
        // UPower sends its values along; a property that comes without one is read again.
        read();
        return;
    }
    derive();
}
#else
// Windows tells every top-level window when the power status changes: the computer was plugged
// in or out, or the battery's charge changed by a step.
class BatteryWatch::PowerMessages : public QAbstractNativeEventFilter {
public:
    explicit PowerMessages(BatteryWatch &watch) : m_watch(watch) {}

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override {
        const auto *const msg = static_cast<const MSG *>(message);
        if (msg->message == WM_POWERBROADCAST && msg->wParam == PBT_APMPOWERSTATUSCHANGE)
            QMetaObject::invokeMethod(
                &m_watch,
                [watch = QPointer(&m_watch)] {
                    if (watch)
                        watch->readStatus();
                },
                Qt::QueuedConnection);
        return false;
    }

private:
    BatteryWatch &m_watch;
};

BatteryWatch::BatteryWatch(QObject *parent) : AwakeWatch(parent) {}

BatteryWatch::~BatteryWatch() {
    if (m_messages && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m_messages.get());
}

void BatteryWatch::readStatus() {
    SYSTEM_POWER_STATUS status{};
    State state;
    if (!GetSystemPowerStatus(&status)) {
        state.present = false;
    } else {
        // 128: no system battery; 255: the status is unknown.
        state.present = status.BatteryFlag != 128 && status.BatteryFlag != 255 &&
                        status.BatteryLifePercent <= 100;
        state.percentage = status.BatteryLifePercent;
        state.onBattery = status.ACLineStatus == 0;
    }
    assign(state);
    follow();
}

void BatteryWatch::follow() {
    const bool wanted = limited() && m_state.present.value_or(false);
    if (wanted == static_cast<bool>(m_messages))
        return;
    if (wanted) {
        m_messages = std::make_unique<PowerMessages>(*this);
        QCoreApplication::instance()->installNativeEventFilter(m_messages.get());
        // What changed while nobody listened is read again.
        readStatus();
    } else {
        QCoreApplication::instance()->removeNativeEventFilter(m_messages.get());
        m_messages.reset();
    }
}
#endif
