#include "desktop_colour_scheme.h"

#ifdef LUMORA_DBUS_WAKE_LOCK
#include <QCoro/QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#else
#include <QWinEventNotifier>

#include <optional>

#include <windows.h>
#endif

namespace {

#ifdef LUMORA_DBUS_WAKE_LOCK
constexpr auto group = "org.freedesktop.appearance";
constexpr auto key = "color-scheme";
constexpr auto service = "org.freedesktop.portal.Desktop";
constexpr auto path = "/org/freedesktop/portal/desktop";
constexpr auto interface = "org.freedesktop.portal.Settings";

// The portal's number: 1 prefers dark, 2 prefers light, anything else nothing.
DesktopColourScheme::Preference fromPortal(QVariant value) {
    // Read answers the value inside one more variant than ReadOne.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return DesktopColourScheme::Preference::none;
    switch (value.toUInt()) {
    case 1:
        return DesktopColourScheme::Preference::dark;
    case 2:
        return DesktopColourScheme::Preference::light;
    default:
        return DesktopColourScheme::Preference::none;
    }
}
#endif

} // namespace

#ifdef LUMORA_DBUS_WAKE_LOCK
DesktopColourScheme::DesktopColourScheme(QDBusConnection sessionBus, QObject *parent)
    : QObject(parent), m_bus(std::move(sessionBus)) {}

QCoro::Task<> DesktopColourScheme::start() {
    if (m_started)
        co_return;
    m_started = true;
    // From any sender: naming the portal here would make Qt ask the bus for its owner and wait.
    m_bus.connect(QString(), QString::fromLatin1(path), QString::fromLatin1(interface),
                  QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    // Briefly: the window waits for this answer so that it opens in the right colours.
    QPointer guard(this);
    const QDBusConnection bus = m_bus;
    for (const auto method : {"ReadOne", "Read"}) {
        QDBusPendingCall asked =
            bus.asyncCall(QDBusMessage::createMethodCall(
                              QString::fromLatin1(service), QString::fromLatin1(path),
                              QString::fromLatin1(interface), QString::fromLatin1(method))
                              << QString::fromLatin1(group) << QString::fromLatin1(key),
                          500);
        const QDBusMessage reply = co_await asked;
        if (!guard)
            co_return;
        if (reply.type() == QDBusMessage::ReplyMessage) {
            assign(fromPortal(reply.arguments().value(0)));
            co_return;
        }
        // An older portal has no ReadOne; a missing portal has neither.
        if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
            co_return;
    }
}

void DesktopColourScheme::onSettingChanged(const QString &changedGroup, const QString &changedKey,
                                           const QDBusVariant &value) {
    if (changedGroup == QLatin1String(group) && changedKey == QLatin1String(key))
        assign(fromPortal(value.variant()));
}
#else
// The user's Personalize key, open to be read and watched, and the event Windows sets when one
// of its values changes. Qt tells the application nothing when the user switches between light
// and dark (unless its own style follows the system too), so the key itself is watched.
struct DesktopColourScheme::RegistryWatch {
    RegistryWatch() {
        // Created where it is missing (a new Wine prefix has none), so that a value written
        // later is still seen.
        if (RegCreateKeyExW(HKEY_CURRENT_USER,
                            L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                            nullptr, 0, KEY_NOTIFY | KEY_QUERY_VALUE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            key = nullptr;
        if (event)
            notifier.emplace(event);
    }
    ~RegistryWatch() {
        notifier.reset();
        if (key)
            RegCloseKey(key);
        if (event)
            CloseHandle(event);
    }
    RegistryWatch(const RegistryWatch &) = delete;
    RegistryWatch &operator=(const RegistryWatch &) = delete;

    // Asks Windows to set the event at the key's next change; each request is good for one.
    void arm() const {
        if (key && event)
            RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, event, TRUE);
    }

    // AppsUseLightTheme: 1 light, 0 dark; missing, no preference.
    [[nodiscard]] Preference read() const {
        DWORD light = 0;
        DWORD size = sizeof light;
        if (!key || RegGetValueW(key, nullptr, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                                 &light, &size) != ERROR_SUCCESS)
            return Preference::none;
        return light ? Preference::light : Preference::dark;
    }

    HKEY key = nullptr;
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::optional<QWinEventNotifier> notifier;
};

DesktopColourScheme::DesktopColourScheme(QObject *parent) : QObject(parent) {}

DesktopColourScheme::~DesktopColourScheme() = default;

QCoro::Task<> DesktopColourScheme::start() {
    if (m_started)
        co_return;
    m_started = true;
    m_registry = std::make_unique<RegistryWatch>();
    if (m_registry->notifier)
        connect(&*m_registry->notifier, &QWinEventNotifier::activated, this, [this] {
            m_registry->arm();
            assign(m_registry->read());
        });
    // Armed before the first read, so that no change slips in between.
    m_registry->arm();
    assign(m_registry->read());
}
#endif

void DesktopColourScheme::assign(Preference preference) {
    if (preference == m_preference)
        return;
    m_preference = preference;
    emit changed();
}
