#include "process_watch.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <future>

#include <unistd.h>

// What --while-pid may name, and the end of what it names.
class TestProcessWatch : public QObject {
    Q_OBJECT

private slots:
    void onlyProcessesExist();
    void tellsWhenTheProcessEnds();
};

void TestProcessWatch::onlyProcessesExist() {
    QVERIFY(ProcessWatch::exists(::getpid()));
    // Another thread's id: kill() would take it for this process, which would end the hold
    // the moment it began.
    std::promise<pid_t> threadId;
    std::promise<void> done;
    std::thread thread([&] {
        threadId.set_value(::gettid());
        done.get_future().wait();
    });
    const pid_t tid = threadId.get_future().get();
    QVERIFY(tid != ::getpid());
    QVERIFY(!ProcessWatch::exists(tid));
    done.set_value();
    thread.join();

    QProcess ended;
    ended.start(QStringLiteral("true"));
    QVERIFY(ended.waitForFinished());
    for (const qint64 pid : {qint64(0), qint64(-1), ended.processId(), qint64(1) << 32 | 1})
        QVERIFY2(!ProcessWatch::exists(pid), qPrintable(QString::number(pid)));
}

void TestProcessWatch::tellsWhenTheProcessEnds() {
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(sleeper.waitForStarted());
    ProcessWatch watch(sleeper.processId());
    QSignalSpy ended(&watch, &ProcessWatch::ended);
    QVERIFY(ended.isEmpty());
    sleeper.kill();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
}

QTEST_GUILESS_MAIN(TestProcessWatch)
#include "tst_process_watch.moc"
