#include "status_notifier_item.h"

#include <QColor>
#include <QImage>
#include <QTest>

// The icon's pixels as a panel reads them off the bus: A, R, G, B, in that order, not
// premultiplied, row by row.
class TestStatusNotifierItem : public QObject {
    Q_OBJECT

private slots:
    void pixelBytes_data();
    void pixelBytes();
};

void TestStatusNotifierItem::pixelBytes_data() {
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QByteArray>("expected");

    QImage opaque(2, 1, QImage::Format_ARGB32);
    opaque.setPixelColor(0, 0, QColor(0xff, 0x00, 0x00));
    opaque.setPixelColor(1, 0, QColor(0x00, 0x80, 0x01));
    QTest::newRow("opaque, two pixels") << opaque
                                        << QByteArray::fromHex("ffff0000"
                                                               "ff008001");

    // What QIcon hands out: premultiplied, so a half-transparent blue is stored as half blue.
    QImage translucent(1, 2, QImage::Format_ARGB32_Premultiplied);
    translucent.setPixelColor(0, 0, QColor(0x00, 0x00, 0xff, 0x80));
    translucent.setPixelColor(0, 1, QColor(0x00, 0x00, 0x00, 0x00));
    QTest::newRow("translucent, premultiplied") << translucent
                                                << QByteArray::fromHex("800000ff"
                                                                       "00000000");
}

void TestStatusNotifierItem::pixelBytes() {
    QFETCH(QImage, image);
    QFETCH(QByteArray, expected);

    const ItemPixmap pixmap = StatusNotifierItem::pixmap(image);
    QCOMPARE(pixmap.width, image.width());
    QCOMPARE(pixmap.height, image.height());
    QCOMPARE(pixmap.bytes.toHex(), expected.toHex());
}

QTEST_GUILESS_MAIN(TestStatusNotifierItem)

#include "tst_status_notifier_item.moc"
