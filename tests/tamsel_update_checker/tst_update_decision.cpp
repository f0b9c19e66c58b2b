#include "body_decoder.h"
#include "tamsel_package_info.h"
#include "update_service_probe.h"

#include <QTest>

// The rules that decide a check: version order, which manifest is newest, whether the running
// build is outdated or must update, how the running build is read, how a body becomes text.
class TestUpdateDecision : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { TamselPackageInfo::setQuery({}); }
    void cmpSemver_data();
    void cmpSemver();
    void compare_data();
    void compare();
    void pickNewest_data();
    void pickNewest();
    void localIdentityReadsTheBuildNumber_data();
    void localIdentityReadsTheBuildNumber();
    void localIdentityFailsWithTheQuery();
    void decodesBodyByContentType_data();
    void decodesBodyByContentType();
};

namespace {

RemoteVersionInfo release(const QString &version, qint64 build, qint64 minBuild = 0) {
    return RemoteVersionInfo{version, build, QStringLiteral("https://example.com/setup.exe"),
                             minBuild, std::nullopt};
}

QCoro::Task<std::optional<TamselPackageInfo>> answer(std::optional<TamselPackageInfo> info) {
    co_return info;
}

} // namespace

void TestUpdateDecision::cmpSemver_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");

    QTest::newRow("equal") << "1.4.2"
                           << "1.4.2" << 0;
    QTest::newRow("parts compare as numbers") << "1.10.0"
                                              << "1.9.9" << 1;
    QTest::newRow("and the other way") << "1.9.9"
                                       << "1.10.0" << -1;
    QTest::newRow("missing parts are 0") << "1.2"
                                         << "1.2.0" << 0;
    QTest::newRow("longer list decides") << "1.0.0.1"
                                         << "1.0.0" << 1;
    QTest::newRow("first difference decides") << "2"
                                              << "1.99.99" << 1;
    QTest::newRow("pre-release part is 0") << "1.2.3-beta"
                                           << "1.2.0" << 0;
    QTest::newRow("letters make a part 0") << "1.2a"
                                           << "1.1" << -1;
    QTest::newRow("white space around parts") << "1. 2"
                                              << "1.2" << 0;
    QTest::newRow("tabs and blanks") << QStringLiteral("\t1 .2 ") << "1.2" << 0;
    QTest::newRow("empty text") << ""
                                << "0.0.0" << 0;
    QTest::newRow("empty part between dots") << "1..2"
                                             << "1.0.2" << 0;
    QTest::newRow("signs") << "+1.-1"
                           << "1.0" << -1;
    QTest::newRow("sign without digits") << "1.-"
                                         << "1.0" << 0;
    QTest::newRow("hexadecimal is not a number") << "1.0x10"
                                                 << "1.0" << 0;
    QTest::newRow("non-ASCII digits are not digits") << QStringLiteral("1.\u0662") << "1.2" << -1;
    QTest::newRow("largest 64-bit part") << "9223372036854775807"
                                         << "9223372036854775806" << 1;
    QTest::newRow("beyond 64 bits is 0") << "9223372036854775808"
                                         << "1" << -1;
    QTest::newRow("lowest 64-bit part") << "-9223372036854775808"
                                        << "-9223372036854775807" << -1;
}

void TestUpdateDecision::cmpSemver() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QCOMPARE(UpdateServiceProbe::cmpSemver(a, b), order);
    QCOMPARE(UpdateServiceProbe::cmpSemver(b, a), -order);
}

void TestUpdateDecision::compare_data() {
    QTest::addColumn<QString>("remoteVersion");
    QTest::addColumn<qint64>("remoteBuild");
    QTest::addColumn<qint64>("minBuild");
    QTest::addColumn<QString>("localVersion");
    QTest::addColumn<qint64>("localBuild");
    QTest::addColumn<UpdateStatus::Value>("status");
    QTest::addColumn<bool>("forced");

    const auto update = UpdateStatus::windowsUpdate;
    const auto current = UpdateStatus::upToDate;
    QTest::newRow("newer version")
        << "1.5.0" << qint64(1) << qint64(0) << "1.4.2" << qint64(17) << update << false;
    QTest::newRow("same version, newer build")
        << "1.4.2" << qint64(18) << qint64(0) << "1.4.2" << qint64(17) << update << false;
    QTest::newRow("same version and build")
        << "1.4.2" << qint64(17) << qint64(0) << "1.4.2" << qint64(17) << current << false;
    QTest::newRow("same version, older build")
        << "1.4.2" << qint64(16) << qint64(0) << "1.4.2" << qint64(17) << current << false;
    QTest::newRow("older version, higher build")
        << "1.4.1" << qint64(99) << qint64(0) << "1.4.2" << qint64(17) << current << false;
    QTest::newRow("newer and below the minimum")
        << "1.5.0" << qint64(20) << qint64(20) << "1.4.2" << qint64(17) << update << true;
    QTest::newRow("newer and at the minimum")
        << "1.5.0" << qint64(20) << qint64(17) << "1.4.2" << qint64(17) << update << false;
    QTest::newRow("below the minimum but not older")
        << "1.4.2" << qint64(17) << qint64(20) << "1.5.0" << qint64(17) << current << false;
    QTest::newRow("unreadable local build counts as 0")
        << "1.4.2" << qint64(1) << qint64(0) << "1.4.2" << qint64(0) << update << false;
}

void TestUpdateDecision::compare() {
    QFETCH(QString, remoteVersion);
    QFETCH(qint64, remoteBuild);
    QFETCH(qint64, minBuild);
    QFETCH(QString, localVersion);
    QFETCH(qint64, localBuild);
    QFETCH(UpdateStatus::Value, status);
    QFETCH(bool, forced);

    const auto decided = UpdateServiceProbe::compare(release(remoteVersion, remoteBuild, minBuild),
                                                     LocalIdentity{localVersion, localBuild});
    QCOMPARE(decided.first, status);
    QCOMPARE(decided.second, forced);
}

void TestUpdateDecision::pickNewest_data() {
    QTest::addColumn<QString>("stable"); // version/build, or empty when absent
    QTest::addColumn<QString>("test");
    QTest::addColumn<QString>("picked");

    QTest::newRow("neither") << ""
                             << ""
                             << "";
    QTest::newRow("stable only") << "1.0.0/5"
                                 << ""
                                 << "1.0.0/5";
    QTest::newRow("test only") << ""
                               << "1.1.0/6"
                               << "1.1.0/6";
    QTest::newRow("test has the higher version") << "1.0.0/9"
                                                 << "1.1.0/6"
                                                 << "1.1.0/6";
    QTest::newRow("stable has the higher version") << "1.2.0/5"
                                                   << "1.1.0/9"
                                                   << "1.2.0/5";
    QTest::newRow("same version, test build higher") << "1.0.0/5"
                                                     << "1.0.0/6"
                                                     << "1.0.0/6";
    QTest::newRow("same version, test build lower") << "1.0.0/5"
                                                    << "1.0.0/4"
                                                    << "1.0.0/5";
    QTest::newRow("equal versions by the rules") << "1.0/5"
                                                 << "1.0.0-rc/5"
                                                 << "1.0/5";
}

void TestUpdateDecision::pickNewest() {
    QFETCH(QString, stable);
    QFETCH(QString, test);
    const auto manifest = [](const QString &text) -> std::optional<RemoteVersionInfo> {
        if (text.isEmpty())
            return std::nullopt;
        return release(text.section(u'/', 0, 0), text.section(u'/', 1).toLongLong());
    };
    const auto newest = UpdateServiceProbe::pickNewest(manifest(stable), manifest(test));
    QTEST(newest ? newest->version + u'/' + QString::number(newest->windowsBuildNumber) : QString(),
          "picked");
}

void TestUpdateDecision::localIdentityReadsTheBuildNumber_data() {
    QTest::addColumn<QString>("buildNumber");
    QTest::addColumn<qint64>("build");

    QTest::newRow("digits") << "17" << qint64(17);
    QTest::newRow("white space around") << QStringLiteral(" \t17\n") << qint64(17);
    QTest::newRow("plus sign") << "+17" << qint64(17);
    QTest::newRow("minus sign") << "-3" << qint64(-3);
    QTest::newRow("leading zeros") << "007" << qint64(7);
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("blank") << "  " << qint64(0);
    QTest::newRow("trailing letters") << "17a" << qint64(0);
    QTest::newRow("inner blank") << "1 7" << qint64(0);
    QTest::newRow("fraction") << "17.0" << qint64(0);
    QTest::newRow("sign only") << "-" << qint64(0);
    QTest::newRow("largest") << "9223372036854775807" << qint64(9223372036854775807);
    QTest::newRow("too large") << "9223372036854775808" << qint64(0);
}

void TestUpdateDecision::localIdentityReadsTheBuildNumber() {
    QFETCH(QString, buildNumber);
    QFETCH(qint64, build);
    const TamselPackageInfo info{QStringLiteral(" 1.4.2-beta "), buildNumber};
    TamselPackageInfo::setQuery([info] { return answer(info); });

    const auto local = QCoro::waitFor(UpdateServiceProbe::localIdentity());
    QVERIFY(local);
    QCOMPARE(local->version, QStringLiteral(" 1.4.2-beta "));
    QCOMPARE(local->buildNumber, build);
}

void TestUpdateDecision::localIdentityFailsWithTheQuery() {
    TamselPackageInfo::setQuery([] { return answer(std::nullopt); });
    QVERIFY(!QCoro::waitFor(UpdateServiceProbe::localIdentity()));
}

void TestUpdateDecision::decodesBodyByContentType_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<QString>("text");

    const QByteArray eAcuteUtf8("\xC3\xA9");
    const QByteArray eAcuteLatin1("\xE9");
    const QString eAcute = QStringLiteral("é");
    const QString mojibake = QStringLiteral("Ã©");

    QTest::newRow("JSON without charset is UTF-8")
        << eAcuteUtf8 << QByteArray("application/json") << true << eAcute;
    QTest::newRow("JSON media type in capitals")
        << eAcuteUtf8 << QByteArray("Application/JSON ; foo=bar") << true << eAcute;
    QTest::newRow("JSON, invalid UTF-8")
        << QByteArray("{\xFF}") << QByteArray("application/json") << false << QString();
    QTest::newRow("JSON, UTF-8 cut short")
        << QByteArray("ab\xC3") << QByteArray("application/json") << false << QString();
    QTest::newRow("JSON, overlong UTF-8")
        << QByteArray("\xC0\xAF") << QByteArray("application/json") << false << QString();
    QTest::newRow("JSON declared Latin-1")
        << eAcuteLatin1 << QByteArray("application/json; charset=ISO-8859-1") << true << eAcute;
    QTest::newRow("JSON with an unknown charset is Latin-1")
        << eAcuteUtf8 << QByteArray("application/json; charset=no-such-code") << true << mojibake;
    QTest::newRow("JSON declared UTF-16LE")
        << QByteArray("{\0}\0", 4) << QByteArray("application/json;charset=utf-16le") << true
        << QStringLiteral("{}");
    QTest::newRow("text without charset is Latin-1")
        << eAcuteUtf8 << QByteArray("text/plain") << true << mojibake;
    QTest::newRow("text, Latin-1 byte")
        << eAcuteLatin1 << QByteArray("text/plain") << true << eAcute;
    QTest::newRow("no content type is Latin-1")
        << QByteArray("\xFF") << QByteArray() << true << QStringLiteral("ÿ");
    QTest::newRow("text declared UTF-8, quoted")
        << eAcuteUtf8 << QByteArray("text/plain; Charset=\"UTF-8\"") << true << eAcute;
    QTest::newRow("text declared UTF-8, invalid bytes")
        << QByteArray("\xE9t\xE9") << QByteArray("text/plain; charset=utf-8") << false << QString();
    QTest::newRow("empty charset is Latin-1")
        << eAcuteUtf8 << QByteArray("text/plain; charset=") << true << mojibake;
}

void TestUpdateDecision::decodesBodyByContentType() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, decodes);
    const auto text = BodyDecoder::decode(body, contentType);
    QCOMPARE(text.has_value(), decodes);
    if (decodes)
        QTEST(*text, "text");
}

QTEST_GUILESS_MAIN(TestUpdateDecision)
#include "tst_update_decision.moc"
