#include "decimal_integer.h"

#include <QTest>

#include <limits>
#include <optional>

// The reader of whole numbers that build numbers and version parts go through.
class TestDecimalInteger : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

void TestDecimalInteger::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint64>>("expected");

    using Value = std::optional<qint64>;
    QTest::newRow("digits") << QStringLiteral("1204") << Value(1204);
    QTest::newRow("white space around") << QStringLiteral(" \t42\n") << Value(42);
    QTest::newRow("signs") << QStringLiteral("-7") << Value(-7);
    QTest::newRow("plus") << QStringLiteral("+7") << Value(7);
    QTest::newRow("largest") << QStringLiteral("9223372036854775807")
                             << Value(std::numeric_limits<qint64>::max());
    QTest::newRow("too large") << QStringLiteral("9223372036854775808") << Value();
    QTest::newRow("empty") << QString() << Value();
    QTest::newRow("sign alone") << QStringLiteral("-") << Value();
    QTest::newRow("NUL inside") << QString::fromUtf16(u"12\u000034", 5) << Value();
    QTest::newRow("NUL after") << QString::fromUtf16(u"12\u0000", 3) << Value();
    QTest::newRow("space inside") << QStringLiteral("1 2") << Value();
    QTest::newRow("sign inside") << QStringLiteral("1-2") << Value();
    QTest::newRow("hexadecimal") << QStringLiteral("0x10") << Value();
    QTest::newRow("other digits") << QStringLiteral("١٢") << Value();
    QTest::newRow("decimal point") << QStringLiteral("3.0") << Value();
}

void TestDecimalInteger::parse() {
    QFETCH(QString, text);
    QFETCH(std::optional<qint64>, expected);
    QCOMPARE(DecimalInteger::parse(text), expected);
}

QTEST_APPLESS_MAIN(TestDecimalInteger)
#include "tst_decimal_integer.moc"
