#include "desktop_colour_scheme.h"

#ifdef LUMORA_DBUS_WAKE_LOCK
#include <QCoro/QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#else
#include <QCoreApplication>
#include <QEvent>
#include <QSettings>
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
DesktopColourScheme::DesktopColourScheme(QObject *parent) : QObject(parent) {}

QCoro::Task<> DesktopColourScheme::start() {
    if (m_started)
        co_return;
    m_started = true;
    readRegistry();
    // Windows tells every window when the user changes the colours; Qt passes it on.
    QCoreApplication::instance()->installEventFilter(this);
}

bool DesktopColourScheme::eventFilter(QObject *watched, QEvent *event) {
    if (watched == QCoreApplication::instance() &&
        (event->type() == QEvent::ThemeChange || event->type() == QEvent::ApplicationPaletteChange))
        readRegistry();
    return QObject::eventFilter(watched, event);
}

void DesktopColourScheme::readRegistry() {
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\"
                       "Personalize"),
        QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    assign(!light.isValid() ? Preference::none
           : light.toInt()  ? Preference::light
                            : Preference::dark);
}
#endif

void DesktopColourScheme::assign(Preference preference) {
    if (preference == m_preference)
        return;
    m_preference = preference;
    emit changed();
}
