#include "settings_sandbox.h"
#include "storage_server.h"
#include "tamsel_package_info.h"
#include "update_service_probe.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// The update check against a storage server on this computer: how one manifest is fetched,
// and what a check decides from the manifests it gets.
class TestUpdateCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fetchesOneManifest_data();
    void fetchesOneManifest();
    void refusesAnUntrustedCertificate();
    void refusesAPlainAddressElsewhere();
    void checkDecides_data();
    void checkDecides();
    void checksThatLearnNothingChangeNothing();
    void initRunsOnceThenChecksEveryPeriod();

private:
    std::unique_ptr<StorageServer> m_server;
};

namespace {

QCoro::Task<std::optional<TamselPackageInfo>> answer(std::optional<TamselPackageInfo> info) {
    co_return info;
}

void runningAs(const QString &version, const QString &buildNumber) {
    const TamselPackageInfo info{version, buildNumber};
    TamselPackageInfo::setQuery([info] { return answer(info); });
}

QByteArray compact(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject release(const QString &version, int build, int minBuild = 0,
                    const QString &installer = QStringLiteral("https://example.com/setup.exe")) {
    return {{"version", version},
            {"windowsBuildNumber", build},
            {"minWindowsBuild", minBuild},
            {"windowsInstallerUrl", installer}};
}

// A manifest as the storage service sends it.
QJsonObject served(const QJsonObject &manifest) {
    return {{"contentType", "application/json"}, {"body", QString::fromUtf8(compact(manifest))}};
}

QJsonObject servedBytes(const QByteArray &body, const char *contentType) {
    QJsonObject response{{"bodyHex", QString::fromLatin1(body.toHex())}};
    if (contentType)
        response.insert("contentType", contentType);
    return response;
}

UpdateEnvironment environmentFor(const StorageServer &server,
                                 std::chrono::milliseconds period = 4h) {
    UpdateEnvironment environment;
    environment.config = localConfig(server.origin());
    environment.fetchDeadline = 1s;
    environment.checkPeriod = period;
    return environment;
}

} // namespace

void TestUpdateCheck::initTestCase() {
    m_server = std::make_unique<StorageServer>();
    QVERIFY(m_server->isRunning());
}

void TestUpdateCheck::init() {
    m_server->reset();
}

void TestUpdateCheck::cleanup() {
    TamselPackageInfo::setQuery({});
}

void TestUpdateCheck::fetchesOneManifest_data() {
    QTest::addColumn<QJsonObject>("routes");
    QTest::addColumn<bool>("fetched");
    QTest::addColumn<QString>("version");

    const QJsonObject manifest = served(release(QStringLiteral("1.4.2"), 17));
    const auto row = [&](const char *name, const QJsonObject &response, const char *version) {
        QTest::newRow(name) << QJsonObject{{stableManifestTarget, response}} << (version != nullptr)
                            << QString::fromUtf8(version ? version : "");
    };
    const auto withStatus = [&](int status) {
        QJsonObject response = manifest;
        response.insert("status", status);
        return response;
    };
    const auto chain = [&](const char *name, int redirects, const char *version) {
        QTest::newRow(name) << QJsonObject{{stableManifestTarget,
                                            QJsonObject{{"redirects", redirects},
                                                        {"to", "/elsewhere/version.json"}}},
                                           {"/elsewhere/version.json", manifest}}
                            << (version != nullptr) << QString::fromUtf8(version ? version : "");
    };

    row("200", manifest, "1.4.2");
    row("404", withStatus(404), nullptr);
    row("500", withStatus(500), nullptr);
    row("201 is not 200", withStatus(201), nullptr);
    chain("five redirects are followed", 5, "1.4.2");
    chain("a sixth redirect is not", 6, nullptr);
    row("redirect to plain HTTP elsewhere",
        QJsonObject{{"location", "http://updates.example.com/version.json"}}, nullptr);

    QJsonObject slow = served(release(QStringLiteral("1.4.2"), 17));
    slow.insert("trickle", QJsonObject{{"chunk", 16}, {"delayMs", 20}});
    row("slow, inside the deadline", slow, "1.4.2");
    // A byte every 100 ms never looks idle, but the whole body would take 12 s.
    QJsonObject trickling = served(release(QStringLiteral("1.4.2"), 17));
    trickling.insert("trickle", QJsonObject{{"chunk", 1}, {"delayMs", 100}});
    row("trickles past the deadline", trickling, nullptr);
    QJsonObject dropped = manifest;
    dropped.insert("dropAfter", 10);
    row("connection dropped mid-body", dropped, nullptr);
    QJsonObject unannounced = manifest;
    unannounced.insert("noLength", true);
    row("no Content-Length", unannounced, "1.4.2");
    QJsonObject zipped = manifest;
    zipped.insert("gzip", true);
    row("gzip-encoded", zipped, "1.4.2");

    row("JSON without charset is UTF-8",
        servedBytes(QByteArray(R"({"version":"2.0.0-)") + "\xCE\xB2\"}", "application/json"),
        "2.0.0-β");
    row("text without charset is Latin-1",
        servedBytes(QByteArray(R"({"version":"2.0.0-)") + "\xE9\"}", "text/plain"), "2.0.0-é");
    row("no content type is Latin-1",
        servedBytes(QByteArray(R"({"version":"2.0.0-)") + "\xCE\xB2\"}", nullptr), "2.0.0-Î²");
    row("invalid UTF-8 under charset=utf-8",
        servedBytes(QByteArray(R"({"version":"2.0.0-)") + "\xE9\"}",
                    "application/json; charset=utf-8"),
        nullptr);
    row("invalid UTF-8 in JSON without charset",
        servedBytes(QByteArray("{\"version\":\"2.0.0\",\"releaseNotes\":\"\xFF\"}"),
                    "application/json"),
        nullptr);
    row("not JSON", servedBytes("version=1.4.2", "application/json"), nullptr);
    row("empty body", servedBytes("", "application/json"), nullptr);
    row("top-level array", servedBytes(R"([{"version":"1.4.2"}])", "application/json"), nullptr);
    row("number written as a string",
        servedBytes(R"({"version":"1.4.2","windowsBuildNumber":"17"})", "application/json"),
        nullptr);
}

void TestUpdateCheck::fetchesOneManifest() {
    QFETCH(QJsonObject, routes);
    QFETCH(bool, fetched);
    for (auto route = routes.begin(); route != routes.end(); ++route)
        m_server->serve(route.key(), route.value().toObject());
    UpdateService service(environmentFor(*m_server));

    QElapsedTimer clock;
    clock.start();
    const auto result = QCoro::waitFor(
        UpdateServiceProbe::fetchRemote(service, m_server->url(stableManifestTarget)));
    QVERIFY2(result.ok() == fetched, qPrintable(result.reason()));
    if (fetched)
        QTEST(result.value()->version, "version");
    // One deadline of 1 s, with room for a machine whose cores are both busy: still below the
    // 12 s that the trickling answer takes.
    QVERIFY(clock.elapsed() < 10000);
    // Nothing but this computer was asked.
    QVERIFY(!m_server->requests().isEmpty());
}

void TestUpdateCheck::refusesAPlainAddressElsewhere() {
    UpdateService service(environmentFor(*m_server));
    const QString address = QStringLiteral("http://updates.example.com/version.json");
    const auto result = QCoro::waitFor(UpdateServiceProbe::fetchRemote(service, address));
    QVERIFY(!result.ok());
    QCOMPARE(result.reason(), QStringLiteral("refused address ") + address);
    QVERIFY(m_server->requests().isEmpty());
}

void TestUpdateCheck::refusesAnUntrustedCertificate() {
    QVERIFY(QSslSocket::supportsSsl());
    StorageServer secure(StorageServer::https);
    QVERIFY(secure.isRunning());
    secure.serve(stableManifestTarget, served(release(QStringLiteral("1.4.2"), 17)));
    UpdateService service(environmentFor(secure));

    const auto result =
        QCoro::waitFor(UpdateServiceProbe::fetchRemote(service, secure.url(stableManifestTarget)));
    QVERIFY(!result.ok());

    // The server itself is sound: a client that trusts its certificate gets the manifest.
    QFile certificateFile(secure.certificatePath());
    QVERIFY(certificateFile.open(QIODevice::ReadOnly));
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.setCaCertificates(QSslCertificate::fromData(certificateFile.readAll()));
    QNetworkRequest request(QUrl(secure.url(stableManifestTarget)));
    request.setSslConfiguration(trusting);
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait());
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QVERIFY(reply->readAll().contains("1.4.2"));
}

void TestUpdateCheck::checkDecides_data() {
    QTest::addColumn<QByteArray>("prefs");
    QTest::addColumn<QJsonObject>("stable"); // empty: not found
    QTest::addColumn<QJsonObject>("test");
    QTest::addColumn<QString>("localVersion");
    QTest::addColumn<QString>("localBuild");
    QTest::addColumn<UpdateStatus::Value>("status");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<bool>("isTestBuild");
    QTest::addColumn<QString>("latest"); // installer URL of the newest manifest, empty when none
    QTest::addColumn<QStringList>("requested");

    const QByteArray optedIn("[General]\ntamsel_receive_test_builds=true\n");
    const QJsonObject none;
    const QStringList both{stableManifestTarget, testManifestTarget};
    const QStringList stableOnly{stableManifestTarget};
    const auto update = UpdateStatus::windowsUpdate;
    const auto current = UpdateStatus::upToDate;
    const auto r = [](const char *version, int build, int minBuild, const char *installer) {
        return release(QString::fromLatin1(version), build, minBuild,
                       QString::fromLatin1(installer));
    };

    QTest::newRow("stable newer; test channel never asked without the opt-in")
        << QByteArray() << r("1.5.0", 20, 0, "s.exe") << r("9.0.0", 90, 0, "t.exe") << "1.4.2"
        << "17" << update << false << false << "s.exe" << stableOnly;
    QTest::newRow("below the minimum of a newer release")
        << QByteArray() << r("1.5.0", 20, 20, "s.exe") << none << "1.4.2"
        << "17" << update << true << false << "s.exe" << stableOnly;
    QTest::newRow("newer version, below the minimum")
        << QByteArray() << r("1.4.2", 17, 20, "s.exe") << none << "1.5.0"
        << "17" << current << false << false << "s.exe" << stableOnly;
    QTest::newRow("same release") << QByteArray() << r("1.4.2", 17, 0, "s.exe") << none << "1.4.2"
                                  << "17" << current << false << false << "s.exe" << stableOnly;
    QTest::newRow("unreadable build number is 0")
        << QByteArray() << r("1.4.2", 1, 0, "s.exe") << none << "1.4.2"
        << "" << update << false << false << "s.exe" << stableOnly;
    QTest::newRow("running build above the stable one")
        << QByteArray() << r("1.4.2", 16, 0, "s.exe") << none << "1.4.2"
        << "17" << current << false << true << "s.exe" << stableOnly;
    QTest::newRow("running version above the stable one")
        << QByteArray() << r("1.4.1", 30, 0, "s.exe") << none << "1.4.2"
        << "17" << current << false << false << "s.exe" << stableOnly;
    QTest::newRow("opt-in stored as text")
        << QByteArray("[General]\ntamsel_receive_test_builds=yes\n") << r("1.4.2", 17, 0, "s.exe")
        << r("1.5.0", 21, 0, "t.exe") << "1.4.2"
        << "17" << current << false << false << "s.exe" << stableOnly;
    QTest::newRow("opted in, test version higher")
        << optedIn << r("1.4.2", 17, 0, "s.exe") << r("1.5.0", 21, 0, "t.exe") << "1.4.2"
        << "17" << update << false << false << "t.exe" << both;
    QTest::newRow("opted in, same version and build")
        << optedIn << r("1.5.0", 20, 0, "s.exe") << r("1.5.0", 20, 0, "t.exe") << "1.4.2"
        << "17" << update << false << false << "s.exe" << both;
    QTest::newRow("opted in, same version, test build higher")
        << optedIn << r("1.5.0", 20, 0, "s.exe") << r("1.5.0", 21, 21, "t.exe") << "1.5.0"
        << "20" << update << true << false << "t.exe" << both;
    QTest::newRow("opted in, stable unreachable")
        << optedIn << none << r("1.5.0", 21, 0, "t.exe") << "1.4.2"
        << "17" << update << false << true << "t.exe" << both;
    QTest::newRow("opted in, neither reachable") << optedIn << none << none << "1.4.2"
                                                 << "17" << current << false << false << "" << both;
}

void TestUpdateCheck::checkDecides() {
    QFETCH(QByteArray, prefs);
    QFETCH(QJsonObject, stable);
    QFETCH(QJsonObject, test);
    QFETCH(QString, localVersion);
    QFETCH(QString, localBuild);
    SettingsSandbox settings;
    if (!prefs.isEmpty())
        settings.writeFile(prefs);
    if (!stable.isEmpty())
        m_server->serve(stableManifestTarget, served(stable));
    if (!test.isEmpty())
        m_server->serve(testManifestTarget, served(test));
    runningAs(localVersion, localBuild);

    UpdateService service(environmentFor(*m_server));
    QCoro::waitFor(service.init());

    QTEST(service.status(), "status");
    QTEST(service.forced(), "forced");
    QTEST(service.isTestBuild(), "isTestBuild");
    const auto &latest = UpdateServiceProbe::latest(service);
    QTEST(latest ? latest->windowsInstallerUrl : QString(), "latest");
    QTEST(m_server->requests(), "requested");
    QCOMPARE(service.receiveTestBuilds(), prefs.contains("=true"));
}

void TestUpdateCheck::checksThatLearnNothingChangeNothing() {
    SettingsSandbox settings;
    settings.writeFile("[General]\ntamsel_receive_test_builds=true\n");
    m_server->serve(stableManifestTarget, served(release(QStringLiteral("1.4.2"), 16)));
    m_server->serve(testManifestTarget,
                    served(release(QStringLiteral("1.5.0"), 30, 30, QStringLiteral("t.exe"))));
    runningAs(QStringLiteral("1.4.2"), QStringLiteral("17"));
    UpdateService service(environmentFor(*m_server));
    QCoro::waitFor(service.init());
    QCOMPARE(service.status(), UpdateStatus::windowsUpdate);
    QVERIFY(service.forced());
    QVERIFY(service.isTestBuild());

    QSignalSpy status(&service, &UpdateService::statusChanged);
    QSignalSpy forced(&service, &UpdateService::forcedChanged);
    QSignalSpy testBuild(&service, &UpdateService::isTestBuildChanged);
    QSignalSpy progress(&service, &UpdateService::downloadProgressChanged);
    QSignalSpy error(&service, &UpdateService::errorMessageChanged);
    QSignalSpy optIn(&service, &UpdateService::receiveTestBuildsChanged);
    const auto notifications = [&] {
        return status.count() + forced.count() + testBuild.count() + progress.count() +
               error.count() + optIn.count();
    };
    const auto keepsEverything = [&] {
        return service.status() == UpdateStatus::windowsUpdate && service.forced() &&
               service.isTestBuild() &&
               UpdateServiceProbe::latest(service)->windowsInstallerUrl == u"t.exe";
    };

    QCoro::waitFor(UpdateServiceProbe::check(service));
    QCOMPARE(notifications(), 0);
    QVERIFY(keepsEverything());

    QJsonObject broken = served(release(QStringLiteral("1.4.2"), 16));
    broken.insert("status", 500);
    m_server->serve(stableManifestTarget, broken);
    m_server->forget(testManifestTarget);
    QCoro::waitFor(UpdateServiceProbe::check(service));
    QCOMPARE(notifications(), 0);
    QVERIFY(keepsEverything());

    // Manifests alone decide nothing without the running version.
    m_server->serve(stableManifestTarget, served(release(QStringLiteral("1.0.0"), 1)));
    TamselPackageInfo::setQuery([] { return answer(std::nullopt); });
    QCoro::waitFor(UpdateServiceProbe::check(service));
    QCOMPARE(notifications(), 0);
    QVERIFY(keepsEverything());

    // The release was withdrawn: the stable one is not newer, so the offer goes away.
    runningAs(QStringLiteral("1.4.2"), QStringLiteral("17"));
    m_server->serve(stableManifestTarget, served(release(QStringLiteral("1.4.2"), 16)));
    QCoro::waitFor(UpdateServiceProbe::check(service));
    QCOMPARE(service.status(), UpdateStatus::upToDate);
    QCOMPARE(service.forced(), false);
    QCOMPARE(status.count(), 1);
    QCOMPARE(forced.count(), 1);
    QCOMPARE(testBuild.count(), 0);
}

void TestUpdateCheck::initRunsOnceThenChecksEveryPeriod() {
    SettingsSandbox settings;
    m_server->serve(stableManifestTarget, served(release(QStringLiteral("1.4.2"), 17)));
    runningAs(QStringLiteral("1.4.2"), QStringLiteral("17"));
    UpdateService service(environmentFor(*m_server, 100ms));

    auto first = service.init();
    auto second = service.init();
    QVERIFY(second.isReady());
    QVERIFY(!first.isReady());
    QCoro::waitFor(first);
    QCOMPARE(service.status(), UpdateStatus::upToDate);
    QCOMPARE(m_server->requests().size(), 1);

    // A release published later is found by a periodic check, without init again.
    m_server->serve(stableManifestTarget, served(release(QStringLiteral("1.5.0"), 18)));
    QSignalSpy status(&service, &UpdateService::statusChanged);
    QVERIFY(status.wait());
    QCOMPARE(service.status(), UpdateStatus::windowsUpdate);
    QVERIFY(m_server->requests().size() >= 2);
    QCoro::waitFor(service.init());
    QCOMPARE(service.status(), UpdateStatus::windowsUpdate);
}

QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_update_check.moc"
