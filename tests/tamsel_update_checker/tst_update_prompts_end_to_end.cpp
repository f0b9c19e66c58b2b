// The whole application, started as main starts it, against a storage server on this computer:
// a newer release shows the bar and its button installs it; a release that the running build
// is too old for shows the forced dialog. Each case needs a fresh process, as the application's
// update service starts only once: ctest runs them one by one.
#include "installer_fixture.h"
#include "settings_sandbox.h"
#include "start_up.h"
#include "storage_server.h"
#include "tamsel_package_info.h"
#include "update_service_probe.h"

#include <QCryptographicHash>
#include <QDir>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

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

private:
    // Serves release 1.5.0 (20) with its installer, points the application's update service at
    // the server and starts the application as main does, running build 1.4.2 (17).
    QQuickWindow *startApplication(qint64 minWindowsBuild);
    [[nodiscard]] QQuickItem *item(const char *objectName) const;

    std::unique_ptr<SettingsSandbox> m_settings;
    std::unique_ptr<StorageServer> m_server;
    FakeSystem m_system;
    QByteArray m_installer = pattern(512 * 1024);
    std::unique_ptr<LumoraApp> m_app;
    QQuickWindow *m_window = nullptr;
};

void TestUpdatePromptsEndToEnd::initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    m_settings = std::make_unique<SettingsSandbox>();
    m_server = std::make_unique<StorageServer>();
    QVERIFY(m_server->isRunning());
    QVERIFY(m_system.temporaryDirectory.isValid());
}

QQuickWindow *TestUpdatePromptsEndToEnd::startApplication(qint64 minWindowsBuild) {
    const QString sha256 = QString::fromLatin1(
        QCryptographicHash::hash(m_installer, QCryptographicHash::Sha256).toHex());
    const QJsonObject manifest{{"version", "1.5.0"},
                               {"windowsBuildNumber", 20},
                               {"minWindowsBuild", minWindowsBuild},
                               {"windowsInstallerUrl", m_server->url(installerTarget)},
                               {"windowsInstallerSha256", sha256}};
    m_server->serve(stableManifestTarget,
                    {{"contentType", "application/json"},
                     {"body", QString::fromUtf8(QJsonDocument(manifest).toJson())}});
    m_server->serve(installerTarget,
                    {{"size", m_installer.size()},
                     {"contentType", "application/octet-stream"},
                     {"trickle", QJsonObject{{"chunk", 64 * 1024}, {"delayMs", 20}}}});

    TamselPackageInfo::registerRunning({QStringLiteral("1.4.2"), QStringLiteral("17")});
    UpdateEnvironment environment;
    environment.config = localConfig(m_server->origin());
    environment.platform = m_system.platform();
    UpdateServiceProbe::setEnvironment(*UpdateService::instance(), environment);

    m_app = QCoro::waitFor(startLumora(KeepAwakeService([](std::uint32_t) { return 1u; }),
                                       UpdateService::instance()));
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
    QVERIFY(startApplication(0));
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
    QTest::mouseClick(m_window, Qt::LeftButton, {},
                      button->mapToScene(QPointF(button->width() / 2, button->height() / 2))
                          .toPoint());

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
    QVERIFY(startApplication(18));
    QTRY_VERIFY(m_window->findChild<QObject *>(QStringLiteral("forcedUpdateDialog")));
    QObject *const dialog = m_window->findChild<QObject *>(QStringLiteral("forcedUpdateDialog"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Update required"));
    QCOMPARE(item("bannerBar"), nullptr);
    QCOMPARE(item("homeScreen")->mapToScene({0, 0}).y(), 4.0);
    QCOMPARE(m_window->findChildren<QObject *>(QStringLiteral("forcedUpdateDialog")).size(), 1);
    QVERIFY(m_system.exitCodes.isEmpty());
}

QTEST_MAIN(TestUpdatePromptsEndToEnd)
#include "tst_update_prompts_end_to_end.moc"
