#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>

#ifdef LUMORA_DBUS_WAKE_LOCK
#include <QDBusConnection>
#include <QDBusVariant>
#endif

// Whether the desktop prefers light or dark, and when that changes: the XDG desktop portal's
// org.freedesktop.appearance color-scheme on Linux, AppsUseLightTheme under the current user's
// Themes\Personalize key on Windows.
class DesktopColourScheme : public QObject {
    Q_OBJECT

public:
    enum class Preference { none, dark, light };

#ifdef LUMORA_DBUS_WAKE_LOCK
    explicit DesktopColourScheme(QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                                 QObject *parent = nullptr);
#else
    explicit DesktopColourScheme(QObject *parent = nullptr);
    ~DesktopColourScheme() override;
#endif

    // Asks the desktop (briefly: a portal that does not answer counts as no preference) and
    // listens for changes from then on. Completes when the answer is in; nothing waits for it
    // on the caller's thread.
    QCoro::Task<> start();
    [[nodiscard]] Preference preference() const {
        return m_preference;
    }

signals:
    void changed();

private:
    void assign(Preference preference);
#ifdef LUMORA_DBUS_WAKE_LOCK
    Q_SLOT void onSettingChanged(const QString &group, const QString &key,
                                 const QDBusVariant &value);

    QDBusConnection m_bus;
#else
    struct RegistryWatch;
    std::unique_ptr<RegistryWatch> m_registry;
#endif
    Preference m_preference = Preference::none;
    bool m_started = false;
};
