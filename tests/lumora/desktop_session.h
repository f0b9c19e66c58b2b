#pragma once

#include "desktop_buses.h"
#include "x11_windows.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>

inline constexpr auto itemInterface = "org.kde.StatusNotifierItem";

// One entry of the panel's menu: its id, and its label, state and whether it can be chosen.
struct MenuEntry {
    int id = 0;
    QString label;
    bool enabled = true;
    QString toggleType;
    int toggleState = -1;
    QList<MenuEntry> children;
};

inline MenuEntry readEntry(const QDBusArgument &argument) {
    MenuEntry entry;
    QVariantMap properties;
    argument.beginStructure();
    argument >> entry.id >> properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        entry.children.append(readEntry(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    entry.label = properties.value(QStringLiteral("type")) == QStringLiteral("separator")
                      ? QStringLiteral("--")
                      : properties.value(QStringLiteral("label")).toString();
    entry.enabled = properties.value(QStringLiteral("enabled"), true).toBool();
    entry.toggleType = properties.value(QStringLiteral("toggle-type")).toString();
    entry.toggleState = properties.value(QStringLiteral("toggle-state"), -1).toInt();
    return entry;
}

// One event of a batch, as panels send it with EventGroup: (isvu).
struct MenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
Q_DECLARE_METATYPE(MenuEvent)

inline QDBusArgument &operator<<(QDBusArgument &argument, const MenuEvent &event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument &operator>>(const QDBusArgument &argument, MenuEvent &event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

inline QStringList labels(const QList<MenuEntry> &entries) {
    QStringList texts;
    for (const MenuEntry &entry : entries)
        texts.append(entry.label);
    return texts;
}

// A desktop session for one test: the two buses with logind and a screen saver, a panel's
// watcher (unless there is to be no notification area), a notification server (unless the test
// brings a real one), and Lumora's own folders. Lumora processes and the programs started here
// end with it.
class Desktop {
public:
    explicit Desktop(bool withNotificationArea, bool withNotificationServer = true)
        : m_watcher(m_session(), BusMock::session, QStringLiteral(WATCHER_TEMPLATE),
                    QStringLiteral("org.kde.StatusNotifierWatcher")),
          m_notifications(m_session(), BusMock::session, QStringLiteral("notification_daemon"),
                          QStringLiteral("org.freedesktop.Notifications")),
          m_withNotificationArea(withNotificationArea),
          m_withNotificationServer(withNotificationServer) {}

    ~Desktop() {
        for (auto &process : m_lumoras) {
            process->kill();
            process->waitForFinished();
        }
        // One that a command started on its own is nobody's child.
        if (const qint64 pid = runningLumora())
            ::kill(pid_t(pid), SIGKILL);
    }

    [[nodiscard]] bool start() {
        QDir(m_home.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return m_buses.start() && (!m_withNotificationServer || m_notifications.start()) &&
               (!m_withNotificationArea || m_watcher.start()) && m_x11.isOpen();
    }

    // Starts the panel's watcher of a desktop made without a notification area, or stops it: a
    // panel that shows only StatusNotifierItems comes, or goes.
    [[nodiscard]] bool startWatcher() { return m_watcher.start(); }
    bool stopWatcher() { return m_watcher.stop(); }

    // Starts a program of the desktop's own (a panel, a notification daemon) in this desktop's
    // surroundings; it ends with the desktop. Its output goes to the test's, or with
    // `keepOutput` stays in the process to be read.
    QProcess *startProgram(const QString &program, const QStringList &arguments = {},
                           bool keepOutput = false) {
        QProcess *process = start(arguments);
        auto environment = process->processEnvironment();
        // GTK's programs would look for the accessibility bus, which this desktop does not have.
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(keepOutput ? QProcess::ForwardedErrorChannel
                                                  : QProcess::ForwardedChannels);
        process->start(program, arguments);
        return process;
    }

    // This desktop's home folder, where a test writes the configuration of the programs it starts.
    [[nodiscard]] QString homePath(const QString &relative = {}) const {
        return relative.isEmpty() ? m_home.path() : m_home.filePath(relative);
    }

    // Starts Lumora with `arguments`, and `variables` added to its environment; answers its
    // process, whose output goes to the test's, or with `keepErrors` its standard error stays in
    // the process to be read.
    QProcess *startLumora(const QStringList &arguments = {},
                          const QProcessEnvironment &variables = {}, bool keepErrors = false) {
        QProcess *process = start(arguments);
        auto environment = process->processEnvironment();
        for (const QString &name : variables.keys())
            environment.insert(name, variables.value(name));
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(keepErrors ? QProcess::ForwardedOutputChannel
                                                  : QProcess::ForwardedChannels);
        process->start(QStringLiteral(LUMORA_EXECUTABLE), arguments);
        return process;
    }

    // Runs a command of Lumora's command line to its end (or for at most a minute); its output
    // stays in the process. `withDisplay` false takes the X display away from it.
    QProcess *runCommand(const QStringList &arguments, bool withDisplay = true) {
        QProcess *process = start(arguments);
        if (!withDisplay) {
            auto environment = process->processEnvironment();
            environment.remove(QStringLiteral("DISPLAY"));
            environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
            process->setProcessEnvironment(environment);
        }
        process->start(QStringLiteral(LUMORA_EXECUTABLE), arguments);
        process->waitForFinished(60000);
        return process;
    }

    // Starts a command of Lumora's command line and leaves it running.
    QProcess *startCommand(const QStringList &arguments) {
        QProcess *process = start(arguments);
        process->start(QStringLiteral(LUMORA_EXECUTABLE), arguments);
        return process;
    }

    // Runs `script` in sh with this desktop's surroundings, Lumora's program as $LUMORA, to its
    // end or for at most a minute.
    QProcess *runInShell(const QString &script) {
        QProcess *process = start({});
        auto environment = process->processEnvironment();
        environment.insert(QStringLiteral("LUMORA"), QStringLiteral(LUMORA_EXECUTABLE));
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
        process->waitForFinished(60000);
        return process;
    }

    // The process that holds Lumora's lock file, as its first line says; 0 while none does.
    [[nodiscard]] qint64 runningLumora() const {
        QFile lock(m_home.filePath(QStringLiteral("runtime/lumora.lock")));
        if (!lock.open(QIODevice::ReadOnly))
            return 0;
        const qint64 pid = lock.readLine().trimmed().toLongLong();
        return pid > 0 && ::kill(pid_t(pid), 0) == 0 ? pid : 0;
    }

    [[nodiscard]] X11Windows &x11() { return m_x11; }
    // Where this desktop's autostart entries live.
    [[nodiscard]] QString autostartEntry() const {
        return m_home.filePath(QStringLiteral("config/autostart/lumora.desktop"));
    }
    [[nodiscard]] DesktopBuses &buses() { return m_buses; }
    // Lumora's XDG_RUNTIME_DIR, where a compositor of the test's own puts its socket.
    [[nodiscard]] QString runtimeDir() const { return m_home.filePath(QStringLiteral("runtime")); }

    // The bus name of the one item the panel knows; empty while there is none.
    [[nodiscard]] QString itemService() const {
        const QDBusMessage reply = m_watcher.probe().call(
            QDBusMessage::createMethodCall(
                m_watcher.name(), QStringLiteral("/StatusNotifierWatcher"),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"))
                << QStringLiteral("org.kde.StatusNotifierWatcher")
                << QStringLiteral("RegisteredStatusNotifierItems"),
            QDBus::Block, 5000);
        const QStringList items =
            reply.arguments().value(0).value<QDBusVariant>().variant().toStringList();
        return items.size() == 1 ? items.first().section(QLatin1Char('/'), 0, 0) : QString();
    }

    [[nodiscard]] QVariant itemProperty(const QString &name) const {
        const QDBusMessage reply = m_watcher.probe().call(
            QDBusMessage::createMethodCall(itemService(), QStringLiteral("/StatusNotifierItem"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                           QStringLiteral("Get"))
                << QString::fromLatin1(itemInterface) << name,
            QDBus::Block, 5000);
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    // The tooltip's title, where the panel shows its text.
    [[nodiscard]] QString toolTip() const {
        const auto tip = itemProperty(QStringLiteral("ToolTip")).value<QDBusArgument>();
        QString icon, title, text;
        tip.beginStructure();
        tip >> icon;
        readPixmaps(tip);
        tip >> title >> text;
        tip.endStructure();
        return title;
    }

    // The icon's pixels at its largest size.
    [[nodiscard]] QByteArray iconPixels() const {
        const auto pixmaps =
            readPixmaps(itemProperty(QStringLiteral("IconPixmap")).value<QDBusArgument>());
        return pixmaps.isEmpty() ? QByteArray() : pixmaps.last();
    }

    // The menu as a panel shows it: told first that it is about to open.
    [[nodiscard]] QList<MenuEntry> menu() const {
        m_watcher.probe().call(
            QDBusMessage::createMethodCall(itemService(), menuPath(),
                                           QStringLiteral("com.canonical.dbusmenu"),
                                           QStringLiteral("AboutToShow"))
                << 0,
            QDBus::Block, 5000);
        const QDBusMessage reply = m_watcher.probe().call(
            QDBusMessage::createMethodCall(itemService(), menuPath(),
                                           QStringLiteral("com.canonical.dbusmenu"),
                                           QStringLiteral("GetLayout"))
                << 0 << -1 << QStringList(),
            QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return readEntry(reply.arguments().value(1).value<QDBusArgument>()).children;
    }

    // Clicks the entry labelled `label`, in the menu or one of its submenus, as the panels that
    // use libdbusmenu (xfce4-panel, waybar) do: a batch of one event, sent with EventGroup.
    bool click(const QString &label) const {
        const auto find = [&label](const QList<MenuEntry> &entries, auto &self) -> int {
            for (const MenuEntry &entry : entries) {
                if (entry.label == label)
                    return entry.id;
                if (const int inner = self(entry.children, self))
                    return inner;
            }
            return 0;
        };
        const int id = find(menu(), find);
        if (id == 0)
            return false;
        qDBusRegisterMetaType<MenuEvent>();
        qDBusRegisterMetaType<QList<MenuEvent>>();
        const QList<MenuEvent> events{{id, QStringLiteral("clicked"), QDBusVariant(0), 0u}};
        const QDBusMessage reply = m_watcher.probe().call(
            QDBusMessage::createMethodCall(itemService(), menuPath(),
                                           QStringLiteral("com.canonical.dbusmenu"),
                                           QStringLiteral("EventGroup"))
                << QVariant::fromValue(events),
            QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            qWarning().noquote() << "EventGroup was refused:" << reply.errorMessage();
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    // A left click on the icon.
    bool activate() const {
        const QDBusMessage reply = m_watcher.probe().call(
            QDBusMessage::createMethodCall(itemService(), QStringLiteral("/StatusNotifierItem"),
                                           QString::fromLatin1(itemInterface),
                                           QStringLiteral("Activate"))
                << 0 << 0,
            QDBus::Block, 5000);
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    // The bodies of the notifications sent so far.
    [[nodiscard]] QStringList notifications() const {
        const QDBusMessage reply = m_notifications.probe().call(
            QDBusMessage::createMethodCall(
                m_notifications.name(), QStringLiteral("/org/freedesktop/Notifications"),
                QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetCalls")),
            QDBus::Block, 5000);
        const auto calls = reply.arguments().value(0).value<QDBusArgument>();
        QStringList bodies;
        calls.beginArray();
        while (!calls.atEnd()) {
            qulonglong time = 0;
            QString method;
            QVariantList arguments;
            calls.beginStructure();
            calls >> time >> method >> arguments;
            calls.endStructure();
            if (method == QStringLiteral("Notify"))
                bodies.append(arguments.value(4).toString());
        }
        calls.endArray();
        return bodies;
    }

private:
    // The pixels of each picture in an a(iiay) list, smallest first.
    static QList<QByteArray> readPixmaps(const QDBusArgument &list) {
        QMap<int, QByteArray> bySize;
        list.beginArray();
        while (!list.atEnd()) {
            int width = 0, height = 0;
            QByteArray bytes;
            list.beginStructure();
            list >> width >> height >> bytes;
            list.endStructure();
            bySize.insert(width * height, bytes);
        }
        list.endArray();
        return bySize.values();
    }

    // A Lumora process with this desktop's buses, display and folders, not started yet.
    QProcess *start(const QStringList &) {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_buses.sessionAddress());
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_buses.systemAddress());
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           m_home.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"),
                           m_home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"),
                           m_home.filePath(QStringLiteral("state")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Lumora's own choice of renderer, whatever the machine's environment names. (Under
        // OpenGL, Mesa's driver is unloaded before the leak check at exit, and what it leaves
        // behind could not be told from a leak of Lumora's; the pixel tests cover OpenGL.)
        environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
        environment.remove(QStringLiteral("QMLSCENE_DEVICE"));
        environment.remove(QStringLiteral("QSG_RHI_BACKEND"));
        // Qt's own theme, whatever desktop the machine has.
        environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_lumoras.push_back(std::move(process));
        return m_lumoras.back().get();
    }

    [[nodiscard]] QString menuPath() const {
        return itemProperty(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    }

    // The session bus of DesktopBuses, for the mocks this test adds to it.
    PrivateBus &m_session() { return m_buses.sessionDaemon(); }

    QTemporaryDir m_home;
    DesktopBuses m_buses;
    BusMock m_watcher;
    BusMock m_notifications;
    bool m_withNotificationArea;
    bool m_withNotificationServer;
    X11Windows m_x11;
    std::vector<std::unique_ptr<QProcess>> m_lumoras;
};
