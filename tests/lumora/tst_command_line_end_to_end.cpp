// The command line against the real program, with a desktop's buses of the test's own (logind
// and a screen saver, a panel's watcher) on a virtual X display; each command runs as a process
// of its own, as from a terminal.
#include "desktop_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QStringList lumoraLock{QStringLiteral("sleep:idle Lumora block")};

QString output(QProcess *process) {
    return QString::fromUtf8(process->readAllStandardOutput());
}

} // namespace

class TestCommandLineEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void onForALengthThroughTheRunningLumora();
    void onStartsLumoraWhenNoneRunsOffReleasesAndQuitEndsIt();
    void aSlowLogindLeavesTheChannelAnsweringAndOffWins();
    void anOnWhoseClientGaveUpIsTakenBack();
    void aCommandThatStartsLumoraIsCarriedOutOnce();
    void onWhileAProcessRuns();
    void aChosenProgramKeepsItAwakeUntilTheUserSaysOff();
    void onUnderWestonWithoutAScreenSaver();
    void screenStaysOnUnderSwayWhileTheWindowIsShown();
    void runHoldsItsOwnLockForItsCommand_data();
    void runHoldsItsOwnLockForItsCommand();
    void runPassesSignalsOn();
    void runGivesTheTerminalsInterruptOnce_data();
    void runGivesTheTerminalsInterruptOnce();
    void needsNoDisplay();
    void noPrivateFolderIsNoAnswer();
    void mistakesAreToldWithoutADisplay_data();
    void mistakesAreToldWithoutADisplay();
};

void TestCommandLineEndToEnd::onForALengthThroughTheRunningLumora() {
    Desktop desktop(true);
    QVERIFY(desktop.start());
    QProcess *lumora = desktop.startLumora();
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.itemService().isEmpty(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isShown(lumora->processId()), 60000);

    QProcess *on = desktop.runCommand({"on", "--no-display", "--for", "3s"});
    QCOMPARE(on->exitCode(), 0);
    QCOMPARE(output(on), QStringLiteral("Keeping awake, releases in 3s\n"));
    QCOMPARE(desktop.buses().inhibitors(), lumoraLock);

    QProcess *status = desktop.runCommand({"status", "--json"});
    QCOMPARE(status->exitCode(), 0);
    const QJsonObject state = QJsonDocument::fromJson(status->readAllStandardOutput()).object();
    QCOMPARE(state.value("active"), QJsonValue(true));
    QCOMPARE(state.value("keepDisplayOn"), QJsonValue(false));
    QCOMPARE(state.value("whilePid"), QJsonValue(QJsonValue::Null));
    const qint64 releaseIn = QDateTime::currentDateTime().secsTo(
        QDateTime::fromString(state.value("releaseAt").toString(), Qt::ISODate));
    QVERIFY2(releaseIn >= -1 && releaseIn <= 4, qPrintable(state.value("releaseAt").toString()));
    QVERIFY(state.value("remainingSeconds").toInt() <= 3);

    QTRY_COMPARE_WITH_TIMEOUT(desktop.buses().inhibitors(), QStringList(), 20000);
    QCOMPARE(output(desktop.runCommand({"status"})), QStringLiteral("Normal power policy\n"));
    QCOMPARE(lumora->state(), QProcess::Running);

    // The menu shows a hold at once, with the stored choices changed only where asked.
    QCOMPARE(desktop.runCommand({"on", "--for", "1h"})->exitCode(), 0);
    QCOMPARE(desktop.menu().value(0).label, QStringLiteral("Turn off"));
    QCOMPARE(desktop.menu().value(1).toggleState, 0);
    for (const MenuEntry &choice : desktop.menu().value(2).children)
        QCOMPARE(choice.toggleState, 0);
    QCOMPARE(output(desktop.runCommand({"off"})), QStringLiteral("Normal power policy\n"));
    QCOMPARE(desktop.menu().value(0).label, QStringLiteral("Turn on"));
    QCOMPARE(desktop.menu().value(2).children.value(0).toggleState, 1);

    // A length counts the time the computer is awake, also while Lumora cannot run: stopped for
    // most of the length, it lets go once the length is over, not that long after it.
    QCOMPARE(desktop.runCommand({"on", "--no-display", "--for", "6s"})->exitCode(), 0);
    QCOMPARE(desktop.buses().inhibitors(), lumoraLock);
    const pid_t held = pid_t(desktop.runningLumora());
    QVERIFY(held > 0);
    QCOMPARE(::kill(held, SIGSTOP), 0);
    QTest::qWait(5000); // the stop is the case itself
    QCOMPARE(::kill(held, SIGCONT), 0);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.buses().inhibitors(), QStringList(), 3000);
}

void TestCommandLineEndToEnd::aSlowLogindLeavesTheChannelAnsweringAndOffWins() {
    Desktop desktop(true);
    QVERIFY(desktop.start());
    QProcess *lumora = desktop.startLumora();
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isShown(lumora->processId()), 60000);
    QVERIFY(desktop.buses().slowDownLogindInhibit(2));

    QProcess *on = desktop.startCommand({"on", "--no-display"});
    // While logind thinks it over, the running Lumora still answers, and says where it stands.
    QTRY_COMPARE_WITH_TIMEOUT(output(desktop.runCommand({"status"})),
                              QStringLiteral("Turning on…\n"), 20000);
    QProcess *status = desktop.runCommand({"status", "--json"});
    const QJsonObject state = QJsonDocument::fromJson(status->readAllStandardOutput()).object();
    QCOMPARE(state.value("pending"), QJsonValue(QStringLiteral("on")));
    QCOMPARE(state.value("active"), QJsonValue(false));

    // The last choice wins: off, given during the wait, leaves no lock behind.
    QCOMPARE(output(desktop.runCommand({"off"})), QStringLiteral("Normal power policy\n"));
    QVERIFY(on->waitForFinished(20000));
    QCOMPARE(on->exitCode(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.buses().inhibitors(), QStringList(), 20000);
    QCOMPARE(output(desktop.runCommand({"status"})), QStringLiteral("Normal power policy\n"));
}

// An "on" whose command is interrupted while the system thinks it over (Ctrl-C on a waiting
// `lumora on`) is taken back: no lock is left that nobody is told of.
void TestCommandLineEndToEnd::anOnWhoseClientGaveUpIsTakenBack() {
    Desktop desktop(true);
    QVERIFY(desktop.start());
    QProcess *lumora = desktop.startLumora();
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isShown(lumora->processId()), 60000);
    QVERIFY(desktop.buses().slowDownLogindInhibit(2));

    QProcess *on = desktop.startCommand({"on", "--no-display"});
    QTRY_COMPARE_WITH_TIMEOUT(output(desktop.runCommand({"status"})),
                              QStringLiteral("Turning on…\n"), 20000);
    ::kill(pid_t(on->processId()), SIGINT);
    QVERIFY(on->waitForFinished(20000));

    // Once logind has answered, Lumora is where it was before the command.
    QTRY_COMPARE_WITH_TIMEOUT(output(desktop.runCommand({"status"})),
                              QStringLiteral("Normal power policy\n"), 30000);
    QCOMPARE(desktop.buses().inhibitors(), QStringList());
    QCOMPARE(desktop.buses().logindInhibitCalls(), 1);
}

void TestCommandLineEndToEnd::onStartsLumoraWhenNoneRunsOffReleasesAndQuitEndsIt() {
    Desktop desktop(true);
    QVERIFY(desktop.start());
    QCOMPARE(output(desktop.runCommand({"status"})), QStringLiteral("Normal power policy\n"));
    QCOMPARE(desktop.runningLumora(), 0);

    // Read as a script reads it, to the end: the Lumora it starts keeps none of it open.
    QProcess *on = desktop.runInShell(QStringLiteral("said=$(\"$LUMORA\" on) && echo \"$said\""));
    QCOMPARE(on->state(), QProcess::NotRunning);
    QCOMPARE(on->exitCode(), 0);
    QCOMPARE(output(on), QStringLiteral("Keeping awake, screen on too\n"));
    QCOMPARE(desktop.buses().inhibitors(), lumoraLock);
    const qint64 started = desktop.runningLumora();
    QVERIFY(started > 0);
    // It lives in the notification area.
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.itemService().isEmpty(), 60000);
    QVERIFY(!desktop.x11().isShown(started));

    QProcess *off = desktop.runCommand({"off"});
    QCOMPARE(off->exitCode(), 0);
    QCOMPARE(output(off), QStringLiteral("Normal power policy\n"));
    QCOMPARE(desktop.buses().inhibitors(), QStringList());
    QCOMPARE(desktop.runningLumora(), started);

    // A script that asks for the rules reads the programs alone: none. A person at a terminal
    // is told so, and the other settings.
    QCOMPARE(output(desktop.runCommand({"rules"})), QString());
    const QString atTerminal =
        output(desktop.runInShell(QStringLiteral("script -qec \"$LUMORA rules\" /dev/null")));
    QVERIFY2(atTerminal.startsWith(QStringLiteral("no programs (lumora rules add NAME adds one)")),
             qPrintable(atTerminal));
    QVERIFY2(atTerminal.contains(QStringLiteral("full screen: ")), qPrintable(atTerminal));
    QVERIFY2(atTerminal.contains(QStringLiteral("stop below: never")), qPrintable(atTerminal));

    // quit answers once the Lumora it asked has gone, with its lock.
    QCOMPARE(output(desktop.runCommand({"on"})), QStringLiteral("Keeping awake, screen on too\n"));
    QCOMPARE(desktop.buses().inhibitors(), lumoraLock);
    QProcess *quit = desktop.runCommand({"quit"});
    QCOMPARE(quit->exitCode(), 0);
    QCOMPARE(output(quit), QStringLiteral("Lumora has quit\n"));
    QCOMPARE(desktop.runningLumora(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.buses().inhibitors(), QStringList(), 10000);
    QCOMPARE(output(desktop.runCommand({"quit"})), QStringLiteral("Lumora is not running\n"));
}

// Many commands at once that each find no Lumora start one between them; each is carried out
// once, however long the new Lumora takes to be ready (sixteen of them keep it busy): a rule
// added twice would be "on the list already" the second time, and the command would fail.
void TestCommandLineEndToEnd::aCommandThatStartsLumoraIsCarriedOutOnce() {
    Desktop desktop(true);
    QVERIFY(desktop.start());
    QCOMPARE(desktop.runningLumora(), 0);
    QStringList names;
    for (int i = 1; i <= 16; ++i)
        names << QStringLiteral("render-%1").arg(i);
    QList<QProcess *> adds;
    for (const QString &name : names)
        adds << desktop.startCommand({"rules", "add", name});
    for (qsizetype i = 0; i < adds.size(); ++i) {
        QVERIFY(adds[i]->waitForFinished(60000));
        QVERIFY2(adds[i]->exitCode() == 0, adds[i]->readAllStandardError().constData());
        QVERIFY(output(adds[i]).split(u'\n').contains(names[i]));
    }
    QStringList listed = output(desktop.runCommand({"rules"})).split(u'\n', Qt::SkipEmptyParts);
    QStringList expected = names;
    listed.sort();
    expected.sort();
    QCOMPARE(listed, expected);
}

void TestCommandLineEndToEnd::onWhileAProcessRuns() {
    Desktop desktop(true);
    QVERIFY(desktop.start());
    QProcess *lumora = desktop.startLumora();
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.itemService().isEmpty(), 60000);

    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("2")});
    QVERIFY(sleeper.waitForStarted());
    const QString pid = QString::number(sleeper.processId());
    QProcess *on = desktop.runCommand({"on", "--while-pid", pid});
    QCOMPARE(on->exitCode(), 0);
    QCOMPARE(
        output(on),
        QStringLiteral("Keeping awake, screen on too, releases when process %1 ends\n").arg(pid));
    QCOMPARE(desktop.buses().inhibitors(), lumoraLock);
    QVERIFY(sleeper.waitForFinished(20000));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.buses().inhibitors(), QStringList(), 20000);
    QCOMPARE(lumora->state(), QProcess::Running);

    // A process that is gone is a usage error; nothing changes.
    QProcess *gone = desktop.runCommand({"on", "--while-pid", pid});
    QCOMPARE(gone->exitCode(), 2);
    const QByteArray said = gone->readAllStandardError();
    QVERIFY2(said.startsWith("lumora: --while-pid: there is no process"), said.constData());
    QCOMPARE(desktop.buses().inhibitors(), QStringList());
}

void TestCommandLineEndToEnd::aChosenProgramKeepsItAwakeUntilTheUserSaysOff() {
    Desktop desktop(true);
    QVERIFY(desktop.start());
    QProcess *lumora = desktop.startLumora();
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.itemService().isEmpty(), 60000);

    // The program: a copy of sleep under the rule's name, which only its file carries (a
    // process's own name is cut at 15 characters).
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("nightly-render-job"));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess *add = desktop.runCommand({"rules", "add", "nightly-render-job"});
    QCOMPARE(add->exitCode(), 0);
    QCOMPARE(output(add), QStringLiteral("nightly-render-job\n"));
    QProcess *refused = desktop.runCommand({"rules", "add", "bin/sleep"});
    QCOMPARE(refused->exitCode(), 2);

    QProcess job;
    job.start(program, {QStringLiteral("600")});
    QVERIFY(job.waitForStarted());
    // The next look at the processes, at most 5 s away, finds it.
    QTRY_COMPARE_WITH_TIMEOUT(desktop.buses().inhibitors(), lumoraLock, 30000);
    QCOMPARE(output(desktop.runCommand({"status"})),
             QStringLiteral("Keeping awake while nightly-render-job runs\n"));
    const auto held =
        QJsonDocument::fromJson(desktop.runCommand({"status", "--json"})->readAllStandardOutput())
            .object();
    QCOMPARE(held.value(QStringLiteral("reason")).toString(), QStringLiteral("rule"));
    QCOMPARE(held.value(QStringLiteral("rule")).toString(), QStringLiteral("nightly-render-job"));
    QTRY_VERIFY(desktop.toolTip().contains(QStringLiteral("while nightly-render-job runs")));
    const auto rulesMenu = [&desktop] { return desktop.menu().value(3); };
    QCOMPARE(rulesMenu().label, QStringLiteral("Rules"));
    QCOMPARE(labels(rulesMenu().children),
             (QStringList{"Pause rules", "--", "nightly-render-job"}));

    // The user's off wins while the program still runs.
    QProcess *off = desktop.runCommand({"off"});
    QCOMPARE(off->exitCode(), 0);
    QCOMPARE(output(off),
             QStringLiteral("Normal power policy, rules paused until nightly-render-job ends\n"));
    QCOMPARE(desktop.buses().inhibitors(), QStringList());
    QTRY_COMPARE(rulesMenu().children.value(0).toggleState, 1);
    QTRY_COMPARE(desktop.toolTip(),
                 u"Lumora — Normal power policy, rules paused until nightly-render-job ends");

    // The rules outlive Lumora.
    lumora->terminate();
    QVERIFY(lumora->waitForFinished(20000));
    QProcess *listed = desktop.runCommand({"rules"});
    QCOMPARE(listed->exitCode(), 0);
    QCOMPARE(output(listed), QStringLiteral("nightly-render-job\n"));
    // The new Lumora sees the program that ran before it started.
    QTRY_COMPARE_WITH_TIMEOUT(desktop.buses().inhibitors(), lumoraLock, 30000);
    job.kill();
    job.waitForFinished();
}

void TestCommandLineEndToEnd::onUnderWestonWithoutAScreenSaver() {
    Desktop desktop(false);
    QVERIFY(desktop.start());
    QVERIFY(desktop.buses().screenSaver().stop());

    // Weston in a window of the X display (its headless back end has no seat, which Qt needs),
    // and Lumora's window on it.
    QProcess weston;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), desktop.runtimeDir());
    weston.setProcessEnvironment(environment);
    weston.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    weston.setProcessChannelMode(QProcess::MergedChannels);
    weston.start(QStringLiteral(WESTON_EXECUTABLE),
                 {QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--socket=lumora-0"),
                  QStringLiteral("--no-config"), QStringLiteral("--idle-time=0")});
    QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(desktop.runtimeDir() + QStringLiteral("/lumora-0")) ||
                                  weston.state() == QProcess::NotRunning,
                              weston.readAll().constData(), 30000);
    QCOMPARE(weston.state(), QProcess::Running);
    QProcessEnvironment wayland;
    wayland.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    wayland.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("lumora-0"));
    QProcess *lumora = desktop.startLumora({}, wayland, true);
    QTRY_VERIFY_WITH_TIMEOUT(desktop.runningLumora() > 0, 60000);

    // The computer is kept awake, and Lumora says that nothing keeps the screen on.
    QProcess *on = desktop.runCommand({"on"});
    QCOMPARE(on->exitCode(), 0);
    QCOMPARE(output(on), QStringLiteral("Keeping awake, this desktop cannot keep the screen on\n"));
    QCOMPARE(desktop.buses().inhibitors(), lumoraLock);
    QProcess *status = desktop.runCommand({"status", "--json"});
    const QJsonObject state = QJsonDocument::fromJson(status->readAllStandardOutput()).object();
    QCOMPARE(state.value("active"), QJsonValue(true));
    QCOMPARE(state.value("keepDisplayOn"), QJsonValue(true));
    QCOMPARE(state.value("displayHeld"), QJsonValue(false));
    QCOMPARE(lumora->state(), QProcess::Running);
    QCOMPARE(weston.state(), QProcess::Running);

    QCOMPARE(output(desktop.runCommand({"off"})), QStringLiteral("Normal power policy\n"));
    QCOMPARE(desktop.buses().inhibitors(), QStringList());
    // Lumora ends before its compositor does. It had nothing to complain of: Qt's own tray icon,
    // which only an X server can show, was never asked for (it would warn of a signal the
    // Wayland platform does not have).
    lumora->kill();
    lumora->waitForFinished();
    const QByteArray complaints = lumora->readAllStandardError();
    QVERIFY2(!complaints.contains("QObject::connect"), complaints.constData());
    weston.terminate();
    QVERIFY(weston.waitForFinished(20000));
}

namespace {

// Sway on its headless back end, run as nobody (it refuses to run as root), with a runtime
// folder of its own in a temporary folder handed to nobody.
class Sway {
public:
    Sway() {
        const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile config(m_dir.filePath(QStringLiteral("config")));
        if (!config.open(QIODevice::WriteOnly) ||
            !config.write("output HEADLESS-1 resolution 1280x1024\n"))
            return;
        config.close();
        for (const QString &path : {m_dir.path(), runtime, config.fileName()}) {
            if (::chown(QFile::encodeName(path).constData(), nobody, nobody) != 0)
                return;
        }
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        environment.insert(QStringLiteral("HOME"), m_dir.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        m_process.setProcessEnvironment(environment);
        m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(SETPRIV_EXECUTABLE),
                        {QStringLiteral("--reuid=%1").arg(nobody),
                         QStringLiteral("--regid=%1").arg(nobody), QStringLiteral("--clear-groups"),
                         QStringLiteral(SWAY_EXECUTABLE), QStringLiteral("-c"), config.fileName()});
    }

    ~Sway() {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }

    Sway(const Sway &) = delete;
    Sway &operator=(const Sway &) = delete;

    // Answers once both its sockets are there, or false if it ended first.
    [[nodiscard]] bool start() {
        const bool started = QTest::qWaitFor(
            [this] {
                return (!display().isEmpty() && !ipc().isEmpty()) ||
                       m_process.state() == QProcess::NotRunning;
            },
            30000);
        if (!started || m_process.state() != QProcess::Running) {
            qWarning().noquote() << "sway did not start:" << m_process.readAll();
            return false;
        }
        return true;
    }

    // The Wayland socket, as an absolute path for WAYLAND_DISPLAY.
    [[nodiscard]] QString display() const { return socket(QStringLiteral("wayland-?")); }

    // Whether sway inhibits idleness for the view of process `pid`: nothing while it has no
    // view, else whether an idle inhibitor on the view's surface is in force.
    [[nodiscard]] std::optional<bool> inhibitsIdleFor(qint64 pid) {
        QByteArray tree;
        if (!message({QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")},
                     &tree))
            return std::nullopt;
        return inhibitsIdle(QJsonDocument::fromJson(tree).object(), pid);
    }

    // Runs swaymsg with `arguments` against this sway; answers whether it succeeded, with its
    // output in `answer` where given.
    bool message(const QStringList &arguments, QByteArray *answer = nullptr) {
        QProcess swaymsg;
        swaymsg.start(QStringLiteral(SWAYMSG_EXECUTABLE),
                      QStringList{QStringLiteral("-s"), ipc()} + arguments);
        if (!swaymsg.waitForFinished(20000) || swaymsg.exitCode() != 0)
            return false;
        if (answer)
            *answer = swaymsg.readAllStandardOutput();
        return true;
    }

private:
    static constexpr uid_t nobody = 65534;

    static std::optional<bool> inhibitsIdle(const QJsonObject &node, qint64 pid) {
        if (node.value(QStringLiteral("pid")).toInteger() == pid)
            return node.value(QStringLiteral("inhibit_idle")).toBool();
        for (const char *children : {"nodes", "floating_nodes"}) {
            for (const QJsonValue &child : node.value(QLatin1String(children)).toArray()) {
                if (const auto found = inhibitsIdle(child.toObject(), pid))
                    return found;
            }
        }
        return std::nullopt;
    }

    [[nodiscard]] QString ipc() const { return socket(QStringLiteral("sway-ipc.*.sock")); }
    [[nodiscard]] QString socket(const QString &pattern) const {
        const QDir runtime(m_dir.filePath(QStringLiteral("runtime")));
        const QStringList found = runtime.entryList({pattern}, QDir::System);
        return found.isEmpty() ? QString() : runtime.filePath(found.front());
    }

    QTemporaryDir m_dir;
    QProcess m_process;
};

} // namespace

// Where neither a screen saver nor the portal answers on the bus, Lumora's window keeps the screen
// on through the compositor's idle inhibit, for as long as it is shown.
void TestCommandLineEndToEnd::screenStaysOnUnderSwayWhileTheWindowIsShown() {
    Desktop desktop(true);
    QVERIFY(desktop.start());
    QVERIFY(desktop.buses().screenSaver().stop());
    Sway sway;
    QVERIFY(sway.start());
    QProcessEnvironment wayland;
    wayland.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    wayland.insert(QStringLiteral("WAYLAND_DISPLAY"), sway.display());
    QProcess *lumora = desktop.startLumora({}, wayland);
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.itemService().isEmpty(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(desktop.runningLumora() > 0, 60000);
    const qint64 pid = desktop.runningLumora();
    QTRY_COMPARE_WITH_TIMEOUT(sway.inhibitsIdleFor(pid), std::optional(false), 60000);

    // Turned on, the shown window keeps the screen on.
    QProcess *on = desktop.runCommand({"on"});
    QCOMPARE(on->exitCode(), 0);
    QCOMPARE(output(on), QStringLiteral("Keeping awake, screen on too\n"));
    QCOMPARE(desktop.buses().inhibitors(), lumoraLock);
    QTRY_COMPARE_WITH_TIMEOUT(sway.inhibitsIdleFor(pid), std::optional(true), 20000);

    // Closed to the notification area, the window has no surface left to hold the screen with,
    // and Lumora says so; the computer is still kept awake.
    QVERIFY(sway.message({QStringLiteral("[pid=%1] kill").arg(pid)}));
    QTRY_COMPARE_WITH_TIMEOUT(sway.inhibitsIdleFor(pid), std::optional<bool>(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(output(desktop.runCommand({"status"})),
                              QStringLiteral("Keeping awake, this desktop cannot keep the screen "
                                             "on\n"),
                              20000);
    QCOMPARE(desktop.buses().inhibitors(), lumoraLock);

    // Shown again, it holds the screen again.
    QVERIFY(desktop.activate());
    QTRY_COMPARE_WITH_TIMEOUT(sway.inhibitsIdleFor(pid), std::optional(true), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(output(desktop.runCommand({"status"})),
                              QStringLiteral("Keeping awake, screen on too\n"), 20000);

    // Turned off, the inhibitor goes with the lock.
    QCOMPARE(output(desktop.runCommand({"off"})), QStringLiteral("Normal power policy\n"));
    QTRY_COMPARE_WITH_TIMEOUT(sway.inhibitsIdleFor(pid), std::optional(false), 20000);
    QCOMPARE(desktop.buses().inhibitors(), QStringList());
    // Lumora ends before its compositor does.
    lumora->kill();
    lumora->waitForFinished();
}

void TestCommandLineEndToEnd::runHoldsItsOwnLockForItsCommand_data() {
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("exit 3") << QStringList{"sh", "-c", "sleep 1; exit 3"} << 3;
    QTest::newRow("terminated") << QStringList{"sh", "-c", "sleep 1; kill -TERM $$"} << 143;
    QTest::newRow("cannot start") << QStringList{"/nonexistent"} << 127;
}

void TestCommandLineEndToEnd::runHoldsItsOwnLockForItsCommand() {
    QFETCH(QStringList, command);
    QFETCH(int, exitCode);

    Desktop desktop(false);
    QVERIFY(desktop.start());
    // Over SSH: no display, no Lumora running.
    QStringList arguments{"run", "--"};
    arguments += command;
    QProcess *run = new QProcess(this);
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), desktop.buses().systemAddress());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       desktop.buses().sessionAddress());
    environment.remove(QStringLiteral("DISPLAY"));
    run->setProcessEnvironment(environment);
    run->start(QStringLiteral(LUMORA_EXECUTABLE), arguments);
    QVERIFY(run->waitForStarted());
    if (exitCode != 127)
        QTRY_COMPARE_WITH_TIMEOUT(desktop.buses().inhibitors(), lumoraLock, 20000);
    QVERIFY(run->waitForFinished(30000));
    QCOMPARE(run->exitStatus(), QProcess::NormalExit);
    QCOMPARE(run->exitCode(), exitCode);
    const QByteArray said = run->readAllStandardError();
    if (exitCode == 127)
        QVERIFY2(said.startsWith("lumora: cannot run /nonexistent"), said.constData());
    QCOMPARE(desktop.buses().inhibitors(), QStringList());
}

void TestCommandLineEndToEnd::runPassesSignalsOn() {
    Desktop desktop(false);
    QVERIFY(desktop.start());
    QProcess run;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), desktop.buses().systemAddress());
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(QStringLiteral(LUMORA_EXECUTABLE),
              {"run", "sh", "-c", "echo started; exec sleep 30"});
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += run.readAllStandardOutput()).contains("started"), 20000);
    QCOMPARE(desktop.buses().inhibitors(), lumoraLock);

    // As a terminal's kill or a scheduler's stop: the command ends by the signal, and so does
    // run's exit status.
    run.terminate();
    QVERIFY(run.waitForFinished(20000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 128 + SIGTERM);
    QCOMPARE(desktop.buses().inhibitors(), QStringList());
}

// Ctrl-C in the terminal reaches the command once: while it stays in run's process group the
// terminal gives it the interrupt itself, and run must not pass on a second; a command that
// left the group has it from run.
void TestCommandLineEndToEnd::runGivesTheTerminalsInterruptOnce_data() {
    QTest::addColumn<bool>("leavesTheGroup");
    QTest::newRow("in run's group") << false;
    QTest::newRow("in a group of its own") << true;
}

void TestCommandLineEndToEnd::runGivesTheTerminalsInterruptOnce() {
    QFETCH(bool, leavesTheGroup);
    Desktop desktop(false);
    QVERIFY(desktop.start());
    // Counts its interrupts. At the first it asks run to pass on a SIGTERM, which ends it after
    // any interrupt run passes on (run sends in the order it was sent to, and of two pending
    // signals the lower number arrives first).
    const QByteArray counter = QByteArray(R"(
import os, signal, sys
interrupts = 0
def interrupted(number, frame):
    global interrupts
    interrupts += 1
    print("interrupted", flush=True)
    if interrupts == 1:
        os.kill(os.getppid(), signal.SIGTERM)
def terminated(number, frame):
    print(f"interrupts={interrupts}", flush=True)
    sys.exit(0)
signal.signal(signal.SIGINT, interrupted)
signal.signal(signal.SIGTERM, terminated)
)") + (leavesTheGroup ? "os.setpgid(0, 0)\n" : "") +
                               R"(
print("ready", flush=True)
while True:
    signal.pause()
)";
    // Everything the child needs is made before the fork.
    QList<QByteArray> environment;
    for (const QString &entry : QProcessEnvironment::systemEnvironment().toStringList()) {
        if (!entry.startsWith(QLatin1String("DBUS_SYSTEM_BUS_ADDRESS=")))
            environment.append(entry.toLocal8Bit());
    }
    environment.append("DBUS_SYSTEM_BUS_ADDRESS=" + desktop.buses().systemAddress().toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const QByteArray program(LUMORA_EXECUTABLE);
    const char *argv[] = {"lumora", "run", "--", "python3", "-c", counter.constData(), nullptr};

    int terminal = -1;
    const pid_t run = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    QVERIFY(run >= 0);
    if (run == 0) {
        // As from a shell: no signal blocked (the test's own threads block some).
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(program.constData(), const_cast<char **>(argv), envp.data());
        ::_exit(127);
    }
    const auto readTerminal = [terminal] {
        QByteArray read;
        pollfd ready{terminal, POLLIN, 0};
        char buffer[256];
        while (::poll(&ready, 1, 50) > 0 && (ready.revents & POLLIN)) {
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            if (n <= 0)
                break;
            read.append(buffer, n);
        }
        return read;
    };
    // A line of run's /proc status: "State:", or "ShdPnd:", the signals waiting for it.
    const auto runStatus = [run](const QByteArray &field) {
        QFile status(QStringLiteral("/proc/%1/status").arg(run));
        if (!status.open(QIODevice::ReadOnly))
            return QByteArray();
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith(field))
                return line.mid(field.size()).trimmed();
        }
        return QByteArray();
    };
    QByteArray said;
    QTRY_VERIFY2_WITH_TIMEOUT((said += readTerminal()).contains("ready"), said.constData(), 30000);
    QCOMPARE(desktop.buses().inhibitors(), lumoraLock);

    // run is held still while the terminal interrupts, so that whatever it passes on comes
    // after the command has taken the terminal's own interrupt, and cannot merge with it.
    QCOMPARE(::kill(run, SIGSTOP), 0);
    QTRY_VERIFY_WITH_TIMEOUT(runStatus("State:").startsWith('T'), 20000);
    QCOMPARE(::write(terminal, "\x03", 1), ssize_t(1));
    QTRY_VERIFY_WITH_TIMEOUT(runStatus("ShdPnd:").toULongLong(nullptr, 16) & (1ull << (SIGINT - 1)),
                             20000);
    if (!leavesTheGroup)
        QTRY_VERIFY2_WITH_TIMEOUT((said += readTerminal()).contains("interrupted"),
                                  said.constData(), 20000);
    QCOMPARE(::kill(run, SIGCONT), 0);
    QTRY_VERIFY2_WITH_TIMEOUT((said += readTerminal()).contains("interrupts="), said.constData(),
                              30000);
    QVERIFY2(said.contains("interrupts=1"), said.constData());
    // run ends with its command and gives the lock back.
    int status = 0;
    bool ended = false;
    QTRY_VERIFY_WITH_TIMEOUT(ended || (ended = ::waitpid(run, &status, WNOHANG) == run), 60000);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    ::close(terminal);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.buses().inhibitors(), QStringList(), 20000);
}

void TestCommandLineEndToEnd::needsNoDisplay() {
    Desktop desktop(false);
    QVERIFY(desktop.start());

    QProcess *help = desktop.runCommand({"--help"}, false);
    QCOMPARE(help->exitCode(), 0);
    QVERIFY(help->readAllStandardOutput().startsWith("usage: lumora"));
    QProcess *version = desktop.runCommand({"--version"}, false);
    QCOMPARE(version->exitCode(), 0);
    QVERIFY(version->readAllStandardOutput().startsWith("Lumora "));
    QProcess *status = desktop.runCommand({"status", "--json"}, false);
    QCOMPARE(status->exitCode(), 0);
    QCOMPARE(QJsonDocument::fromJson(status->readAllStandardOutput()).object().value("active"),
             QJsonValue(false));

    // A usage error: the reason and where the usage is, exit 2, and nothing done.
    QProcess *wrong = desktop.runCommand({"on", "--for", "0m"}, false);
    QCOMPARE(wrong->exitCode(), 2);
    const QByteArray said = wrong->readAllStandardError();
    QVERIFY(said.startsWith("lumora: --for: the length must be more than zero"));
    QVERIFY(said.endsWith("\nRun \"lumora --help\" for the commands and their options.\n"));
    QVERIFY(!said.contains("usage: lumora"));
    QCOMPARE(wrong->readAllStandardOutput(), QByteArray());
    QCOMPARE(desktop.runningLumora(), 0);
    QCOMPARE(desktop.buses().inhibitors(), QStringList());
}

// Where the user has no private folder for the channel (a relative XDG_RUNTIME_DIR is no
// folder to use, and another user made the fallback folder), no Lumora can be asked: the
// command says so and fails, rather than answering that nothing keeps the computer awake.
void TestCommandLineEndToEnd::noPrivateFolderIsNoAnswer() {
    if (QFileInfo(QStringLiteral("/run/user/%1").arg(::getuid())).isDir())
        QSKIP("this user has a runtime folder of the session's, which comes before the fallback");
    QTemporaryDir temporary;
    const QString fallback = temporary.filePath(QStringLiteral("lumora-%1").arg(::getuid()));
    QVERIFY(QDir().mkdir(fallback));
    QCOMPARE(::chmod(QFile::encodeName(fallback).constData(), 01777), 0);
    QProcess status;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("runtime"));
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    status.setProcessEnvironment(environment);
    status.start(QStringLiteral(LUMORA_EXECUTABLE), {QStringLiteral("status")});
    QVERIFY(status.waitForFinished(30000));
    const QString said = QString::fromUtf8(status.readAllStandardError());
    QCOMPARE(status.exitCode(), 1);
    QCOMPARE(status.readAllStandardOutput(), QByteArray());
    QVERIFY2(said.contains(QStringLiteral("XDG_RUNTIME_DIR is not used: it is a relative path")),
             qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("(mode 1777, not 700)")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("lumora: cannot reach Lumora")), qPrintable(said));
}

void TestCommandLineEndToEnd::mistakesAreToldWithoutADisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("reason");

    QTest::newRow("unknown command")
        << QStringList{"bogus"} << QByteArray("lumora: unknown command \"bogus\"\n");
    QTest::newRow("unknown option")
        << QStringList{"--bogus"} << QByteArray("lumora: unknown option \"--bogus\"\n");
    QTest::newRow("more after --hidden")
        << QStringList{"--hidden", "now"} << QByteArray("lumora: unexpected \"now\"\n");
    // Beside Qt's own options (the window program's to take) the mistake is told all the same,
    // before anything needs a display.
    QTest::newRow("after an option of Qt's") << QStringList{"-platform", "xcb", "--bogus"}
                                             << QByteArray("lumora: unknown option \"--bogus\"\n");
    QTest::newRow("after one that stands alone")
        << QStringList{"-reverse", "--bogus"} << QByteArray("lumora: unknown option \"--bogus\"\n");
    QTest::newRow("after -display") << QStringList{"-display", ":99", "--bogus"}
                                    << QByteArray("lumora: unknown option \"--bogus\"\n");
}

void TestCommandLineEndToEnd::mistakesAreToldWithoutADisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, reason);

    Desktop desktop(false);
    QVERIFY(desktop.start());
    QProcess *wrong = desktop.runCommand(arguments, false);
    QCOMPARE(wrong->exitStatus(), QProcess::NormalExit);
    QCOMPARE(wrong->exitCode(), 2);
    const QByteArray said = wrong->readAllStandardError();
    // (The window's program may have something of Qt's to say first.)
    QVERIFY2(said.contains(reason + "Run \"lumora --help\""), said.constData());
    QCOMPARE(wrong->readAllStandardOutput(), QByteArray());
    QCOMPARE(desktop.runningLumora(), 0);
}

QTEST_GUILESS_MAIN(TestCommandLineEndToEnd)

#include "tst_command_line_end_to_end.moc"
