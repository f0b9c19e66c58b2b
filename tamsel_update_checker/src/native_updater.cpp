#include "native_updater.h"

#include "installer_download.h"
#include "on_pool.h"
#include "secure_transport.h"
#include "update_log.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <utility>

namespace {

struct NameParts {
    QString stem;
    QString extension;
};

// Splits at the last dot, unless there is none or it is the first character.
NameParts splitName(const QString &fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0)
        return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot)};
}

QString joinPath(const QString &directory, const QString &name) {
    return directory + QDir::separator() + name;
}

} // namespace

NativeUpdater::NativeUpdater(QNetworkAccessManager *network, NativePlatform platform)
    : m_network(network), m_platform(std::move(platform)) {}

QCoro::Task<std::optional<UpdateFailure>>
NativeUpdater::nativeDownloadAndOpen(QString url, QString fileName, Progress onProgress,
                                     std::optional<QString> sha256) {
    const QUrl address(url);
    if (!SecureTransport::permits(address))
        co_return UpdateFailure::raised(QStringLiteral("The installer address must use HTTPS."));

    const auto directory = m_platform.temporaryDirectory();
    if (!directory)
        co_return UpdateFailure::reported(
            QStringLiteral("The temporary directory could not be found."));

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const NameParts parts = splitName(fileName);
    const QString storedName = parts.stem + u'_' + QString::number(now) + parts.extension;
    const QString target = joinPath(*directory, storedName);

    _deleteStaleDownloads(*directory, fileName, target);

    InstallerDownload download(m_network, address, target,
                               [onProgress](qint64 received, qint64 total) {
                                   if (total > 0 && onProgress)
                                       onProgress(double(received) / double(total));
                               });
    download.start();
    if (!download.isFinished()) {
        auto finished = qCoro(&download, &InstallerDownload::finished);
        co_await finished;
    }
    if (download.failure())
        co_return *download.failure();

    if (QFileInfo(target).size() < 1)
        co_return UpdateFailure::raised(
            QStringLiteral("The downloaded file was empty — please try again."));
    if (sha256 && download.sha256Hex() != sha256->toLower()) {
        QFile::remove(target);
        co_return UpdateFailure::raised(QStringLiteral(
            "The downloaded installer did not match its published checksum — please try again."));
    }
    // The checksum comes from the same server as the file; the signature does not.
    auto checked = onPool([check = m_platform.checkPublisher, target] { return check(target); });
    const InstallerPublisher::Verdict publisher = co_await checked;
    switch (publisher.kind) {
    case InstallerPublisher::Verdict::samePublisher:
        qCInfo(updateLog).noquote()
            << "the installer is from this program's publisher:" << publisher.detail;
        break;
    case InstallerPublisher::Verdict::unchecked:
        qCWarning(updateLog).noquote()
            << "could not check who published the installer:" << publisher.detail;
        break;
    case InstallerPublisher::Verdict::refused:
        qCWarning(updateLog).noquote() << "refused the installer:" << publisher.detail;
        QFile::remove(target);
        co_return UpdateFailure::raised(
            QStringLiteral("The downloaded installer is not signed by %1's publisher.")
                .arg(QCoreApplication::applicationName()));
    }

    const NativePlatform::OpenResult opened = m_platform.openFile(target);
    if (opened.kind != NativePlatform::OpenResult::done)
        co_return UpdateFailure::raised(
            QStringLiteral("Could not open the installer (") + opened.kindName() +
            QStringLiteral("): ") + opened.message +
            QStringLiteral(". On Android, allow \"Install unknown apps\" for this app and retry."));
    co_return std::nullopt;
}

QCoro::Task<std::optional<UpdateFailure>>
NativeUpdater::nativeLaunchInstallerAndExit(QString url, QString fileName, Progress onProgress,
                                            std::optional<QString> sha256) {
    auto downloadAndOpen = nativeDownloadAndOpen(std::move(url), std::move(fileName),
                                                 std::move(onProgress), std::move(sha256));
    if (auto failure = co_await downloadAndOpen)
        co_return failure;
    auto exitDelay = QCoro::sleepFor(m_platform.exitDelay);
    co_await exitDelay;
    m_platform.exitProcess(0);
    co_return std::nullopt;
}

void NativeUpdater::_deleteStaleDownloads(const QString &temporaryDirectory,
                                          const QString &fileName, const QString &keep) {
    const NameParts parts = splitName(fileName);
    const QString prefix = parts.stem + u'_';
    const QDir directory(temporaryDirectory);
    const QFileInfoList entries =
        directory.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (!entry.isFile())
            continue;
        const QString name = entry.fileName();
        const QString path = joinPath(temporaryDirectory, name);
        if (path == keep)
            continue;
        if (name == fileName || (name.startsWith(prefix) && name.endsWith(parts.extension)))
            QFile::remove(path);
    }
}
