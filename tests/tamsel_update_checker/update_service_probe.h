#pragma once

#include "update_service.h"

// The update service's private operations, for its tests.
struct UpdateServiceProbe {
    static QCoro::Task<Fallible<RemoteVersionInfo>> fetchRemote(UpdateService &service,
                                                                const QString &url) {
        return service._fetchRemote(url);
    }
    static QCoro::Task<> check(UpdateService &service) { return service._check(); }
    static const std::optional<RemoteVersionInfo> &latest(const UpdateService &service) {
        return service.m_latest;
    }
    static QCoro::Task<std::optional<LocalIdentity>> localIdentity() {
        return UpdateService::_localIdentity();
    }
    static std::optional<RemoteVersionInfo>
    pickNewest(const std::optional<RemoteVersionInfo> &stable,
               const std::optional<RemoteVersionInfo> &test) {
        return UpdateService::_pickNewest(stable, test);
    }
    static std::pair<UpdateStatus::Value, bool> compare(const RemoteVersionInfo &newest,
                                                        const LocalIdentity &local) {
        return UpdateService::_compare(newest, local);
    }
    static int cmpSemver(const QString &a, const QString &b) {
        return UpdateService::_cmpSemver(a, b);
    }

    // The published values, set as a check or a download would set them.
    static void setStatus(UpdateService &service, UpdateStatus::Value status) {
        service.setStatus(status);
    }
    static void setForced(UpdateService &service, bool forced) { service.setForced(forced); }
    static void setDownloadProgress(UpdateService &service, std::optional<double> progress) {
        service.setDownloadProgress(progress);
    }
    static void setErrorMessage(UpdateService &service, std::optional<QString> message) {
        service.setErrorMessage(std::move(message));
    }
    static void setIsTestBuild(UpdateService &service, bool isTestBuild) {
        service.setIsTestBuild(isTestBuild);
    }
    // Replaces the environment of a service that has not started yet, such as the instance.
    static void setEnvironment(UpdateService &service, UpdateEnvironment environment) {
        service.m_environment = std::move(environment);
        service.m_native = NativeUpdater(&service.m_network, service.m_environment.platform);
        service.m_checkTimer.setInterval(service.m_environment.checkPeriod);
    }
};

// A configuration whose manifests live on a local storage server, in the bucket "test-bucket".
inline UpdateConfig localConfig(const QString &origin) {
    return UpdateConfig(QStringLiteral("lumora"), QStringLiteral("app.tamsel.lumora"), QString(),
                        AndroidUpdateChannel::apk, QStringLiteral("test-bucket"), origin);
}

// Where the storage server is asked for the two manifests of localConfig.
inline const QString stableManifestTarget =
    QStringLiteral("/v0/b/test-bucket/o/releases%2Flumora%2Fversion.json?alt=media");
inline const QString testManifestTarget =
    QStringLiteral("/v0/b/test-bucket/o/releases%2Flumora%2Ftest%2Fversion.json?alt=media");
