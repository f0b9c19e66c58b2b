#include "update_build_settings.h"
#include "update_config.h"

#include <QTest>

// Where the release manifests are looked for.
class TestUpdateConfig : public QObject {
    Q_OBJECT

private slots:
    void objectPathIsOneEncodedComponent_data();
    void objectPathIsOneEncodedComponent();
    void lumoraReadsItsManifestsFromTheBucket();
    void manifestUrlsTakeEndpointAndBucketAsTheyAre();
};

// The folder name is the text under test: the manifest URL carries the object path
// "releases/<text>/version.json" as one component, encoded as encodeURIComponent does.
void TestUpdateConfig::objectPathIsOneEncodedComponent_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");

    const QString alphanumerics =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QTest::newRow("letters and digits") << alphanumerics << alphanumerics;
    QTest::newRow("unreserved marks") << "-_.!~*'()"
                                      << "-_.!~*'()";
    QTest::newRow("slashes") << "releases/lumora/version.json"
                             << "releases%2Flumora%2Fversion.json";
    QTest::newRow("reserved characters") << ":/?#[]@$&+,;="
                                         << "%3A%2F%3F%23%5B%5D%40%24%26%2B%2C%3B%3D";
    QTest::newRow("percent, space, quote, backslash") << "% \"\\"
                                                      << "%25%20%22%5C";
    QTest::newRow("other ASCII marks") << "<>^`{|}"
                                       << "%3C%3E%5E%60%7B%7C%7D";
    QTest::newRow("control characters") << QStringLiteral("\t\n") + QChar(0x7F) << "%09%0A%7F";
    QTest::newRow("two-byte UTF-8") << QStringLiteral("é/ß") << "%C3%A9%2F%C3%9F";
    QTest::newRow("three-byte UTF-8") << QStringLiteral("€—") << "%E2%82%AC%E2%80%94";
    QTest::newRow("four-byte UTF-8") << QStringLiteral("a😀b") << "a%F0%9F%98%80b";
    QTest::newRow("empty") << ""
                           << "";
}

void TestUpdateConfig::objectPathIsOneEncodedComponent() {
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    const UpdateConfig config(text, QStringLiteral("com.example.app"), QString(),
                              AndroidUpdateChannel::apk, QStringLiteral("bucket"),
                              QStringLiteral("https://storage.example.com"));
    QCOMPARE(config.versionJsonUrl(),
             QStringLiteral("https://storage.example.com/v0/b/bucket/o/releases%2F") + encoded +
                 QStringLiteral("%2Fversion.json?alt=media"));
}

void TestUpdateConfig::lumoraReadsItsManifestsFromTheBucket() {
    const UpdateConfig config = UpdateConfig::lumora();
    QCOMPARE(config.appSlug(), QStringLiteral("lumora"));
    QCOMPARE(config.applicationId(), QString::fromUtf8(UpdateBuildSettings::applicationId));
    QVERIFY(config.appStoreId().isEmpty());
    QCOMPARE(config.androidChannel(), AndroidUpdateChannel::apk);
    QCOMPARE(config.storageBucket(), QString::fromUtf8(UpdateBuildSettings::storageBucket));

    const QString base = QString::fromUtf8(UpdateBuildSettings::storageEndpoint) +
                         QStringLiteral("/v0/b/") + config.storageBucket() + QStringLiteral("/o/");
    QCOMPARE(config.versionJsonUrl(), base + "releases%2Flumora%2Fversion.json?alt=media");
    QCOMPARE(config.testVersionJsonUrl(),
             base + "releases%2Flumora%2Ftest%2Fversion.json?alt=media");
    QVERIFY(config.versionJsonUrl().startsWith(u"https://"));
}

void TestUpdateConfig::manifestUrlsTakeEndpointAndBucketAsTheyAre() {
    const UpdateConfig config(QStringLiteral("my app"), QStringLiteral("com.example.app"),
                              QStringLiteral("123"), AndroidUpdateChannel::playStore,
                              QStringLiteral("bucket.with-dots_and~"),
                              QStringLiteral("http://127.0.0.1:8080"));
    QCOMPARE(config.versionJsonUrl(),
             QStringLiteral("http://127.0.0.1:8080/v0/b/bucket.with-dots_and~/o/"
                            "releases%2Fmy%20app%2Fversion.json?alt=media"));
    QCOMPARE(config.testVersionJsonUrl(),
             QStringLiteral("http://127.0.0.1:8080/v0/b/bucket.with-dots_and~/o/"
                            "releases%2Fmy%20app%2Ftest%2Fversion.json?alt=media"));
}

QTEST_GUILESS_MAIN(TestUpdateConfig)
#include "tst_update_config.moc"
