// The display kept on through the desktop's own programs, on a virtual X display with the test's
// buses: xscreensaver with its D-Bus helper, and the desktop portal with its GTK backend.
#include "desktop_buses.h"
#include "desktop_daemon.h"
#include "keep_awake_controller.h"
#include "linux_wake_lock.h"
#include "portal_inhibitor.h"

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
const QStringList portalIdleInhibit{
    QStringLiteral("Lumora keeps the display on; lumora status says why and until when 8")};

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
    void portalThatStartsAgainIsAskedAgain();
    void aPortalWithNothingBehindItDoesNotClaimTheScreen();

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

    // The portal with the GTK backend alone, for a desktop of the test's own name. The backend
    // inhibits through GNOME's session manager where GNOME's screen saver runs beside it: both
    // are mocks, the one stand-in for a GNOME session that cannot run here. Without them, the
    // backend is on a desktop that is not GNOME.
    enum class Session { gnome, none };
    bool startPortal(Session desktop = Session::gnome) {
        if (!writeFile(m_home->filePath("portals/gtk.portal"),
                       "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.gtk\n"
                       "Interfaces=org.freedesktop.impl.portal.Inhibit;\nUseIn=lumora-test\n"))
            return false;
        m_portalEnvironment = environment();
        m_portalEnvironment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"),
                                   QStringLiteral("lumora-test"));
        m_portalEnvironment.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"),
                                   m_home->filePath("portals"));
        PrivateBus &session = m_buses->sessionDaemon();
        m_gnomeScreenSaver = std::make_unique<BusMock>(session, BusMock::session,
                                                       QStringLiteral("gnome_screensaver"),
                                                       QStringLiteral("org.gnome.ScreenSaver"));
        m_sessionManager = std::make_unique<BusMock>(session, BusMock::session,
                                                     QStringLiteral(SESSION_MANAGER_TEMPLATE),
                                                     QStringLiteral("org.gnome.SessionManager"));
        const auto daemon = [this](const char *program, const char *name) {
            return std::make_unique<DesktopDaemon>(sessionProbe(), QString::fromUtf8(program),
                                                   QStringList{QStringLiteral("--replace")},
                                                   m_portalEnvironment, QString::fromUtf8(name));
        };
        m_permissions = daemon(XDG_PERMISSION_STORE, "org.freedesktop.impl.portal.PermissionStore");
        m_backend = daemon(XDG_DESKTOP_PORTAL_GTK, "org.freedesktop.impl.portal.desktop.gtk");
        m_portal = daemon(XDG_DESKTOP_PORTAL, "org.freedesktop.portal.Desktop");
        const bool sessionStarted =
            desktop == Session::none || (m_gnomeScreenSaver->start() && m_sessionManager->start());
        return sessionStarted && m_permissions->start() && m_backend->start() && m_portal->start();
    }

    enum InhibitForm { WithoutCookies, WithCookies };

    // The portal's idle inhibits as GNOME's session manager sees them: the reason and the flags,
    // after the cookie where asked.
    QStringList portalInhibits(InhibitForm form = WithoutCookies) const {
        const QDBusMessage reply = m_sessionManager->probe().call(
            QDBusMessage::createMethodCall(
                m_sessionManager->name(), QStringLiteral("/org/gnome/SessionManager"),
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
            const QString inhibit = reason + u' ' + QString::number(flags);
            inhibits.append(form == WithCookies ? QString::number(cookie) + u' ' + inhibit
                                                : inhibit);
        }
        list.endArray();
        return inhibits;
    }

    std::unique_ptr<DesktopBuses> m_buses;
    std::unique_ptr<QTemporaryDir> m_home;
    QProcessEnvironment m_portalEnvironment;
    std::unique_ptr<BusMock> m_gnomeScreenSaver;
    std::unique_ptr<BusMock> m_sessionManager;
    std::unique_ptr<DesktopDaemon> m_permissions;
    std::unique_ptr<DesktopDaemon> m_backend;
    std::unique_ptr<DesktopDaemon> m_portal;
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
    m_portal.reset();
    m_backend.reset();
    m_permissions.reset();
    m_sessionManager.reset();
    m_gnomeScreenSaver.reset();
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
    QVERIFY(startPortal());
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

void TestDesktopDisplay::portalThatStartsAgainIsAskedAgain() {
    QVERIFY(startPortal());
    auto controller = makeController();
    controller->toggle();
    settle(*controller);
    QVERIFY(controller->displayHeld());
    QTRY_COMPARE_WITH_TIMEOUT(portalInhibits(), portalIdleInhibit, 20000);
    const QStringList first = portalInhibits(WithCookies);

    // The portal ends (a crash, an upgrade): its requests are gone with it, and nothing on this
    // bus starts it again by itself. (The GTK backend keeps the inhibit it made for the ended
    // portal's request, as nobody closes that request any more.)
    const uint pid = DesktopDaemon::ownerProcess(sessionProbe(), "org.freedesktop.portal.Desktop");
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!controller->displayHeld(), 20000);
    QVERIFY(controller->isActive());

    // One started again knows nothing of the inhibit, and is asked for a new one.
    DesktopDaemon restarted(sessionProbe(), QStringLiteral(XDG_DESKTOP_PORTAL),
                            {QStringLiteral("--replace")}, m_portalEnvironment,
                            QStringLiteral("org.freedesktop.portal.Desktop"));
    QVERIFY(restarted.start());
    QTRY_VERIFY_WITH_TIMEOUT(controller->displayHeld(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(portalInhibits().size(), 2, 20000);
    QStringList renewed = portalInhibits(WithCookies);
    for (const QString &inhibit : first)
        renewed.removeOne(inhibit);
    QCOMPARE(renewed.size(), 1);
    QVERIFY(renewed.front().endsWith(portalIdleInhibit.front()));

    // Turned off, the new inhibit is let go.
    controller->toggle();
    settle(*controller);
    QTRY_COMPARE_WITH_TIMEOUT(portalInhibits(WithCookies), first, 20000);
    QTRY_COMPARE(m_buses->inhibitors(), QStringList());
}

// Without GNOME's session manager the GTK backend still answers the portal's Inhibit with a
// request, but nothing keeps the screen on: the lock says so, rather than "screen on too".
void TestDesktopDisplay::aPortalWithNothingBehindItDoesNotClaimTheScreen() {
    QVERIFY(startPortal(Session::none));
    PortalInhibitor portal(m_buses->sessionBus());
    QVERIFY(QCoro::waitFor(portal.hold()));
    portal.release();

    auto controller = makeController();
    controller->toggle();
    settle(*controller);
    QVERIFY(controller->isActive());
    QVERIFY(!controller->displayHeld());
    QCOMPARE(m_buses->inhibitors(), lumoraLock);

    // A screen saver that starts keeps it on; once it leaves, the portal alone does not.
    QVERIFY(m_buses->screenSaver().start());
    QTRY_VERIFY_WITH_TIMEOUT(controller->displayHeld(), 20000);
    QVERIFY(m_buses->screenSaver().stop());
    QTRY_VERIFY_WITH_TIMEOUT(!controller->displayHeld(), 20000);
    QVERIFY(controller->isActive());
    controller->toggle();
    settle(*controller);
    QTRY_COMPARE(m_buses->inhibitors(), QStringList());
}

QTEST_GUILESS_MAIN(TestDesktopDisplay)
#include "tst_desktop_display.moc"
