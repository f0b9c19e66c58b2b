#include "process_table.h"
#include "program_run_watch.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

#include <csignal>
#include <unistd.h>

using namespace std::chrono_literals;

// The chosen programs, running as copies of `sleep` under names of the test's own: longer than
// the 15 characters of a process's name, so that only the program's file tells them.
class TestProgramRunWatch : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void followsAProgramFromStartToEnd();
    void graceBridgesARestart();
    void anotherCopyKeepsTheMatch();
    void theFirstRunningRuleNamesTheMatch_data();
    void theFirstRunningRuleNamesTheMatch();
    void readsOnlyThisUsersProcessesOnce();
    void aLauncherIsKnownByTheProgramItHandsOverTo();
    void aProcessEndedBeforeItsWatchDoesNotMatch();
    void anEndedProcessNotYetCollectedDoesNotMatch();
    void nothingIsReadWithoutRules();
    void listsRunningProgramsOnce();

private:
    // A running copy of `sleep` called `name`.
    QProcess *start(const QString &name);
    static QString program(const QString &tag);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

namespace {

const ProgramRunWatch::Timing quick{50ms, 200ms};

bool stop(QProcess *process) {
    process->kill();
    return process->waitForFinished(30000);
}

} // namespace

QString TestProgramRunWatch::program(const QString &tag) {
    // Test runs of other builds may run at the same time: each has names of its own.
    return QStringLiteral("lumora-test-%1-%2").arg(::getpid()).arg(tag);
}

void TestProgramRunWatch::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestProgramRunWatch::cleanup() {
    for (const auto &process : m_processes)
        stop(process.get());
    m_processes.clear();
    m_dir.reset();
}

QProcess *TestProgramRunWatch::start(const QString &name) {
    const QString path = m_dir->filePath(name);
    if (!QFile::exists(path) && !QFile::copy(QStringLiteral("/bin/sleep"), path))
        return nullptr;
    auto process = std::make_unique<QProcess>();
    process->start(path, {QStringLiteral("600")});
    if (!process->waitForStarted(30000))
        return nullptr;
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

void TestProgramRunWatch::followsAProgramFromStartToEnd() {
    const QString name = program(QStringLiteral("a"));
    QProcess *before = start(name);
    QVERIFY(before);

    ProgramRunWatch watch(quick);
    QCOMPARE(watch.kind(), AwakeWatch::Kind::keeps);
    QSignalSpy changed(&watch, &AwakeWatch::readingChanged);
    watch.setRules({{name, true}});
    const AwakeWatch::Reading matching{true, name, true, {}, true};
    // Started before the watch.
    QTRY_COMPARE_WITH_TIMEOUT(watch.reading(), matching, 30000);

    // Its end: for the grace, a match whose program ended (one change more); then none.
    QVERIFY(stop(before));
    QTRY_VERIFY_WITH_TIMEOUT(!watch.reading().matches, 30000);
    QCOMPARE(watch.reading(), AwakeWatch::Reading{});

    // Started while the watch runs.
    QVERIFY(start(name));
    QTRY_COMPARE_WITH_TIMEOUT(watch.reading(), matching, 30000);

    watch.setRules({});
    QCOMPARE(watch.reading(), AwakeWatch::Reading{});
    QCOMPARE(changed.size(), 5);
}

void TestProgramRunWatch::graceBridgesARestart() {
    const QString name = program(QStringLiteral("a"));
    QProcess *first = start(name);
    QVERIFY(first);
    ProgramRunWatch watch({50ms, 1h});
    watch.setRules({{name, false}});
    QTRY_VERIFY_WITH_TIMEOUT(watch.reading().matches, 30000);
    QSignalSpy changed(&watch, &AwakeWatch::readingChanged);

    QVERIFY(!watch.reading().ended);
    QVERIFY(stop(first));
    QTRY_COMPARE_WITH_TIMEOUT(watch.watchedProcesses(), 0, 30000);
    // Still a match, which says that its program has ended.
    QVERIFY(watch.reading().matches);
    QVERIFY(watch.reading().ended);
    QCOMPARE(watch.reading().name, name);
    QVERIFY(start(name));
    QTRY_COMPARE_WITH_TIMEOUT(watch.watchedProcesses(), 1, 30000);
    QVERIFY(watch.reading().matches);
    QVERIFY(!watch.reading().ended);
    QCOMPARE(changed.size(), 2);
}

void TestProgramRunWatch::anotherCopyKeepsTheMatch() {
    const QString name = program(QStringLiteral("a"));
    QProcess *first = start(name);
    QProcess *second = start(name);
    QVERIFY(first && second);
    // No grace: only the other copy keeps the match.
    ProgramRunWatch watch({50ms, 0ms});
    watch.setRules({{name, false}});
    QTRY_COMPARE_WITH_TIMEOUT(watch.watchedProcesses(), 2, 30000);
    QVERIFY(watch.reading().matches);
    QSignalSpy changed(&watch, &AwakeWatch::readingChanged);

    QVERIFY(stop(first));
    QTRY_COMPARE_WITH_TIMEOUT(watch.watchedProcesses(), 1, 30000);
    QVERIFY(stop(second));
    QTRY_VERIFY_WITH_TIMEOUT(!watch.reading().matches, 30000);
    QCOMPARE(changed.size(), 1);
}

void TestProgramRunWatch::theFirstRunningRuleNamesTheMatch_data() {
    QTest::addColumn<QList<ProgramRule>>("rules");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("keepDisplayOn");

    const QString a = program(QStringLiteral("a"));
    const QString b = program(QStringLiteral("b"));
    // On Linux a name in other letters is another program.
    QTest::newRow("case differs") << QList<ProgramRule>{{a.toUpper(), true}, {b, false}, {a, false}}
                                  << b << false;
    QTest::newRow("a later rule asks for the screen")
        << QList<ProgramRule>{{b, false}, {a, true}} << b << true;
}

void TestProgramRunWatch::theFirstRunningRuleNamesTheMatch() {
    QFETCH(QList<ProgramRule>, rules);
    QFETCH(QString, name);
    QFETCH(bool, keepDisplayOn);
    QVERIFY(start(program(QStringLiteral("a"))));
    QVERIFY(start(program(QStringLiteral("b"))));

    ProgramRunWatch watch(quick);
    watch.setRules(rules);
    // One look through the processes finds both at once.
    QTRY_VERIFY_WITH_TIMEOUT(watch.reading().matches, 30000);
    QCOMPARE(watch.reading(), (AwakeWatch::Reading{true, name, keepDisplayOn, {}, true}));
    QCOMPARE(watch.watchedProcesses(), 2);
}

void TestProgramRunWatch::readsOnlyThisUsersProcessesOnce() {
    const QString a = program(QStringLiteral("a"));
    QProcess *process = start(a);
    QVERIFY(process);
    const qint64 pid = process->processId();
    const ProcessTable::Owner me = ProcessTable::currentOwner();
    const auto reports = [](const QList<ProcessTable::Process> &found, qint64 pid) {
        return std::any_of(found.cbegin(), found.cend(),
                           [&](const ProcessTable::Process &p) { return p.pid == pid; });
    };

    ProcessTable table(me);
    QVERIFY(reports(table.look(), pid));
    const ProcessTable::Process seen = table.processes().value(pid);
    QCOMPARE(seen.program, a);
    QCOMPARE(ProcessTable::startTimeOf(pid), seen.startTime);
    // This process is not another user's, whoever runs the test.
    QVERIFY(!ProcessTable::read(me + 1).contains(pid));

    // A process started since is reported at the next look, one known already is not.
    QProcess *later = start(program(QStringLiteral("b")));
    QVERIFY(later);
    const QList<ProcessTable::Process> next = table.look();
    QVERIFY(reports(next, later->processId()));
    QVERIFY(!reports(next, pid));
    QCOMPARE(table.processes().value(pid), seen);

    // Where no process started since the look before, a look lists nothing. Other programs on
    // the machine start processes and threads too: some two looks in a row find none started.
    bool quiet = false;
    for (int tries = 0; tries < 1000 && !quiet; ++tries) {
        const int listings = table.listings();
        QVERIFY(!reports(table.look(), pid));
        quiet = table.listings() == listings;
    }
    QVERIFY(quiet);
}

void TestProgramRunWatch::aLauncherIsKnownByTheProgramItHandsOverTo() {
    // A launcher (a shell here) that runs its program with exec keeps its pid: it is known by its
    // new program when it hands over within its first moments.
    const QString name = program(QStringLiteral("a"));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), m_dir->filePath(name)));
    QProcess launcher;
    launcher.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("read go; exec \"$0\" 600"), m_dir->filePath(name)});
    QVERIFY(launcher.waitForStarted(30000));
    const qint64 pid = launcher.processId();

    ProgramRunWatch watch({50ms, 0ms});
    watch.setRules({{name, false}});
    // The launcher is seen before it hands over.
    QTRY_VERIFY_WITH_TIMEOUT(watch.scansStarted() >= 2, 30000);
    QVERIFY(!watch.reading().matches);
    launcher.write("go\n");
    QTRY_VERIFY_WITH_TIMEOUT(watch.reading().matches, 30000);
    QCOMPARE(ProcessTable::read(ProcessTable::currentOwner()).value(pid).program, name);
    launcher.kill();
    QVERIFY(launcher.waitForFinished(30000));
    QTRY_VERIFY_WITH_TIMEOUT(!watch.reading().matches, 30000);
}

void TestProgramRunWatch::aProcessEndedBeforeItsWatchDoesNotMatch() {
    const QString name = program(QStringLiteral("a"));
    QProcess *process = start(name);
    QVERIFY(process);
    const auto table = ProcessTable::read(ProcessTable::currentOwner());
    QVERIFY(table.contains(process->processId()));
    QVERIFY(stop(process));

    // A look through the processes that listed it arrives after it ended; with a long grace a
    // watch started on it would keep the match for nothing.
    ProgramRunWatch watch({1h, 1h});
    watch.setRules({{name, false}});
    watch.take(table.values());
    QCOMPARE(watch.watchedProcesses(), 0);
    QVERIFY(!watch.reading().matches);
}

void TestProgramRunWatch::anEndedProcessNotYetCollectedDoesNotMatch() {
    // `b` starts `a` and never collects it: `a` ended stays listed, a zombie.
    const QString a = program(QStringLiteral("a"));
    const QString b = program(QStringLiteral("b"));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), m_dir->filePath(a)));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), m_dir->filePath(b)));
    QProcess parent;
    parent.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("\"$0\" 600 & exec \"$1\" 600"),
                  m_dir->filePath(a), m_dir->filePath(b)});
    QVERIFY(parent.waitForStarted(30000));

    ProgramRunWatch watch({50ms, 0ms});
    QSignalSpy changed(&watch, &AwakeWatch::readingChanged);
    watch.setRules({{a, false}});
    QTRY_VERIFY_WITH_TIMEOUT(watch.reading().matches, 30000);
    const auto table = ProcessTable::read(ProcessTable::currentOwner());
    const auto child = std::find_if(table.cbegin(), table.cend(),
                                    [&](const auto &process) { return process.program == a; });
    QVERIFY(child != table.cend());
    QCOMPARE(::kill(pid_t(child->pid), SIGKILL), 0);

    QTRY_VERIFY_WITH_TIMEOUT(!watch.reading().matches, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(ProcessTable::startTimeOf(child->pid) == std::nullopt, 30000);
    QVERIFY(!ProcessTable::read(ProcessTable::currentOwner()).contains(child->pid));
    QVERIFY(::kill(pid_t(child->pid), 0) == 0); // not collected: still there for the system
    // Several more looks find the zombie and must not take it for a running program.
    const int scans = watch.scansStarted();
    QTRY_VERIFY_WITH_TIMEOUT(watch.scansStarted() >= scans + 3, 30000);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(watch.watchedProcesses(), 0);
    parent.kill();
    QVERIFY(parent.waitForFinished(30000));
}

void TestProgramRunWatch::nothingIsReadWithoutRules() {
    ProgramRunWatch watch(quick);
    QVERIFY(!watch.scanScheduled());
    QCOMPARE(watch.scansStarted(), 0);

    watch.setRules({{program(QStringLiteral("a")), false}});
    QVERIFY(watch.scanScheduled());
    QTRY_VERIFY_WITH_TIMEOUT(watch.scansStarted() >= 2, 30000);

    watch.setRules({});
    QVERIFY(!watch.scanScheduled());
    const int scans = watch.scansStarted();
    // Later rules start it again.
    watch.setRules({{program(QStringLiteral("b")), false}});
    QTRY_VERIFY_WITH_TIMEOUT(watch.scansStarted() > scans, 30000);
}

void TestProgramRunWatch::listsRunningProgramsOnce() {
    const QString a = program(QStringLiteral("a"));
    const QString b = program(QStringLiteral("b"));
    QVERIFY(start(a) && start(a) && start(b));
    // A program run from memory, as sandboxes run their helpers: its file is "memfd:…".
    const QString fromMemory = program(QStringLiteral("memory"));
    QProcess memory;
    memory.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import os, sys\n"
                                 "fd = os.memfd_create(sys.argv[1], 0)\n"
                                 "os.write(fd, open('/bin/sleep', 'rb').read())\n"
                                 "os.execv('/proc/self/fd/%d' % fd, ['sleep', '600'])\n"),
                  fromMemory});
    QVERIFY(memory.waitForStarted(30000));
    const auto runsFromMemory = [&] {
        return ProcessTable::read(ProcessTable::currentOwner())
            .value(memory.processId())
            .program.startsWith(QLatin1String("memfd:") + fromMemory);
    };
    QTRY_VERIFY_WITH_TIMEOUT(runsFromMemory(), 30000);

    QFuture<QStringList> listing = ProcessTable::runningProgramNames();
    QTRY_VERIFY_WITH_TIMEOUT(listing.isFinished(), 30000);
    const QStringList names = listing.result();
    QCOMPARE(names.count(a), 1);
    QCOMPARE(names.count(b), 1);
    QVERIFY(!names.join(u'\n').contains(QLatin1String("memfd:")));
    memory.kill();
    QVERIFY(memory.waitForFinished(30000));
    QVERIFY(std::adjacent_find(names.cbegin(), names.cend()) == names.cend());
    QVERIFY(std::is_sorted(names.cbegin(), names.cend(), [](const QString &x, const QString &y) {
        return x.compare(y, Qt::CaseInsensitive) < 0;
    }));
}

QTEST_GUILESS_MAIN(TestProgramRunWatch)
#include "tst_program_run_watch.moc"
