#include "status_card_text.h"

#include <QTest>

using namespace std::chrono;
using namespace std::chrono_literals;

class TestStatusCardText : public QObject {
    Q_OBJECT

private slots:
    void countdown();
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
}

QTEST_GUILESS_MAIN(TestStatusCardText)

#include "tst_status_card_text.moc"
