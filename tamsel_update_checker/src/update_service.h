#pragma once

#include "fallible.h"
#include "local_identity.h"
#include "native_updater.h"
#include "remote_version_info.h"
#include "update_environment.h"
#include "update_failure.h"
#include "update_status.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <QVariant>
#include <QtQmlIntegration>

#include <optional>
#include <utility>

class QQmlEngine;
class QJSEngine;

// The update checker: at start and then periodically it reads the release manifests, decides
// whether the running application is older than the newest release and whether the update is
// mandatory, and publishes the outcome. performUpdate() downloads and starts the newest
// installer. Checks are silent: a check that learns nothing leaves every value as it was. Each
// value notifies synchronously, and only when it really changes.
class UpdateService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(UpdateStatus::Value status READ status NOTIFY statusChanged)
    // Whether the last check found a newer release to offer.
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY statusChanged)
    Q_PROPERTY(bool forced READ forced NOTIFY forcedChanged)
    // A number from 0.0 to 1.0 while an installer downloads, undefined otherwise.
    Q_PROPERTY(QVariant downloadProgress READ downloadProgressValue NOTIFY downloadProgressChanged)
    // The text of the last failure of performUpdate, undefined when there is none.
    Q_PROPERTY(QVariant errorMessage READ errorMessageValue NOTIFY errorMessageChanged)
    Q_PROPERTY(bool receiveTestBuilds READ receiveTestBuilds NOTIFY receiveTestBuildsChanged)
    Q_PROPERTY(bool isTestBuild READ isTestBuild NOTIFY isTestBuildChanged)

public:
    static constexpr auto receiveTestBuildsKey = "tamsel_receive_test_builds";

    // The application and its QML use instance(); tests make their own.
    // Not default-constructible, so that QML takes the process-wide instance through create().
    explicit UpdateService(UpdateEnvironment environment, QObject *parent = nullptr);

    [[nodiscard]] static UpdateService *instance();
    [[nodiscard]] static UpdateService *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] UpdateStatus::Value status() const { return m_status; }
    [[nodiscard]] bool updateAvailable() const { return m_status != UpdateStatus::upToDate; }
    [[nodiscard]] bool forced() const { return m_forced; }
    [[nodiscard]] std::optional<double> downloadProgress() const { return m_downloadProgress; }
    [[nodiscard]] std::optional<QString> errorMessage() const { return m_errorMessage; }
    [[nodiscard]] bool receiveTestBuilds() const { return m_receiveTestBuilds; }
    [[nodiscard]] bool isTestBuild() const { return m_isTestBuild; }

    // Installs the configuration, loads the test-channel opt-in, runs the first check and
    // starts the periodic checks. Only the first call does anything; it never fails.
    QCoro::Task<> init();

    // Downloads the newest release's installer, hands it to the shell and ends the application.
    // Completes when the attempt is over; every problem ends up in errorMessage.
    QCoro::Task<> performUpdate();
    // What the update prompts call: starts performUpdate without waiting for it.
    Q_INVOKABLE void requestUpdate();

signals:
    void statusChanged();
    void forcedChanged();
    void downloadProgressChanged();
    void errorMessageChanged();
    void receiveTestBuildsChanged();
    void isTestBuildChanged();

private:
    friend struct UpdateServiceProbe;

    QCoro::Task<> _loadTestBuildsPref();
    QCoro::Task<> _check();
    QCoro::Task<Fallible<RemoteVersionInfo>> _fetchRemote(QString url);
    QCoro::Task<std::optional<RemoteVersionInfo>> _fetchRemoteOrNull(QString url);
    static QCoro::Task<std::optional<LocalIdentity>> _localIdentity();
    QCoro::Task<std::optional<UpdateFailure>> _download(QString url, QString fileName,
                                                        std::optional<QString> sha256);

    [[nodiscard]] static std::optional<RemoteVersionInfo>
    _pickNewest(const std::optional<RemoteVersionInfo> &stable,
                const std::optional<RemoteVersionInfo> &test);
    [[nodiscard]] static std::pair<UpdateStatus::Value, bool>
    _compare(const RemoteVersionInfo &newest, const LocalIdentity &local);
    [[nodiscard]] static bool _isOutdated(const QString &remoteVersion, qint64 remoteBuild,
                                          const QString &localVersion, qint64 localBuild);
    [[nodiscard]] static int _cmpSemver(const QString &a, const QString &b);

    [[nodiscard]] QVariant downloadProgressValue() const;
    [[nodiscard]] QVariant errorMessageValue() const;

    void setStatus(UpdateStatus::Value status);
    void setForced(bool forced);
    void setDownloadProgress(std::optional<double> progress);
    void setErrorMessage(std::optional<QString> message);
    void setReceiveTestBuilds(bool receive);
    void setIsTestBuild(bool isTestBuild);

    UpdateStatus::Value m_status = UpdateStatus::upToDate;
    bool m_forced = false;
    std::optional<double> m_downloadProgress;
    std::optional<QString> m_errorMessage;
    bool m_receiveTestBuilds = false;
    bool m_isTestBuild = false;
    std::optional<UpdateConfig> m_config;
    std::optional<RemoteVersionInfo> m_latest;

    UpdateEnvironment m_environment;
    QNetworkAccessManager m_network;
    NativeUpdater m_native;
    QTimer m_checkTimer;
};
