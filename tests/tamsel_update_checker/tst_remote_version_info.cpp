#include "remote_version_info.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Reading a release manifest from parsed JSON.
class TestRemoteVersionInfo : public QObject {
    Q_OBJECT

private slots:
    void fromJson_data();
    void fromJson();
    void rejectsEveryTopLevelValueButAnObject();
};

namespace {

const QString sha =
    QStringLiteral("0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789ABCDEF");

} // namespace

void TestRemoteVersionInfo::fromJson_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QString>("version");
    QTest::addColumn<qint64>("build");
    QTest::addColumn<QString>("installerUrl");
    QTest::addColumn<qint64>("minBuild");
    QTest::addColumn<QString>("sha256");

    const auto fails = [](const char *name, const char *json) {
        QTest::newRow(name) << QByteArray(json) << false << QString() << qint64(0) << QString()
                            << qint64(0) << QString();
    };

    QTest::newRow("empty object") << QByteArray("{}") << true << "" << qint64(0) << "" << qint64(0)
                                  << "";
    QTest::newRow("windows release")
        << QByteArray(
               R"({"version":"1.4.2","windowsBuildNumber":17,)"
               R"("windowsInstallerUrl":"https://example.com/setup.exe","minWindowsBuild":12})")
        << true << "1.4.2" << qint64(17) << "https://example.com/setup.exe" << qint64(12) << "";
    QTest::newRow("every key of every platform")
        << QByteArray(R"({"version":"2.0.0","androidVersion":"1.9.0","webBuildNumber":3,)"
                      R"("androidBuildNumber":4,"apkUrl":"a.apk","windowsBuildNumber":5,)"
                      R"("windowsInstallerUrl":"w.exe","iosAppStoreId":"id1","releaseNotes":"n",)"
                      R"("minWebBuild":1,"minAndroidBuild":2,"minWindowsBuild":3})")
        << true << "2.0.0" << qint64(5) << "w.exe" << qint64(3) << "";
    QTest::newRow("empty version falls back to androidVersion")
        << QByteArray(R"({"version":"","androidVersion":"2.1.0"})") << true << "2.1.0" << qint64(0)
        << "" << qint64(0) << "";
    QTest::newRow("version wins over androidVersion")
        << QByteArray(R"({"version":"2.2.0","androidVersion":"2.1.0"})") << true << "2.2.0"
        << qint64(0) << "" << qint64(0) << "";
    QTest::newRow("blank version is not empty")
        << QByteArray(R"({"version":"  ","androidVersion":"2.1.0"})") << true << "  " << qint64(0)
        << "" << qint64(0) << "";
    QTest::newRow("null version, no androidVersion")
        << QByteArray(R"({"version":null})") << true << "" << qint64(0) << "" << qint64(0) << "";
    QTest::newRow("nulls take the defaults")
        << QByteArray(R"({"version":null,"androidVersion":null,"windowsBuildNumber":null,)"
                      R"("windowsInstallerUrl":null,"minWindowsBuild":null,"releaseNotes":null,)"
                      R"("minWebBuild":null,"windowsInstallerSha256":null})")
        << true << "" << qint64(0) << "" << qint64(0) << "";
    QTest::newRow("fractions truncate toward zero")
        << QByteArray(R"({"windowsBuildNumber":41.7,"minWindowsBuild":-3.5})") << true << ""
        << qint64(41) << "" << qint64(-3) << "";
    QTest::newRow("exponent") << QByteArray(R"({"windowsBuildNumber":1e3,"minWindowsBuild":-0.9})")
                              << true << "" << qint64(1000) << "" << qint64(0) << "";
    QTest::newRow("largest 64-bit integer")
        << QByteArray(R"({"windowsBuildNumber":9223372036854775807})") << true << ""
        << qint64(9223372036854775807) << "" << qint64(0) << "";
    QTest::newRow("other capitals are another key")
        << QByteArray(R"({"WindowsBuildNumber":41,"Version":"9.9.9","VERSION":5})") << true << ""
        << qint64(0) << "" << qint64(0) << "";
    QTest::newRow("unknown keys of any type")
        << QByteArray(R"({"version":"1.0.0","extra":[1,{"a":null}],"notes":5})") << true << "1.0.0"
        << qint64(0) << "" << qint64(0) << "";
    QTest::newRow("checksum") << QByteArray(QByteArray(R"({"windowsInstallerSha256":")") +
                                            sha.toLatin1() + R"("})")
                              << true << "" << qint64(0) << "" << qint64(0) << sha;

    fails("build number as a string", R"({"windowsBuildNumber":"41"})");
    fails("minimum build as a boolean", R"({"minWindowsBuild":true})");
    fails("version as a number", R"({"version":1.4})");
    fails("installer URL as an object", R"({"windowsInstallerUrl":{"url":"x"}})");
    fails("androidVersion as an array", R"({"androidVersion":["2.1.0"]})");
    fails("dropped: iosAppStoreId as a number", R"({"version":"1.0.0","iosAppStoreId":123})");
    fails("dropped: minWebBuild as a string", R"({"version":"1.0.0","minWebBuild":"3"})");
    fails("dropped: releaseNotes as a number", R"({"releaseNotes":5})");
    fails("dropped: apkUrl as a boolean", R"({"apkUrl":false})");
    fails("dropped: webBuildNumber as a string", R"({"webBuildNumber":"1"})");
    fails("dropped: androidBuildNumber as an object", R"({"androidBuildNumber":{}})");
    fails("dropped: minAndroidBuild as an array", R"({"minAndroidBuild":[1]})");
    fails("number beyond 64 bits", R"({"windowsBuildNumber":1e19})");
    fails("checksum too short", R"({"windowsInstallerSha256":"0123abcd"})");
    fails(
        "checksum with a non-hex digit",
        R"({"windowsInstallerSha256":"g123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"})");
    fails(
        "checksum padded",
        R"({"windowsInstallerSha256":" 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde"})");
    fails(
        "checksum followed by a line break",
        R"({"windowsInstallerSha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\n"})");
    fails(
        "checksum preceded by a line break",
        R"({"windowsInstallerSha256":"\n0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"})");
    fails(
        "checksum with 65 digits",
        R"({"windowsInstallerSha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0"})");
    fails("checksum as a number", R"({"windowsInstallerSha256":5})");
}

void TestRemoteVersionInfo::fromJson() {
    QFETCH(QByteArray, json);
    QFETCH(bool, parses);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);

    const auto info = RemoteVersionInfo::fromJson(document.object());
    QCOMPARE(info.has_value(), parses);
    if (!parses)
        return;
    QTEST(info->version, "version");
    QTEST(info->windowsBuildNumber, "build");
    QTEST(info->windowsInstallerUrl, "installerUrl");
    QTEST(info->minWindowsBuild, "minBuild");
    QTEST(info->windowsInstallerSha256.value_or(QString()), "sha256");
}

void TestRemoteVersionInfo::rejectsEveryTopLevelValueButAnObject() {
    const QJsonDocument array = QJsonDocument::fromJson(R"([{"version":"1.0.0"}])");
    QVERIFY(array.isArray());
    QVERIFY(!RemoteVersionInfo::fromJson(array.array()));
    for (const QJsonValue &value :
         {QJsonValue(QStringLiteral("{}")), QJsonValue(17), QJsonValue(true), QJsonValue(false),
          QJsonValue(QJsonValue::Null), QJsonValue(QJsonValue::Undefined)})
        QVERIFY2(!RemoteVersionInfo::fromJson(value), qPrintable(value.toVariant().toString()));
    QVERIFY(RemoteVersionInfo::fromJson(QJsonObject()));
}

QTEST_GUILESS_MAIN(TestRemoteVersionInfo)
#include "tst_remote_version_info.moc"
