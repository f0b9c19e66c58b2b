#include "installer_fixture.h"
#include "settings_sandbox.h"
#include "storage_server.h"
#include "tamsel_package_info.h"
#include "update_service_probe.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// performUpdate: the installer download into the temporary directory, the sweep of earlier
// downloads, the hand-over to the shell and the exit, against a storage server on this computer.
class TestInstallerDownload : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void performUpdateNeedsAnInstallerOnOffer_data();
    void performUpdateNeedsAnInstallerOnOffer();
    void installsTheNewestReleaseAndExits();
    void failedUpdatesSayWhyAndKeepRunning_data();
    void failedUpdatesSayWhyAndKeepRunning();
    void progressNeedsAnAnnouncedLength_data();
    void progressNeedsAnAnnouncedLength();
    void sweepsEarlierDownloadsOnly_data();
    void sweepsEarlierDownloadsOnly();

private:
    std::unique_ptr<StorageServer> m_server;
    std::unique_ptr<SettingsSandbox> m_settings;
};

namespace {

using installer_fixture::pattern;
const QString &installerTarget = installer_fixture::target;

QString sha256Of(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

#ifdef Q_OS_WIN
// Of names that differ only in case, which Windows keeps as one file, the first.
QStringList firstOfEachCase(const QStringList &names) {
    QStringList kept;
    QSet<QString> folded;
    for (const QString &name : names) {
        if (!folded.contains(name.toCaseFolded())) {
            folded.insert(name.toCaseFolded());
            kept << name;
        }
    }
    return kept;
}
#endif

QCoro::Task<std::optional<TamselPackageInfo>> answer(std::optional<TamselPackageInfo> info) {
    co_return info;
}

QJsonObject served(const QJsonObject &manifest) {
    return {{"contentType", "application/json"},
            {"body", QString::fromUtf8(QJsonDocument(manifest).toJson(QJsonDocument::Compact))}};
}

// The operating system as the tests see it: a temporary directory of their own, a shell that
// only takes note of what it is asked to open, and an exit that only takes note of its code.
struct FakeSystem {
    QTemporaryDir temporaryDirectory;
    bool temporaryDirectoryFound = true;
    bool shellAccepts = true;
    // What the signatures say of each download; the paths it was asked about.
    InstallerPublisher::Verdict::Kind publisher = InstallerPublisher::Verdict::unchecked;
    std::shared_ptr<QStringList> publisherChecked = std::make_shared<QStringList>();
    QStringList opened;
    QByteArray openedContent;
    QList<int> exitCodes;
    QElapsedTimer clock;
    qint64 openedAt = -1;
    qint64 exitedAt = -1;

    FakeSystem() { clock.start(); }

    [[nodiscard]] NativePlatform platform() {
        NativePlatform platform;
        platform.temporaryDirectory = [this]() -> std::optional<QString> {
            if (!temporaryDirectoryFound)
                return std::nullopt;
            return QDir::toNativeSeparators(temporaryDirectory.path());
        };
        // Asked on a worker thread: it takes copies, not the test's members.
        platform.checkPublisher = [kind = publisher,
                                   checked = publisherChecked](const QString &path) {
            *checked << path;
            return InstallerPublisher::Verdict{kind, QStringLiteral("as the test says")};
        };
        platform.openFile = [this](const QString &path) {
            opened << path;
            openedContent = readFile(path);
            openedAt = clock.elapsed();
            return NativePlatform::OpenResult::fromShellCode(shellAccepts ? 0 : 1, path);
        };
        platform.exitProcess = [this](int code) {
            exitCodes << code;
            exitedAt = clock.elapsed();
        };
        platform.exitDelay = 50ms;
        return platform;
    }

    [[nodiscard]] QString path(const QString &name) const {
        return QDir::toNativeSeparators(temporaryDirectory.filePath(name));
    }

    void createFiles(const QStringList &names) const {
        for (const QString &name : names) {
            if (name.endsWith(u'/')) {
                QDir(temporaryDirectory.path()).mkpath(name);
                continue;
            }
            QFile file(temporaryDirectory.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old");
        }
    }

    // The directory's entries, directories with a trailing "/".
    [[nodiscard]] QStringList entries() const {
        QStringList names;
        const QDir directory(temporaryDirectory.path());
        for (const QFileInfo &entry : directory.entryInfoList(
                 QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
            names << entry.fileName() + (entry.isDir() ? QStringLiteral("/") : QString());
        return names;
    }

    // Names of new downloads of lumora-setup.exe.
    [[nodiscard]] QStringList downloads() const {
        static const QRegularExpression stored(QStringLiteral("^lumora-setup_\\d{13}\\.exe$"));
        return entries().filter(stored);
    }
};

// A service that has found release 1.5.0 with this installer; the running build is 1.4.2 (17).
std::unique_ptr<UpdateService> serviceOffering(StorageServer &server, FakeSystem &system,
                                               const QString &installerUrl,
                                               const QString &sha256 = {}) {
    QJsonObject manifest{
        {"version", "1.5.0"}, {"windowsBuildNumber", 20}, {"windowsInstallerUrl", installerUrl}};
    if (!sha256.isEmpty())
        manifest.insert("windowsInstallerSha256", sha256);
    server.serve(stableManifestTarget, served(manifest));

    UpdateEnvironment environment;
    environment.config = localConfig(server.origin());
    environment.platform = system.platform();
    auto service = std::make_unique<UpdateService>(environment);
    QCoro::waitFor(service->init());
    return service;
}

} // namespace

void TestInstallerDownload::initTestCase() {
    m_settings = std::make_unique<SettingsSandbox>();
    m_server = std::make_unique<StorageServer>();
    QVERIFY(m_server->isRunning());
}

void TestInstallerDownload::init() {
    m_server->reset();
    const TamselPackageInfo running{QStringLiteral("1.4.2"), QStringLiteral("17")};
    TamselPackageInfo::setQuery([running] { return answer(running); });
}

void TestInstallerDownload::cleanup() {
    TamselPackageInfo::setQuery({});
}

void TestInstallerDownload::performUpdateNeedsAnInstallerOnOffer_data() {
    QTest::addColumn<bool>("initialise");
    QTest::addColumn<QJsonObject>("manifest");
    QTest::addColumn<QVariant>("errorMessage");

    const QString noRelease =
        QStringLiteral("No release information is loaded yet — please try again in a moment.");
    QTest::newRow("nothing loaded") << false << QJsonObject() << QVariant(noRelease);
    QTest::newRow("no manifest reachable") << true << QJsonObject() << QVariant(noRelease);
    QTest::newRow("up to date") << true
                                << QJsonObject{{"version", "1.4.2"},
                                               {"windowsBuildNumber", 17},
                                               {"windowsInstallerUrl",
                                                "https://example.com/lumora-setup.exe"}}
                                << QVariant();
    QTest::newRow("newer release without installer")
        << true << QJsonObject{{"version", "1.5.0"}, {"windowsBuildNumber", 20}}
        << QVariant(QStringLiteral("This release has no Windows installer URL set."));
}

void TestInstallerDownload::performUpdateNeedsAnInstallerOnOffer() {
    QFETCH(bool, initialise);
    QFETCH(QJsonObject, manifest);
    QFETCH(QVariant, errorMessage);
    if (!manifest.isEmpty())
        m_server->serve(stableManifestTarget, served(manifest));
    FakeSystem system;
    UpdateEnvironment environment;
    environment.config = localConfig(m_server->origin());
    environment.platform = system.platform();
    UpdateService service(environment);
    QSignalSpy progress(&service, &UpdateService::downloadProgressChanged);

    // Before init there is never anything to install; the message stays until the next attempt.
    QCoro::waitFor(service.performUpdate());
    QCOMPARE(
        service.errorMessage(),
        QStringLiteral("No release information is loaded yet — please try again in a moment."));
    if (initialise)
        QCoro::waitFor(service.init());

    QSignalSpy error(&service, &UpdateService::errorMessageChanged);
    QCoro::waitFor(service.performUpdate());
    QCOMPARE(service.property("errorMessage"), errorMessage);
    QVERIFY(error.count() >= 1);
    QCOMPARE(progress.count(), 0);
    QVERIFY(system.opened.isEmpty());
    QVERIFY(system.exitCodes.isEmpty());
    QVERIFY(!m_server->requests().contains(installerTarget));
}

void TestInstallerDownload::installsTheNewestReleaseAndExits() {
    const QByteArray installer = pattern(1024 * 1024);
    m_server->serve(installerTarget,
                    {{"size", installer.size()},
                     {"contentType", "application/octet-stream"},
                     {"trickle", QJsonObject{{"chunk", 128 * 1024}, {"delayMs", 20}}}});
    FakeSystem system;
    system.publisher = InstallerPublisher::Verdict::samePublisher;
    const QStringList untouched{QStringLiteral("lumora-setup-old.exe"),
                                QStringLiteral("lumora-setup_1.msi"), QStringLiteral("notes.txt")};
    system.createFiles(untouched);
    system.createFiles(
        {QStringLiteral("lumora-setup.exe"), QStringLiteral("lumora-setup_1600000000000.exe")});
    auto service = serviceOffering(*m_server, system, m_server->url(installerTarget),
                                   sha256Of(installer).toUpper());
    QCOMPARE(service->status(), UpdateStatus::windowsUpdate);

    // At every report, what has been reported is already on disk: nothing waits in memory.
    QList<double> reports;
    QList<qint64> sizesOnDisk;
    connect(service.get(), &UpdateService::downloadProgressChanged, this, [&] {
        const auto progress = service->downloadProgress();
        QVERIFY(progress);
        reports << *progress;
        const QStringList downloads = system.downloads();
        sizesOnDisk << (downloads.size() == 1
                            ? QFileInfo(system.temporaryDirectory.filePath(downloads[0])).size()
                            : -1);
    });
    QCoro::waitFor(service->performUpdate());

    QCOMPARE(service->errorMessage(), std::nullopt);
    const QStringList downloads = system.downloads();
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(system.opened, QStringList{system.path(downloads[0])});
    QCOMPARE(*system.publisherChecked, system.opened);
    QCOMPARE(system.openedContent, installer);
    QCOMPARE(system.exitCodes, QList<int>{0});
    // The exit waits for the delay (50 ms here; a coarse timer may end 5 % early).
    QVERIFY(system.exitedAt - system.openedAt >= 45);
    QStringList left = untouched + downloads;
    left.sort();
    QCOMPARE(system.entries(), left);

    QVERIFY(reports.size() >= 3);
    QCOMPARE(reports.first(), 0.0);
    QCOMPARE(reports.last(), 1.0);
    QCOMPARE(service->downloadProgress(), 1.0);
    bool streamed = false;
    for (qsizetype i = 1; i < reports.size(); ++i) {
        QVERIFY(reports[i] > reports[i - 1]);
        QVERIFY(sizesOnDisk[i] >= qRound64(reports[i] * installer.size()));
        streamed = streamed || (reports[i] < 1.0 && sizesOnDisk[i] > 0);
    }
    QVERIFY(streamed);
}

void TestInstallerDownload::failedUpdatesSayWhyAndKeepRunning_data() {
    QTest::addColumn<QJsonObject>("route");    // served as the installer
    QTest::addColumn<QString>("installerUrl"); // empty: the server's installer
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<bool>("shellAccepts");
    QTest::addColumn<bool>("temporaryDirectory");
    QTest::addColumn<QString>("errorMessage"); // ends with … when only its start is known
    QTest::addColumn<bool>("swept");
    QTest::addColumn<int>("downloadsLeft");
    QTest::addColumn<bool>("otherPublisher"); // the signatures say the installer is not ours

    const QByteArray small = pattern(4000);
    const QJsonObject installer{{"size", small.size()}};
    const QString ok;
    const QString anyFailure = QStringLiteral("Update failed: …");
    const QString https =
        QStringLiteral("Update failed: Exception: The installer address must use HTTPS.");

    QTest::newRow("installer not found") << QJsonObject{{"status", 404}, {"body", "not here"}} << ok
                                         << ok << true << true << anyFailure << true << 0 << false;
    QTest::newRow("server error") << QJsonObject{{"status", 503}, {"size", 5000}} << ok << ok
                                  << true << true << anyFailure << true << 0 << false;
    QTest::newRow("connection dropped mid-body")
        << QJsonObject{{"size", 200000}, {"dropAfter", 100000}} << ok << ok << true << true
        << anyFailure << true << 0 << false;
    QTest::newRow("empty installer")
        << QJsonObject{{"body", ""}} << ok << ok << true << true
        << QStringLiteral("Update failed: Exception: The downloaded file was empty — please try "
                          "again.")
        << true << 1 << false;
    QTest::newRow("checksum mismatch")
        << installer << ok << sha256Of(pattern(3999)) << true << true
        << QStringLiteral("Update failed: Exception: The downloaded installer did not match its "
                          "published checksum — please try again.")
        << true << 0 << false;
    QTest::newRow("plain HTTP elsewhere")
        << installer << QStringLiteral("http://downloads.example.com/lumora-setup.exe") << ok
        << true << true << https << false << 0 << false;
    QTest::newRow("not HTTP at all") << installer << QStringLiteral("file:///etc/hostname") << ok
                                     << true << true << https << false << 0 << false;
    QTest::newRow("redirected to plain HTTP elsewhere")
        << QJsonObject{{"location", "http://downloads.example.com/lumora-setup.exe"}} << ok << ok
        << true << true << https << true << 0 << false;
    QTest::newRow("redirected to another scheme")
        << QJsonObject{{"location", "ftp://downloads.example.com/lumora-setup.exe"}} << ok << ok
        << true << true << https << true << 0 << false;
    QTest::newRow("six redirects") << QJsonObject{{"redirects", 6}, {"to", "/downloads/file.exe"}}
                                   << ok << ok << true << true << anyFailure << true << 0 << false;
    QTest::newRow("shell refuses the installer")
        << installer << ok << ok << false << true
        << QStringLiteral("Update failed: Exception: Could not open the installer (error): there "
                          "are some errors when open %1. On Android, allow \"Install unknown "
                          "apps\" for this app and retry.")
        << true << 1 << false;
    QTest::newRow("installer from another publisher")
        << installer << ok << sha256Of(small) << true << true
        << QStringLiteral("Update failed: Exception: The downloaded installer is not signed by "
                          "%1's publisher.")
               .arg(QCoreApplication::applicationName())
        << true << 0 << true;
    QTest::newRow("no temporary directory")
        << installer << ok << ok << true << false << anyFailure << false << 0 << false;
}

void TestInstallerDownload::failedUpdatesSayWhyAndKeepRunning() {
    QFETCH(QJsonObject, route);
    QFETCH(QString, installerUrl);
    QFETCH(QString, sha256);
    QFETCH(bool, shellAccepts);
    QFETCH(bool, temporaryDirectory);
    QFETCH(QString, errorMessage);
    QFETCH(bool, swept);
    QFETCH(int, downloadsLeft);
    QFETCH(bool, otherPublisher);
    m_server->serve(installerTarget, route);
    m_server->serve(QStringLiteral("/downloads/file.exe"), {{"size", 10}});
    FakeSystem system;
    system.temporaryDirectoryFound = temporaryDirectory;
    system.shellAccepts = shellAccepts;
    if (otherPublisher)
        system.publisher = InstallerPublisher::Verdict::refused;
    const QString stale = QStringLiteral("lumora-setup_1600000000.exe");
    system.createFiles({stale});
    auto service = serviceOffering(
        *m_server, system, installerUrl.isEmpty() ? m_server->url(installerTarget) : installerUrl,
        sha256);
    QSignalSpy progress(service.get(), &UpdateService::downloadProgressChanged);

    QCoro::waitFor(service->performUpdate());

    const QString message = service->errorMessage().value_or(QStringLiteral("(none)"));
    if (errorMessage.endsWith(u'…'))
        QVERIFY2(message.startsWith(errorMessage.chopped(1)) && message.size() > 16,
                 qPrintable(message));
    else if (!shellAccepts)
        QCOMPARE(message, errorMessage.arg(system.opened.value(0)));
    else
        QCOMPARE(message, errorMessage);
    QCOMPARE(service->downloadProgress(), std::nullopt);
    QVERIFY(progress.count() >= 1);
    QVERIFY(system.exitCodes.isEmpty());
    QCOMPARE(system.opened.size(), shellAccepts ? 0 : 1);
    QCOMPARE(system.downloads().size(), downloadsLeft);
    // Only a whole download with the published checksum has its signature read.
    QCOMPARE(system.publisherChecked->size(), otherPublisher || !shellAccepts ? 1 : 0);
    QCOMPARE(!system.entries().contains(stale), swept);
    // A plain-HTTP address is refused before anything is asked for.
    if (!swept)
        QCOMPARE(m_server->requests(), QStringList{stableManifestTarget});

    // The message stays until the next attempt, which clears it first; that attempt sweeps
    // away what the failed one left.
    QList<std::optional<QString>> messages;
    connect(service.get(), &UpdateService::errorMessageChanged, this,
            [&] { messages << service->errorMessage(); });
    QCoro::waitFor(service->performUpdate());
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0], std::nullopt);
    QVERIFY(messages[1].has_value());
    QCOMPARE(system.downloads().size(), downloadsLeft);
}

void TestInstallerDownload::progressNeedsAnAnnouncedLength_data() {
    QTest::addColumn<QJsonObject>("route");
    QTest::addColumn<bool>("reportsProgress");

    const int size = 300000;
    const QJsonObject slowly{{"chunk", 64 * 1024}, {"delayMs", 10}};
    QTest::newRow("Content-Length") << QJsonObject{{"size", size}, {"trickle", slowly}} << true;
    QTest::newRow("no Content-Length")
        << QJsonObject{{"size", size}, {"noLength", true}, {"trickle", slowly}} << false;
    QTest::newRow("gzip-encoded") << QJsonObject{{"size", size}, {"gzip", true}} << false;
    QTest::newRow("after five redirects")
        << QJsonObject{{"redirects", 5}, {"to", "/downloads/file.exe"}} << true;
}

void TestInstallerDownload::progressNeedsAnAnnouncedLength() {
    QFETCH(QJsonObject, route);
    QFETCH(bool, reportsProgress);
    const QByteArray installer = pattern(300000);
    m_server->serve(installerTarget, route);
    m_server->serve(QStringLiteral("/downloads/file.exe"), {{"size", installer.size()}});
    FakeSystem system;
    auto service =
        serviceOffering(*m_server, system, m_server->url(installerTarget), sha256Of(installer));
    QList<double> reports;
    connect(service.get(), &UpdateService::downloadProgressChanged, this,
            [&] { reports << service->downloadProgress().value_or(-1.0); });

    QCoro::waitFor(service->performUpdate());

    QCOMPARE(service->errorMessage(), std::nullopt);
    QCOMPARE(system.openedContent, installer);
    QCOMPARE(system.exitCodes, QList<int>{0});
    QCOMPARE(reports.first(), 0.0);
    if (reportsProgress)
        QCOMPARE(reports.last(), 1.0);
    else
        QCOMPARE(reports, QList<double>{0.0});
}

void TestInstallerDownload::sweepsEarlierDownloadsOnly_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("fixture"); // a trailing "/" makes a directory
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("newName"); // pattern of the new download's name

    QTest::newRow("installer name with extension")
        << "lumora-setup.exe"
        << QStringList{"lumora-setup.exe",        "lumora-setup_1600000000000.exe",
                       "lumora-setup_.exe",       "lumora-setup_old build.exe",
                       "lumora-setup-old.exe",    "lumora-setup_1.msi",
                       "Lumora-setup_1.exe",      "lumora-setup_1.EXE",
                       "LUMORA-SETUP.EXE",        "lumora-setup",
                       "lumora-setup_1.exe.part", "xlumora-setup_1.exe",
                       "lumora-setup_2.exe/",     "lumora-setup.exe.d/"}
        << QStringList{"LUMORA-SETUP.EXE",        "Lumora-setup_1.exe",  "lumora-setup",
                       "lumora-setup-old.exe",    "lumora-setup.exe.d/", "lumora-setup_1.EXE",
                       "lumora-setup_1.exe.part", "lumora-setup_1.msi",  "lumora-setup_2.exe/",
                       "xlumora-setup_1.exe"}
        << "^lumora-setup_\\d{13}\\.exe$";
    QTest::newRow("name without a dot")
        << "installer"
        << QStringList{"installer",   "installer_1", "installer_1.exe", "installer_",
                       "installer-1", "Installer_1", "installer.exe",   "installer_dir/"}
        << QStringList{"Installer_1", "installer-1", "installer.exe", "installer_dir/"}
        << "^installer_\\d{13}$";
    QTest::newRow("only dot is the first character")
        << ".setup" << QStringList{".setup", ".setup_1", ".setup_1.exe", ".setup.exe", "setup_1"}
        << QStringList{".setup.exe", "setup_1"} << "^\\.setup_\\d{13}$";
    QTest::newRow("several dots") << "lumora.setup.tar.gz"
                                  << QStringList{"lumora.setup.tar.gz", "lumora.setup.tar_1.gz",
                                                 "lumora.setup_1.tar.gz", "lumora.setup.tar_.gz"}
                                  << QStringList{"lumora.setup_1.tar.gz"}
                                  << "^lumora\\.setup\\.tar_\\d{13}\\.gz$";
}

void TestInstallerDownload::sweepsEarlierDownloadsOnly() {
    QFETCH(QString, fileName);
    QFETCH(QStringList, fixture);
    QFETCH(QStringList, left);
    QFETCH(QString, newName);
#ifdef Q_OS_WIN
    fixture = firstOfEachCase(fixture);
    left.removeIf([&fixture](const QString &name) { return !fixture.contains(name); });
#endif
    m_server->serve(installerTarget, {{"size", 100}});
    FakeSystem system;
    system.createFiles(fixture);
    QNetworkAccessManager network;
    NativeUpdater updater(&network, system.platform());

    const auto failure = QCoro::waitFor(
        updater.nativeDownloadAndOpen(m_server->url(installerTarget), fileName, [](double) {}));
    QVERIFY2(!failure, qPrintable(failure ? failure->description : QString()));

    const QStringList entries = system.entries();
    const QStringList added = entries.filter(QRegularExpression(newName));
    QCOMPARE(added.size(), 1);
    QCOMPARE(system.opened, QStringList{system.path(added[0])});
    QStringList expected = left + added;
    expected.sort();
    QCOMPARE(entries, expected);
}

QTEST_GUILESS_MAIN(TestInstallerDownload)
#include "tst_installer_download.moc"
