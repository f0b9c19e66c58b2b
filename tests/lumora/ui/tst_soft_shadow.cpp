#include "soft_shadow.h"

#include <QtTest>

// The status dot's glow: the shadow of a circle, grown and blurred, in the colour asked for.
class TestSoftShadow : public QObject {
    Q_OBJECT

private slots:
    void shape_data();
    void shape();
    void hardEdgeWithoutBlur();
};

namespace {

constexpr QRgb glowColour = 0x8815803D;

int alphaAt(const QImage &picture, int x, int y) {
    return qAlpha(picture.pixel(x, y));
}

} // namespace

void TestSoftShadow::shape_data() {
    QTest::addColumn<int>("side");
    QTest::addColumn<qreal>("diameter");
    QTest::addColumn<qreal>("spread");
    QTest::addColumn<qreal>("blurRadius");

    QTest::newRow("status dot") << 54 << 14.0 << 1.0 << 10.0;
    QTest::newRow("status dot at 2x") << 108 << 28.0 << 2.0 << 20.0;
    QTest::newRow("no spread, light blur") << 30 << 14.0 << 0.0 << 3.0;
}

// Densest at the centre, fading evenly in every direction to nothing at the picture's edge,
// and every shaded pixel the asked-for colour.
void TestSoftShadow::shape() {
    QFETCH(int, side);
    QFETCH(qreal, diameter);
    QFETCH(qreal, spread);
    QFETCH(qreal, blurRadius);

    const QImage picture =
        SoftShadow::render(side, diameter, spread, blurRadius, QColor::fromRgba(glowColour));
    QCOMPARE(picture.size(), QSize(side, side));

    const int centre = side / 2;
    QVERIFY(alphaAt(picture, centre, centre) > 0);
    QVERIFY(alphaAt(picture, centre, centre) <= qAlpha(glowColour));
    for (int x = centre; x + 1 < side; ++x)
        QVERIFY2(alphaAt(picture, x + 1, centre) <= alphaAt(picture, x, centre),
                 qPrintable(QStringLiteral("alpha rises at x = %1").arg(x + 1)));
    QVERIFY(alphaAt(picture, side - 1, centre) <= 2);
    QVERIFY(alphaAt(picture, 0, 0) <= 1);

    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int alpha = alphaAt(picture, x, y);
            QVERIFY(qAbs(alpha - alphaAt(picture, side - 1 - x, y)) <= 1);
            QVERIFY(qAbs(alpha - alphaAt(picture, y, x)) <= 1);
            if (alpha >= 32) {
                const QRgb colour = qUnpremultiply(picture.pixel(x, y));
                QVERIFY(qAbs(qRed(colour) - qRed(glowColour)) <= 4);
                QVERIFY(qAbs(qGreen(colour) - qGreen(glowColour)) <= 4);
                QVERIFY(qAbs(qBlue(colour) - qBlue(glowColour)) <= 4);
            }
        }
    }
}

// Without blur the shadow is the grown circle itself: full colour inside, nothing outside.
void TestSoftShadow::hardEdgeWithoutBlur() {
    const QImage picture = SoftShadow::render(20, 14, 1, 0, QColor::fromRgba(glowColour));
    QCOMPARE(alphaAt(picture, 10, 10), qAlpha(glowColour));
    QCOMPARE(alphaAt(picture, 10, 3), qAlpha(glowColour)); // 7 from the centre, inside 8
    QCOMPARE(alphaAt(picture, 10, 1), 0);                  // 9 from the centre
    QCOMPARE(alphaAt(picture, 0, 0), 0);
}

QTEST_GUILESS_MAIN(TestSoftShadow)
#include "tst_soft_shadow.moc"
