#include "body_decoder.h"

#include <QTest>

// Bodies declared UTF-16 or UTF-32: valid text in every byte order and form decodes, and every
// way of breaking those encodings is refused rather than patched over.
class TestBodyDecoder : public QObject {
    Q_OBJECT

private slots:
    void decodesUnicodeForms_data();
    void decodesUnicodeForms();
};

namespace {

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray result;
    for (int value : values)
        result.append(static_cast<char>(value));
    return result;
}

} // namespace

void TestBodyDecoder::decodesUnicodeForms_data() {
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<QString>("text");

    // "a", then U+1F600 as a surrogate pair.
    const QString grin = QStringLiteral(u"a\U0001F600");
    const auto decodes = [](const char *name, const char *charset, const QByteArray &body,
                            const QString &text) {
        QTest::newRow(name) << QByteArray(charset) << body << true << text;
    };
    const auto refuses = [](const char *name, const char *charset, const QByteArray &body) {
        QTest::newRow(name) << QByteArray(charset) << body << false << QString();
    };

    decodes("UTF-16LE", "utf-16le", bytes({'a', 0, 0x3D, 0xD8, 0x00, 0xDE}), grin);
    decodes("UTF-16BE", "UTF-16BE", bytes({0, 'a', 0xD8, 0x3D, 0xDE, 0x00}), grin);
    decodes("UTF-16 without a mark is little-endian", "utf-16", bytes({'{', 0, '}', 0}),
            QStringLiteral("{}"));
    decodes("UTF-16 marked big-endian", "utf16", bytes({0xFE, 0xFF, 0, '{', 0, '}'}),
            QStringLiteral("{}"));
    decodes("UTF-16 marked little-endian", "utf-16", bytes({0xFF, 0xFE, '{', 0, '}', 0}),
            QStringLiteral("{}"));
    decodes("UTF-16LE drops its own mark", "utf-16le", bytes({0xFF, 0xFE, '{', 0}),
            QStringLiteral("{"));
    decodes("UTF-16, empty", "utf-16", QByteArray(), QString(""));
    decodes("UTF-32LE", "utf-32le", bytes({'a', 0, 0, 0, 0x00, 0xF6, 0x01, 0x00}), grin);
    decodes("UTF-32BE", "utf_32be", bytes({0, 0, 0, 'a', 0x00, 0x01, 0xF6, 0x00}), grin);
    decodes("UTF-32 marked big-endian", "utf-32", bytes({0, 0, 0xFE, 0xFF, 0, 0, 0, '{'}),
            QStringLiteral("{"));
    decodes("UTF-32 without a mark is little-endian", "UTF-32", bytes({'{', 0, 0, 0}),
            QStringLiteral("{"));
    decodes("UTF-32, highest code point", "utf-32le", bytes({0xFF, 0xFF, 0x10, 0x00}),
            QString::fromUcs4(U"\U0010FFFF", 1));

    refuses("UTF-16, odd trailing byte", "utf-16le", bytes({'{', 0, '}', 0, '}'}));
    refuses("UTF-16, one byte", "utf-16", bytes({'{'}));
    refuses("UTF-16, high surrogate at the end", "utf-16le", bytes({'a', 0, 0x3D, 0xD8}));
    refuses("UTF-16, high surrogate before a letter", "utf-16be", bytes({0xD8, 0x3D, 0, 'a'}));
    refuses("UTF-16, low surrogate alone", "utf-16", bytes({0x00, 0xDE, 'a', 0}));
    refuses("UTF-32, beyond U+10FFFF", "utf-32le", bytes({0x00, 0x00, 0x11, 0x00}));
    // Qt's own decoder turns this one into a well-formed U+10000.
    refuses("UTF-32, far beyond U+10FFFF", "utf-32le", bytes({0x00, 0x00, 0x01, 0x04}));
    refuses("UTF-32, surrogate code points", "utf-32be",
            bytes({0, 0, 0xD8, 0x00, 0, 0, 0xDC, 0x00}));
    refuses("UTF-32, cut inside a unit", "utf-32", bytes({'{', 0, 0, 0, '}', 0}));
}

void TestBodyDecoder::decodesUnicodeForms() {
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, body);
    QFETCH(bool, decodes);
    for (const QByteArray &type : {QByteArray("application/json"), QByteArray("text/plain")}) {
        const auto text = BodyDecoder::decode(body, type + "; charset=" + charset);
        QCOMPARE(text.has_value(), decodes);
        if (decodes)
            QTEST(*text, "text");
    }
}

QTEST_GUILESS_MAIN(TestBodyDecoder)
#include "tst_body_decoder.moc"
