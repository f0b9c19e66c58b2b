// The whole application, started as main starts it, against a storage server on this computer:
// a newer release shows the bar and its button installs it; a release that the running build
// is too old for shows the forced dialog; the build's own release, an older one and one that
// makes it a test build show what they should, and the footer names the build. Each case needs
// a fresh process, as the application's update service starts only once: ctest runs them one by
// one. On Windows the installer is a real program, which the shell really starts.
#include "build_info.h"
#include "installer_fixture.h"
#include "settings_sandbox.h"
#include "start_up.h"
#include "storage_server.h"
#include "tamsel_package_info.h"
#include "update_service_probe.h"

#include <QCryptographicHash>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

using installer_fixture::pattern;
const QString &installerTarget = installer_fixture::target;

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The shell and the process exit only take note of what they are asked.
struct FakeSystem {
    QTemporaryDir temporaryDirectory;
    QStringList opened;
    QByteArray openedContent;
    QList<int> exitCodes;

    [[nodiscard]] NativePlatform platform() {
        NativePlatform platform;
        platform.temporaryDirectory = [this]() -> std::optional<QString> {
            return QDir::toNativeSeparators(temporaryDirectory.path());
        };
        platform.openFile = [this](const QString &path) {
            opened << path;
            openedContent = readFile(path);
            return NativePlatform::OpenResult::fromShellCode(0, path);
        };
        platform.exitProcess = [this](int code) { exitCodes << code; };
        platform.exitDelay = 20ms;
        return platform;
    }
};

} // namespace

class TestUpdatePromptsEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void updatesFromTheBar();
    void forcedUpdateShowsTheDialog();
    void checksAgainstTheRunningBuild_data();
    void checksAgainstTheRunningBuild();
#ifdef Q_OS_WIN
    void installsThroughTheShell();
#endif

private:
    // Serves release 1.5.0 (20) with its installer, running build 1.4.2 (17); `open` stands in
    // for the shell unless given.
    QQuickWindow *
    startNewerRelease(qint64 minWindowsBuild,
                      std::function<NativePlatform::OpenResult(const QString &)> open = {});
    // Serves `manifest` as the stable release, points the application's update service at the
    // server and starts the application as main does.
    QQuickWindow *
    startApplication(QJsonObject manifest,
                     std::function<NativePlatform::OpenResult(const QString &)> open = {});
    [[nodiscard]] QQuickItem *item(const char *objectName) const;

    std::unique_ptr<SettingsSandbox> m_settings;
    std::unique_ptr<StorageServer> m_server;
    FakeSystem m_system;
    QByteArray m_installer = pattern(512 * 1024);
    std::unique_ptr<LumoraApp> m_app;
    QQuickWindow *m_window = nullptr;
};

void TestUpdatePromptsEndToEnd::initTestCase() {
    setUpLumoraProcess();
    m_settings = std::make_unique<SettingsSandbox>();
    m_server = std::make_unique<StorageServer>();
    QVERIFY(m_server->isRunning());
    QVERIFY(m_system.temporaryDirectory.isValid());
}

QQuickWindow *TestUpdatePromptsEndToEnd::startNewerRelease(
    qint64 minWindowsBuild, std::function<NativePlatform::OpenResult(const QString &)> open) {
    const QString sha256 = QString::fromLatin1(
        QCryptographicHash::hash(m_installer, QCryptographicHash::Sha256).toHex());
    m_server->serve(installerTarget,
                    {{"bodyHex", QString::fromLatin1(m_installer.toHex())},
                     {"contentType", "application/octet-stream"},
                     {"trickle", QJsonObject{{"chunk", 64 * 1024}, {"delayMs", 20}}}});
    TamselPackageInfo::registerRunning({QStringLiteral("1.4.2"), QStringLiteral("17")});
    return startApplication({{"version", "1.5.0"},
                             {"windowsBuildNumber", 20},
                             {"minWindowsBuild", minWindowsBuild},
                             {"windowsInstallerUrl", m_server->url(installerTarget)},
                             {"windowsInstallerSha256", sha256}},
                            std::move(open));
}

QQuickWindow *TestUpdatePromptsEndToEnd::startApplication(
    QJsonObject manifest, std::function<NativePlatform::OpenResult(const QString &)> open) {
    m_server->serve(stableManifestTarget,
                    {{"contentType", "application/json"},
                     {"body", QString::fromUtf8(QJsonDocument(manifest).toJson())}});
    UpdateEnvironment environment;
    environment.config = localConfig(m_server->origin());
    environment.platform = m_system.platform();
    if (open)
        environment.platform.openFile = std::move(open);
    UpdateServiceProbe::setEnvironment(*UpdateService::instance(), environment);

    m_app = QCoro::waitFor(
        startLumora(KeepAwakeService([](std::uint32_t) { return 1u; }), UpdateService::instance()));
    if (!m_app || !m_app->run())
        return nullptr;
    m_window = qobject_cast<QQuickWindow *>(m_app->engine().rootObjects().value(0));
    if (m_window && !QTest::qWaitForWindowExposed(m_window))
        return nullptr;
    return m_window;
}

QQuickItem *TestUpdatePromptsEndToEnd::item(const char *objectName) const {
    return m_window->findChild<QQuickItem *>(QString::fromLatin1(objectName));
}

void TestUpdatePromptsEndToEnd::updatesFromTheBar() {
    QVERIFY(startNewerRelease(0));
    QTRY_VERIFY(item("bannerBar"));
    QQuickItem *const bar = item("bannerBar");
    QCOMPARE(item("bannerMessage")->property("text").toString(),
             QStringLiteral("A new version is available to install."));
    // The page moves down to make room for the bar.
    QTRY_COMPARE(item("homeScreen")->mapToScene({0, 0}).y(), bar->height() + 4);

    QStringList percentages;
    QQuickItem *const percent = item("bannerPercent");
    QObject::connect(UpdateService::instance(), &UpdateService::downloadProgressChanged, this,
                     [&] { percentages << percent->property("text").toString(); });

    QQuickItem *const button = item("bannerButton");
    QVERIFY(button->isVisible());
    QCOMPARE(button->property("text").toString(), QStringLiteral("Update"));
    QTest::mouseClick(
        m_window, Qt::LeftButton, {},
        button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());

    QVERIFY(item("bannerSpinner")->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(m_system.exitCodes, QList<int>{0}, 15000);
    QCOMPARE(UpdateService::instance()->errorMessage(), std::nullopt);
    QVERIFY2(percentages.size() >= 3, qPrintable(percentages.join(u' ')));
    QCOMPARE(percentages.first(), QStringLiteral("0%"));
    QCOMPARE(percentages.last(), QStringLiteral("100%"));
    QCOMPARE(m_system.opened.size(), 1);
    const QFileInfo installer(m_system.opened.constFirst());
    QCOMPARE(installer.canonicalPath(),
             QFileInfo(m_system.temporaryDirectory.path()).canonicalFilePath());
    QVERIFY(installer.fileName().startsWith(QStringLiteral("lumora-setup_")));
    QCOMPARE(m_system.openedContent, m_installer);
    QCOMPARE(readFile(installer.filePath()), m_installer);
}

void TestUpdatePromptsEndToEnd::forcedUpdateShowsTheDialog() {
    QVERIFY(startNewerRelease(18));
    QTRY_VERIFY(m_window->findChild<QObject *>(QStringLiteral("forcedUpdateDialog")));
    QObject *const dialog = m_window->findChild<QObject *>(QStringLiteral("forcedUpdateDialog"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Update required"));
    QCOMPARE(item("bannerBar"), nullptr);
    QCOMPARE(item("homeScreen")->mapToScene({0, 0}).y(), 4.0);
    QCOMPARE(m_window->findChildren<QObject *>(QStringLiteral("forcedUpdateDialog")).size(), 1);
    QVERIFY(m_system.exitCodes.isEmpty());
}

void TestUpdatePromptsEndToEnd::checksAgainstTheRunningBuild_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<qint64>("build");
    QTest::addColumn<qint64>("minBuild");
    QTest::addColumn<bool>("bar");
    QTest::addColumn<bool>("testBuild");

    // The identity main registers: this build's version and build number.
    const QString running = QString::fromLatin1(BuildInfo::version);
    const qint64 build = QByteArray(BuildInfo::buildNumber).toLongLong();
    QTest::newRow("same") << running << build << build << false << false;
    QTest::newRow("older") << QStringLiteral("0.9.0") << build + 5 << qint64(0) << false << false;
    QTest::newRow("newer") << QStringLiteral("99.0.0") << build + 1 << build << true << false;
    QTest::newRow("test-build") << running << build - 1 << qint64(0) << false << true;
}

void TestUpdatePromptsEndToEnd::checksAgainstTheRunningBuild() {
    QFETCH(QString, version);
    QFETCH(qint64, build);
    QFETCH(qint64, minBuild);
    QFETCH(bool, bar);
    QFETCH(bool, testBuild);

    QVERIFY(startApplication({{"version", version},
                              {"windowsBuildNumber", build},
                              {"minWindowsBuild", minBuild},
                              {"windowsInstallerUrl", m_server->url(installerTarget)}}));
    // The footer asks the same query as the check; each must get the whole identity.
    QTRY_COMPARE(item("footerVersion")->property("text").toString(),
                 QStringLiteral(u"Version %1  \u2022  Build %2")
                     .arg(QString::fromLatin1(BuildInfo::version),
                          QString::fromLatin1(BuildInfo::buildNumber)));

    UpdateService &updates = *UpdateService::instance();
    QTRY_VERIFY(UpdateServiceProbe::latest(updates));
    QCOMPARE(updates.status(), bar ? UpdateStatus::windowsUpdate : UpdateStatus::upToDate);
    QVERIFY(!updates.forced());
    QCOMPARE(updates.isTestBuild(), testBuild);
    if (bar)
        QTRY_VERIFY(item("bannerBar"));
    else
        QCOMPARE(item("bannerBar"), nullptr);
    if (testBuild)
        QTRY_VERIFY(item("testBuildBadge") && item("testBuildBadge")->isVisible());
    else
        QVERIFY(!item("testBuildBadge") || !item("testBuildBadge")->isVisible());
    QCOMPARE(m_window->findChild<QObject *>(QStringLiteral("forcedUpdateDialog")), nullptr);
}

#ifdef Q_OS_WIN
void TestUpdatePromptsEndToEnd::installsThroughTheShell() {
    m_installer = readFile(QStringLiteral(TEST_INSTALLER));
    QVERIFY(!m_installer.isEmpty());
    const QString marker =
        QDir(m_system.temporaryDirectory.path()).filePath(QStringLiteral("installer-ran"));
    qputenv("LUMORA_TEST_INSTALLER_MARKER", QDir::toNativeSeparators(marker).toUtf8());
    QStringList opened;
    QVERIFY(startNewerRelease(0, [&opened](const QString &path) {
        opened << path;
        return NativePlatform::shellOpen(path);
    }));
    QTRY_VERIFY(item("bannerButton") && item("bannerButton")->isVisible());
    QQuickItem *const button = item("bannerButton");
    QTest::mouseClick(
        m_window, Qt::LeftButton, {},
        button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());

    QTRY_COMPARE_WITH_TIMEOUT(m_system.exitCodes, QList<int>{0}, 30000);
    QCOMPARE(UpdateService::instance()->errorMessage(), std::nullopt);
    QCOMPARE(opened.size(), 1);
    // The downloaded file is what the shell started: the installer names itself in the marker.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 30000);
    QCOMPARE(QFileInfo(QString::fromUtf8(readFile(marker))).canonicalFilePath(),
             QFileInfo(opened.constFirst()).canonicalFilePath());
}
#endif

QTEST_MAIN(TestUpdatePromptsEndToEnd)
#include "tst_update_prompts_end_to_end.moc"
