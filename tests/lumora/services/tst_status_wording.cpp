#include "status_wording.h"

#include <QTest>

using namespace std::chrono;
using namespace std::chrono_literals;

class TestStatusWording : public QObject {
    Q_OBJECT

private slots:
    void formatRemaining_data();
    void formatRemaining();
};

void TestStatusWording::formatRemaining_data() {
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

void TestStatusWording::formatRemaining() {
    QFETCH(qint64, remaining);
    QFETCH(QString, expected);

    QCOMPARE(StatusWording::formatRemaining(microseconds(remaining)), expected);
}

QTEST_GUILESS_MAIN(TestStatusWording)

#include "tst_status_wording.moc"
