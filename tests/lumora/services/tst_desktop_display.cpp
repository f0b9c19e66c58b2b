// The display kept on through the desktop's own programs, on a virtual X display with the test's
// buses: xscreensaver with its D-Bus helper, and the desktop portal with its GTK backend.
#include "desktop_buses.h"
#include "desktop_daemon.h"
#include "keep_awake_controller.h"
#include "linux_wake_lock.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QStringList lumoraLock{QStringLiteral("sleep:idle Lumora block")};
const QStringList lumoraInhibit{QStringLiteral("Lumora")};
// The portal's idle inhibit as GNOME's session manager sees it: the reason and the flags.
const QStringList portalIdleInhibit{QStringLiteral("Keeping the display on until turned off 8")};

void settle(KeepAwakeController &controller) {
    QCoro::waitFor(controller.settled());
}

bool writeFile(const QString &path, const QByteArray &text) {
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(text) == text.size();
}

} // namespace

class TestDesktopDisplay : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void xscreensaverKeepsTheScreenOnAndIsAskedAgainAfterARestart();
    void withoutAScreenSaverThePortalKeepsTheScreenOn();

private:
    std::unique_ptr<KeepAwakeController> makeController() {
        return std::make_unique<KeepAwakeController>(std::make_unique<LinuxWakeLock>(
            m_buses->systemBus(), [this] { return m_buses->sessionBus(); }));
    }

    // The desktop's surroundings for its programs: the test's buses, a home of their own.
    QProcessEnvironment environment() const {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_buses->sessionAddress());
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_buses->systemAddress());
        environment.insert(QStringLiteral("HOME"), m_home->path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath("config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home->filePath("data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home->filePath("cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home->filePath("runtime"));
        // GTK keeps its settings in memory and leaves the accessibility bus alone.
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        return environment;
    }

    // logind's locks of Lumora's (xscreensaver's helper takes one of its own).
    QStringList lumoraLocks() const {
        return m_buses->inhibitors().filter(QStringLiteral("Lumora"));
    }

    QDBusConnection sessionProbe() { return m_buses->sessionDaemon().connect("display-probe"); }

    std::unique_ptr<DesktopBuses> m_buses;
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestDesktopDisplay::init() {
    m_buses = std::make_unique<DesktopBuses>();
    QVERIFY(m_buses->start());
    // The desktop's own programs answer here, not the test's screen saver.
    QVERIFY(m_buses->screenSaver().stop());
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("runtime")));
    QFile::setPermissions(m_home->filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestDesktopDisplay::cleanup() {
    m_buses.reset();
    m_home.reset();
}

void TestDesktopDisplay::xscreensaverKeepsTheScreenOnAndIsAskedAgainAfterARestart() {
    // Blanking only, never locking; its helper for D-Bus (xscreensaver-systemd) starts with it
    // and takes org.freedesktop.ScreenSaver, and tells in its log whom it is inhibited by.
    QVERIFY(writeFile(m_home->filePath(".xscreensaver"),
                      "mode: blank\nlock: False\ntimeout: 0:01:00\n"));
    DesktopDaemon xscreensaver(sessionProbe(), QStringLiteral(XSCREENSAVER),
                               {QStringLiteral("-no-splash"), QStringLiteral("-verbose")},
                               environment(), QStringLiteral("org.freedesktop.ScreenSaver"));
    QVERIFY(xscreensaver.start());

    auto controller = makeController();
    controller->toggle();
    settle(*controller);
    QVERIFY(controller->isActive());
    QVERIFY(controller->displayHeld());
    QCOMPARE(lumoraLocks(), lumoraLock);
    // The helper takes the inhibit and at once tells xscreensaver to stay un-blanked.
    QTRY_VERIFY_WITH_TIMEOUT(
        xscreensaver.output().contains(QStringLiteral(": inhibited by \"Lumora\"")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(
        xscreensaver.output().contains(QStringLiteral("ClientMessage DEACTIVATE")), 20000);

    // The helper ends (a crash, an upgrade): its inhibits are gone with it.
    const uint helper = DesktopDaemon::ownerProcess(sessionProbe(), "org.freedesktop.ScreenSaver");
    QVERIFY(helper > 0);
    QCOMPARE(::kill(pid_t(helper), SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!controller->displayHeld(), 20000);
    QVERIFY(controller->isActive());

    // One started again knows nothing of the inhibit, and is asked again.
    DesktopDaemon restarted(sessionProbe(), QStringLiteral(XSCREENSAVER_SYSTEMD),
                            {QStringLiteral("--verbose")}, environment(),
                            QStringLiteral("org.freedesktop.ScreenSaver"));
    QVERIFY(restarted.start());
    QTRY_VERIFY_WITH_TIMEOUT(
        restarted.output().contains(QStringLiteral(": inhibited by \"Lumora\"")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(controller->displayHeld(), 20000);
    QCOMPARE(lumoraLocks(), lumoraLock);

    // Turned off, the inhibit is given back.
    controller->toggle();
    settle(*controller);
    QTRY_VERIFY_WITH_TIMEOUT(
        restarted.output().contains(QStringLiteral("uninhibited by \"Lumora\"")), 20000);
    QTRY_COMPARE(lumoraLocks(), QStringList());
}

void TestDesktopDisplay::withoutAScreenSaverThePortalKeepsTheScreenOn() {
    // The portal with the GTK backend alone, for a desktop of the test's own name. The backend
    // inhibits through GNOME's session manager where GNOME's screen saver runs beside it: both
    // are mocks, the one stand-in for a GNOME session that cannot run here.
    QVERIFY(writeFile(m_home->filePath("portals/gtk.portal"),
                      "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.gtk\n"
                      "Interfaces=org.freedesktop.impl.portal.Inhibit;\nUseIn=lumora-test\n"));
    auto portalEnvironment = environment();
    portalEnvironment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("lumora-test"));
    portalEnvironment.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), m_home->filePath("portals"));
    PrivateBus &session = m_buses->sessionDaemon();
    BusMock gnomeScreenSaver(session, BusMock::session, QStringLiteral("gnome_screensaver"),
                             QStringLiteral("org.gnome.ScreenSaver"));
    BusMock sessionManager(session, BusMock::session, QStringLiteral(SESSION_MANAGER_TEMPLATE),
                           QStringLiteral("org.gnome.SessionManager"));
    QVERIFY(gnomeScreenSaver.start());
    QVERIFY(sessionManager.start());
    DesktopDaemon permissions(sessionProbe(), QStringLiteral(XDG_PERMISSION_STORE),
                              {QStringLiteral("--replace")}, portalEnvironment,
                              QStringLiteral("org.freedesktop.impl.portal.PermissionStore"));
    DesktopDaemon backend(sessionProbe(), QStringLiteral(XDG_DESKTOP_PORTAL_GTK),
                          {QStringLiteral("--replace")}, portalEnvironment,
                          QStringLiteral("org.freedesktop.impl.portal.desktop.gtk"));
    DesktopDaemon portal(sessionProbe(), QStringLiteral(XDG_DESKTOP_PORTAL),
                         {QStringLiteral("--replace")}, portalEnvironment,
                         QStringLiteral("org.freedesktop.portal.Desktop"));
    QVERIFY(permissions.start());
    QVERIFY(backend.start());
    QVERIFY(portal.start());

    const auto portalInhibits = [&sessionManager] {
        const QDBusMessage reply = sessionManager.probe().call(
            QDBusMessage::createMethodCall(
                sessionManager.name(), QStringLiteral("/org/gnome/SessionManager"),
                QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("ListInhibits")),
            QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return QStringList{reply.errorMessage()};
        const auto list = reply.arguments().value(0).value<QDBusArgument>();
        QStringList inhibits;
        list.beginArray();
        while (!list.atEnd()) {
            uint cookie = 0, flags = 0;
            QString reason;
            list.beginStructure();
            list >> cookie >> reason >> flags;
            list.endStructure();
            inhibits.append(reason + u' ' + QString::number(flags));
        }
        list.endArray();
        return inhibits;
    };

    auto controller = makeController();
    controller->toggle();
    settle(*controller);
    QVERIFY(controller->isActive());
    QVERIFY(controller->displayHeld());
    QCOMPARE(m_buses->inhibitors(), lumoraLock);
    QTRY_COMPARE_WITH_TIMEOUT(portalInhibits(), portalIdleInhibit, 20000);

    // A screen saver that starts holds the display itself, and the portal's inhibit goes.
    QVERIFY(m_buses->screenSaver().start());
    QTRY_COMPARE_WITH_TIMEOUT(m_buses->screenSaverInhibits(), lumoraInhibit, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(portalInhibits(), QStringList(), 20000);
    QVERIFY(controller->displayHeld());

    // One that leaves hands the display back to the portal.
    QVERIFY(m_buses->screenSaver().stop());
    QTRY_COMPARE_WITH_TIMEOUT(portalInhibits(), portalIdleInhibit, 20000);
    QVERIFY(controller->displayHeld());

    // Only the system kept awake, then off: nothing is left behind.
    QCoro::waitFor(controller->setKeepDisplayOn(false));
    QTRY_COMPARE_WITH_TIMEOUT(portalInhibits(), QStringList(), 20000);
    QCoro::waitFor(controller->setKeepDisplayOn(true));
    QTRY_COMPARE_WITH_TIMEOUT(portalInhibits(), portalIdleInhibit, 20000);
    controller->toggle();
    settle(*controller);
    QTRY_COMPARE_WITH_TIMEOUT(portalInhibits(), QStringList(), 20000);
    QTRY_COMPARE(m_buses->inhibitors(), QStringList());
}

QTEST_GUILESS_MAIN(TestDesktopDisplay)
#include "tst_desktop_display.moc"
