// Lumora as a resident of the notification area, seen from outside: the real program on a
// virtual X display, with a desktop's buses of the test's own. A StatusNotifierWatcher stands
// in for the panel; the test reads and clicks the icon and its menu through the bus, as a
// panel does, and closes the window as a window manager does.
#include "desktop_buses.h"
#include "x11_windows.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <signal.h>
#include <sys/prctl.h>

using namespace std::chrono_literals;

namespace {

constexpr auto itemInterface = "org.kde.StatusNotifierItem";
constexpr auto stillAwakeNotice =
    "Lumora is still keeping this computer awake. Find it in the notification area.";

// One entry of the panel's menu: its id, and its label, state and whether it can be chosen.
struct MenuEntry {
    int id = 0;
    QString label;
    bool enabled = true;
    QString toggleType;
    int toggleState = -1;
    QList<MenuEntry> children;
};

MenuEntry readEntry(const QDBusArgument &argument) {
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

QStringList labels(const QList<MenuEntry> &entries) {
    QStringList texts;
    for (const MenuEntry &entry : entries)
        texts.append(entry.label);
    return texts;
}

// A desktop session for one test: the two buses with logind and a screen saver, a panel's
// watcher (unless there is to be no notification area), a notification server, and Lumora's own
// folders. Lumora processes started here end with it.
class Desktop {
public:
    explicit Desktop(bool withNotificationArea)
        : m_watcher(m_session(), BusMock::session, QStringLiteral(WATCHER_TEMPLATE),
                    QStringLiteral("org.kde.StatusNotifierWatcher")),
          m_notifications(m_session(), BusMock::session, QStringLiteral("notification_daemon"),
                          QStringLiteral("org.freedesktop.Notifications")),
          m_withNotificationArea(withNotificationArea) {}

    ~Desktop() {
        for (auto &process : m_lumoras) {
            process->kill();
            process->waitForFinished();
        }
    }

    [[nodiscard]] bool start() {
        QDir(m_home.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return m_buses.start() && m_notifications.start() &&
               (!m_withNotificationArea || m_watcher.start()) && m_x11.isOpen();
    }

    // Starts Lumora with `arguments`; answers its process.
    QProcess *startLumora(const QStringList &arguments = {}) {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_buses.sessionAddress());
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_buses.systemAddress());
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           m_home.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Drawn without OpenGL: Mesa's driver is unloaded before the leak check at exit, and what
        // it leaves behind cannot be told from a leak of Lumora's. The pixel tests cover OpenGL.
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        // Qt's own theme, whatever desktop the machine has.
        environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process->start(QStringLiteral(LUMORA_EXECUTABLE), arguments);
        m_lumoras.push_back(std::move(process));
        return m_lumoras.back().get();
    }

    [[nodiscard]] X11Windows &x11() { return m_x11; }
    [[nodiscard]] DesktopBuses &buses() { return m_buses; }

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
        tip.beginArray();
        while (!tip.atEnd()) {
            int width = 0, height = 0;
            QByteArray bytes;
            tip.beginStructure();
            tip >> width >> height >> bytes;
            tip.endStructure();
        }
        tip.endArray();
        tip >> title >> text;
        tip.endStructure();
        return title;
    }

    // The icon's pixels at its largest size.
    [[nodiscard]] QByteArray iconPixels() const {
        const auto pixmaps = itemProperty(QStringLiteral("IconPixmap")).value<QDBusArgument>();
        QByteArray largest;
        int largestWidth = 0;
        pixmaps.beginArray();
        while (!pixmaps.atEnd()) {
            int width = 0, height = 0;
            QByteArray bytes;
            pixmaps.beginStructure();
            pixmaps >> width >> height >> bytes;
            pixmaps.endStructure();
            if (width > largestWidth) {
                largestWidth = width;
                largest = bytes;
            }
        }
        pixmaps.endArray();
        return largest;
    }

    [[nodiscard]] QList<MenuEntry> menu() const {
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

    // Clicks the entry labelled `label`, in the menu or one of its submenus.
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
        const QDBusMessage reply = m_watcher.probe().call(
            QDBusMessage::createMethodCall(itemService(), menuPath(),
                                           QStringLiteral("com.canonical.dbusmenu"),
                                           QStringLiteral("Event"))
                << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u,
            QDBus::Block, 5000);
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
    X11Windows m_x11;
    std::vector<std::unique_ptr<QProcess>> m_lumoras;
};

bool endsWithin(QProcess *process, int milliseconds) {
    return process->state() == QProcess::NotRunning || process->waitForFinished(milliseconds);
}

} // namespace

class TestLumoraResident : public QObject {
    Q_OBJECT

private slots:
    void theIconAndItsMenuDriveLumora();
    void closingWhileHeldKeepsLumoraInTheNotificationArea();
    void closingWithoutTheLockQuits_data();
    void closingWithoutTheLockQuits();
    void aSecondStartShowsTheFirst();
};

void TestLumoraResident::theIconAndItsMenuDriveLumora() {
    Desktop desktop(true);
    QVERIFY(desktop.start());
    QProcess *lumora = desktop.startLumora();
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.itemService().isEmpty(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isShown(lumora->processId()), 60000);

    QCOMPARE(desktop.toolTip(), QStringLiteral("Lumora — Normal power policy"));
    QCOMPARE(desktop.itemProperty(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    const QByteArray normalIcon = desktop.iconPixels();
    QVERIFY(!normalIcon.isEmpty());
    QList<MenuEntry> menu = desktop.menu();
    QCOMPARE(labels(menu), (QStringList{"Turn on", "Keep the screen on too", "Auto-release after",
                                        "--", "Show Lumora", "Quit Lumora"}));
    QVERIFY(menu[0].enabled);
    QCOMPARE(menu[1].toggleType, QStringLiteral("checkmark"));
    QCOMPARE(menu[1].toggleState, 1);
    QCOMPARE(labels(menu[2].children), (QStringList{"Until I turn it off", "30 minutes", "1 hour",
                                                    "2 hours", "4 hours", "8 hours"}));
    for (const MenuEntry &choice : menu[2].children) {
        QCOMPARE(choice.toggleType, QStringLiteral("radio"));
        QCOMPARE(choice.toggleState, choice.label == QStringLiteral("Until I turn it off") ? 1 : 0);
    }

    QVERIFY(desktop.click(QStringLiteral("30 minutes")));
    QVERIFY(desktop.click(QStringLiteral("Turn on")));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.buses().inhibitors(),
                              QStringList{QStringLiteral("sleep:idle Lumora block")}, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.toolTip(),
                              QStringLiteral("Lumora — Keeping awake · releases in 30m"), 20000);
    QVERIFY(desktop.iconPixels() != normalIcon);
    menu = desktop.menu();
    QCOMPARE(menu[0].label, QStringLiteral("Turn off"));
    QCOMPARE(menu[2].children[1].toggleState, 1);

    // The screen choice: the icon without the display is a third picture.
    const QByteArray displayIcon = desktop.iconPixels();
    QVERIFY(desktop.click(QStringLiteral("Keep the screen on too")));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.menu().value(1).toggleState, 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(desktop.iconPixels() != displayIcon, 20000);
    QVERIFY(desktop.iconPixels() != normalIcon);

    QVERIFY(desktop.click(QStringLiteral("Quit Lumora")));
    QVERIFY(endsWithin(lumora, 30000));
    QCOMPARE(lumora->exitStatus(), QProcess::NormalExit);
    QCOMPARE(lumora->exitCode(), 0);
    QCOMPARE(desktop.buses().inhibitors(), QStringList());
}

void TestLumoraResident::closingWhileHeldKeepsLumoraInTheNotificationArea() {
    Desktop desktop(true);
    QVERIFY(desktop.start());
    QProcess *lumora = desktop.startLumora();
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isShown(lumora->processId()), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.itemService().isEmpty(), 60000);
    QVERIFY(desktop.click(QStringLiteral("Turn on")));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.buses().inhibitors().size(), 1, 20000);

    QVERIFY(desktop.x11().askToClose(lumora->processId()));
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.x11().isShown(lumora->processId()), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.notifications(),
                              QStringList{QString::fromUtf8(stillAwakeNotice)}, 20000);
    QVERIFY(!lumora->waitForFinished(2000));
    QCOMPARE(desktop.buses().inhibitors().size(), 1);

    // The icon brings the window back; closing again says nothing more.
    QVERIFY(desktop.activate());
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isShown(lumora->processId()), 20000);
    QVERIFY(desktop.x11().askToClose(lumora->processId()));
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.x11().isShown(lumora->processId()), 20000);
    QVERIFY(desktop.click(QStringLiteral("Show Lumora")));
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isShown(lumora->processId()), 20000);
    QCOMPARE(desktop.notifications().size(), 1);
    QCOMPARE(lumora->state(), QProcess::Running);

    // Released, the window's close ends Lumora.
    QVERIFY(desktop.click(QStringLiteral("Turn off")));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.buses().inhibitors(), QStringList(), 20000);
    QVERIFY(desktop.x11().askToClose(lumora->processId()));
    QVERIFY(endsWithin(lumora, 30000));
    QCOMPARE(lumora->exitStatus(), QProcess::NormalExit);
    QCOMPARE(lumora->exitCode(), 0);
}

void TestLumoraResident::closingWithoutTheLockQuits_data() {
    QTest::addColumn<bool>("withNotificationArea");
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("notification area") << true << QStringList();
    // Hidden where nothing could show it again, the window shows after all.
    QTest::newRow("no notification area, started hidden")
        << false << QStringList{QStringLiteral("--hidden")};
}

void TestLumoraResident::closingWithoutTheLockQuits() {
    QFETCH(bool, withNotificationArea);
    QFETCH(QStringList, arguments);

    Desktop desktop(withNotificationArea);
    QVERIFY(desktop.start());
    QProcess *lumora = desktop.startLumora(arguments);
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isShown(lumora->processId()), 60000);
    QVERIFY(desktop.x11().askToClose(lumora->processId()));
    QVERIFY(endsWithin(lumora, 30000));
    QCOMPARE(lumora->exitStatus(), QProcess::NormalExit);
    QCOMPARE(lumora->exitCode(), 0);
    QCOMPARE(desktop.notifications(), QStringList());
}

void TestLumoraResident::aSecondStartShowsTheFirst() {
    Desktop desktop(true);
    QVERIFY(desktop.start());
    QProcess *first = desktop.startLumora({QStringLiteral("--hidden")});
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.itemService().isEmpty(), 60000);
    QVERIFY(!desktop.x11().isShown(first->processId()));

    QProcess *second = desktop.startLumora();
    QVERIFY(endsWithin(second, 30000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isShown(first->processId()), 20000);
    QVERIFY(!desktop.x11().windowOf(second->processId()));
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(desktop.itemService().isEmpty(), false);
}

QTEST_GUILESS_MAIN(TestLumoraResident)

#include "tst_lumora_resident.moc"
