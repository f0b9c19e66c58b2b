#include "status_card_text.h"

#include <QLocale>
#include <QTest>

using namespace std::chrono;
using namespace std::chrono_literals;

class TestStatusCardText : public QObject {
    Q_OBJECT

private slots:
    void countdown();
    void ruleLine_data();
    void ruleLine();
};

void TestStatusCardText::countdown() {
    // No countdown runs: the screen shows no line at all.
    QVERIFY(StatusCardText::countdown(QVariant()).isEmpty());

    // The controller hands microseconds over as a 64-bit number.
    const QVariant thirtyMinutes = QVariant::fromValue<qint64>(microseconds(30min).count());
    QCOMPARE(StatusCardText::countdown(thirtyMinutes), QStringLiteral("Releases in 30m 0s"));
    const QVariant eightHours = QVariant::fromValue<qint64>(microseconds(8h).count());
    QVERIFY(StatusCardText::countdown(eightHours).startsWith(QStringLiteral("Releases in ")));
    QCOMPARE(StatusCardText::countdown(eightHours), QStringLiteral("Releases in 8h 0m"));

    // A hold that ends with a process, alone and with a time.
    const QVariant pid = QVariant::fromValue<qint64>(4242);
    QCOMPARE(StatusCardText::countdown(QVariant(), pid),
             QStringLiteral("Releases when process 4242 ends"));
    QCOMPARE(StatusCardText::countdown(thirtyMinutes, pid),
             QStringLiteral("Releases when process 4242 ends or in 30m 0s"));

    // A hold until a time shows the moment, in the system's own short form, and the time left;
    // a moment on another day names the day too.
    const QLocale system = QLocale::system();
    const QDateTime soon = QDateTime::currentDateTime().addSecs(1800);
    const QString at = soon.date() == QDate::currentDate()
                           ? system.toString(soon.time(), QLocale::ShortFormat)
                           : system.toString(soon, QLocale::ShortFormat);
    QCOMPARE(StatusCardText::countdown(thirtyMinutes, QVariant(), soon),
             QStringLiteral("Releases at %1 (in 30m 0s)").arg(at));
    QCOMPARE(StatusCardText::countdown(thirtyMinutes, pid, soon),
             QStringLiteral("Releases when process 4242 ends or at %1 (in 30m 0s)").arg(at));
    const QDateTime later = QDateTime::currentDateTime().addDays(2);
    QCOMPARE(StatusCardText::countdown(eightHours, QVariant(), later),
             QStringLiteral("Releases at %1 (in 8h 0m)")
                 .arg(system.toString(later, QLocale::ShortFormat)));
}

void TestStatusCardText::ruleLine_data() {
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<QString>("heldBack");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a program holds") << "rule"
                                     << "blender" << false << false << ""
                                     << "Keeping awake while blender runs";
    QTest::newRow("a full-screen window holds") << "fullScreen"
                                                << "" << false << false << ""
                                                << "Keeping awake while a window is full screen";
    QTest::newRow("paused for a program") << ""
                                          << "blender" << true << false << ""
                                          << "Rules paused until blender ends";
    QTest::newRow("paused for a full-screen window")
        << ""
        << "" << true << false << ""
        << "Rules paused until the window leaves full screen";
    // The user's own hold keeps its countdown line, paused rules or not.
    QTest::newRow("the user's hold while paused") << "manual"
                                                  << "blender" << true << false << ""
                                                  << "";
    QTest::newRow("a process hold") << "process"
                                    << "" << false << false << ""
                                    << "";
    QTest::newRow("after the program ended") << "rule"
                                             << "blender" << false << true << ""
                                             << "Keeping awake a little longer: blender ended";
    QTest::newRow("held back for a program")
        << ""
        << "blender" << false << false << "the battery is at 19 %"
        << "blender runs, but the battery is at 19 %";
    QTest::newRow("held back for a full-screen window")
        << ""
        << "" << false << false << "the computer runs on battery"
        << "A window is full screen, but the computer runs on battery";
    // Paused rules say so rather than the limit.
    QTest::newRow("paused and held back") << ""
                                          << "blender" << true << false << "the battery is at 19 %"
                                          << "Rules paused until blender ends";
    QTest::newRow("nothing") << ""
                             << "" << false << false << ""
                             << "";
}

void TestStatusCardText::ruleLine() {
    QFETCH(QString, reason);
    QFETCH(QString, rule);
    QFETCH(bool, paused);
    QFETCH(bool, ended);
    QFETCH(QString, heldBack);
    QFETCH(QString, expected);

    QCOMPARE(StatusCardText::ruleLine(reason, rule, paused, ended, heldBack), expected);
}

QTEST_GUILESS_MAIN(TestStatusCardText)

#include "tst_status_card_text.moc"
