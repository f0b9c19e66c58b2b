#pragma once

#include "native_platform.h"
#include "update_failure.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;

// The platform-facing half of the installer download: fetches an installer into a new,
// time-stamped file in the temporary directory, sweeping away earlier downloads, hands it to
// the shell and ends the application. The operations answer nothing when they succeed and the
// failure otherwise.
class NativeUpdater {
public:
    // A fraction from 0.0 to 1.0 of the installer received so far.
    using Progress = std::function<void(double fraction)>;

    NativeUpdater(QNetworkAccessManager *network, NativePlatform platform);

    // Completes once the shell has accepted the downloaded file. When sha256 is given, the file
    // must have that SHA-256 (hexadecimal, either case) or it is deleted and never opened.
    [[nodiscard]] QCoro::Task<std::optional<UpdateFailure>>
    nativeDownloadAndOpen(QString url, QString fileName, Progress onProgress,
                          std::optional<QString> sha256 = std::nullopt);

    // Downloads and opens, waits for the platform's exit delay and ends the application with
    // exit code 0.
    [[nodiscard]] QCoro::Task<std::optional<UpdateFailure>>
    nativeLaunchInstallerAndExit(QString url, QString fileName, Progress onProgress,
                                 std::optional<QString> sha256 = std::nullopt);

private:
    // Deletes from the directory (not below it) every file that is the installer's name, or
    // starts with its stem and "_" and ends with its extension, except keep. Never fails.
    static void _deleteStaleDownloads(const QString &temporaryDirectory, const QString &fileName,
                                      const QString &keep);

    QNetworkAccessManager *m_network;
    NativePlatform m_platform;
};
