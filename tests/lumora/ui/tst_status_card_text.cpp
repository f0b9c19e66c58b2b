#include "status_card_text.h"

#include <QLocale>
#include <QTest>

using namespace std::chrono;
using namespace std::chrono_literals;

class TestStatusCardText : public QObject {
    Q_OBJECT

private slots:
    void formatRemaining_data();
    void formatRemaining();
    void countdown();
};

void TestStatusCardText::formatRemaining_data() {
    QTest::addColumn<qint64>("remaining");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char *name, microseconds remaining, const char *expected) {
        QTest::newRow(name) << qint64(remaining.count()) << QString::fromUtf8(expected);
    };

    // The whole hours and minutes while an hour or more is left.
    row("8 h", 8h, "8h 0m");
    row("8 h plus just under a second", 8h + 999999us, "8h 0m");
    row("7 h 59 min 59 s", 7h + 59min + 59s, "7h 59m");
    row("1 h 0 min 30 s", 1h + 30s, "1h 0m");
    row("1 h less a microsecond", 1h - 1us, "59m 59s");
    // Minutes and seconds below an hour.
    row("30 min", 30min, "30m 0s");
    row("29 min 59 s", 29min + 59s, "29m 59s");
    row("29 min 59.999999 s", 29min + 59s + 999999us, "29m 59s");
    row("1 min 5 s", 1min + 5s, "1m 5s");
    row("1 min exactly", 1min, "1m 0s");
    // Seconds alone below a minute, never rounded up.
    row("59 s", 59s, "59s");
    row("59.999999 s", 59s + 999999us, "59s");
    row("1 s", 1s, "1s");
    row("half a second", 500ms, "0s");
    row("nothing left", 0us, "0s");
}

void TestStatusCardText::formatRemaining() {
    QFETCH(qint64, remaining);
    QFETCH(QString, expected);

    QCOMPARE(StatusCardText::formatRemaining(microseconds(remaining)), expected);
}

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

QTEST_GUILESS_MAIN(TestStatusCardText)

#include "tst_status_card_text.moc"
