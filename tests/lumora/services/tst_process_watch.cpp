#include "process_watch.h"
#include "waiting_process.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <future>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

qint64 currentThreadId() {
#ifdef Q_OS_WIN
    return GetCurrentThreadId();
#else
    return ::gettid();
#endif
}

} // namespace

// What --while-pid may name, and the end of what it names.
class TestProcessWatch : public QObject {
    Q_OBJECT

private slots:
    void onlyProcessesExist();
    void tellsWhenTheProcessEnds();
};

void TestProcessWatch::onlyProcessesExist() {
    const qint64 self = QCoreApplication::applicationPid();
    QVERIFY(ProcessWatch::exists(self));
    // Another thread's id: kill() would take it for this process, which would end the hold
    // the moment it began; on Windows threads and processes share their ids.
    std::promise<qint64> threadId;
    std::promise<void> done;
    std::thread thread([&] {
        threadId.set_value(currentThreadId());
        done.get_future().wait();
    });
    const qint64 tid = threadId.get_future().get();
    QVERIFY(tid != self);
    QVERIFY(!ProcessWatch::exists(tid));
    done.set_value();
    thread.join();

    QProcess ended;
    waiting_process::startEnding(ended);
    QVERIFY(ended.waitForFinished());
    // The last one is this process's id plus 2^32, which a 32-bit process id would cut down to
    // this process.
    for (const qint64 pid : {qint64(0), qint64(-1), ended.processId(), qint64(1) << 32 | self})
        QVERIFY2(!ProcessWatch::exists(pid), qPrintable(QString::number(pid)));
}

void TestProcessWatch::tellsWhenTheProcessEnds() {
    QProcess waiting;
    waiting_process::startWaiting(waiting);
    QVERIFY(waiting.waitForStarted());
    ProcessWatch watch(waiting.processId());
    QSignalSpy ended(&watch, &ProcessWatch::ended);
    QVERIFY(ended.isEmpty());
    waiting.kill();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
}

QTEST_GUILESS_MAIN(TestProcessWatch)
#include "tst_process_watch.moc"
