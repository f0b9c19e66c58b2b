#include "installer_hash.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTest>

// The streaming SHA-256 against Qt's own, across block edges and however the data is fed.
class TestInstallerHash : public QObject {
    Q_OBJECT

private slots:
    void knownDigests_data();
    void knownDigests();
    void agreesWithQtForEveryLengthAndSplit();
};

void TestInstallerHash::knownDigests_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("digest");
    QTest::newRow("empty")
        << QByteArray()
        << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QTest::newRow("abc") << QByteArray("abc")
                         << QByteArray(
                                "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    QTest::newRow("two blocks")
        << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
        << QByteArray("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

void TestInstallerHash::knownDigests() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, digest);
    InstallerHash hash;
    hash.addData(input);
    QCOMPARE(hash.result().toHex(), digest);
}

void TestInstallerHash::agreesWithQtForEveryLengthAndSplit() {
    QRandomGenerator random(20261215);
    for (int length = 0; length <= 300; ++length) {
        QByteArray data(length, Qt::Uninitialized);
        for (char &byte : data)
            byte = char(random.bounded(256));
        const QByteArray expected = QCryptographicHash::hash(data, QCryptographicHash::Sha256);

        InstallerHash whole;
        whole.addData(data);
        QCOMPARE(whole.result(), expected);

        // Fed in uneven pieces, as a network delivers it.
        InstallerHash pieces;
        for (qsizetype at = 0; at < data.size();) {
            const qsizetype piece = std::min<qsizetype>(1 + random.bounded(70), data.size() - at);
            pieces.addData(QByteArrayView(data).sliced(at, piece));
            at += piece;
        }
        QVERIFY2(pieces.result() == expected, qPrintable(QStringLiteral("length %1").arg(length)));
    }
}

QTEST_APPLESS_MAIN(TestInstallerHash)
#include "tst_installer_hash.moc"
