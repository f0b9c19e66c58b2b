#include "update_service.h"

#include "decimal_integer.h"
#include "manifest_fetch.h"
#include "secure_transport.h"
#include "tamsel_package_info.h"
#include "tamsel_preference_store.h"
#include "update_log.h"

#include <QJSEngine>
#include <QPointer>

#include <algorithm>

UpdateService::UpdateService(UpdateEnvironment environment, QObject *parent)
    : QObject(parent), m_environment(std::move(environment)),
      m_native(&m_network, m_environment.platform) {
    m_checkTimer.setInterval(m_environment.checkPeriod);
    connect(&m_checkTimer, &QTimer::timeout, this, [this] { auto check = _check(); });
}

UpdateService *UpdateService::instance() {
    static auto *const service = new UpdateService(UpdateEnvironment{});
    return service;
}

UpdateService *UpdateService::create(QQmlEngine *, QJSEngine *) {
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

QCoro::Task<> UpdateService::init() {
    if (m_config)
        co_return;
    m_config = m_environment.config;
    // The service may be gone when a wait below ends (only ever in tests).
    const QPointer<UpdateService> self(this);
    // The TLS backend loads on another thread while start-up goes on here.
    auto tls = SecureTransport::loadTlsBackend();
    auto testBuildsPref = _loadTestBuildsPref();
    co_await testBuildsPref;
    co_await tls;
    if (!self)
        co_return;
    auto firstCheck = _check();
    co_await firstCheck;
    if (self)
        m_checkTimer.start();
}

QCoro::Task<> UpdateService::_loadTestBuildsPref() {
    auto obtain = TamselPreferenceStore::obtain();
    const auto store = co_await obtain;
    const auto stored =
        store ? store->readBool(QString::fromLatin1(receiveTestBuildsKey)) : std::nullopt;
    setReceiveTestBuilds(stored.value_or(false));
}

QCoro::Task<> UpdateService::_check() {
    if (!m_config)
        co_return;
    const UpdateConfig config = *m_config;
    // A check may outlive the object that started it (only ever in tests).
    const QPointer<UpdateService> self(this);

    auto stableFetch = _fetchRemoteOrNull(config.versionJsonUrl());
    const auto stable = co_await stableFetch;
    if (!self)
        co_return;
    std::optional<RemoteVersionInfo> test;
    if (m_receiveTestBuilds) {
        auto testFetch = _fetchRemoteOrNull(config.testVersionJsonUrl());
        test = co_await testFetch;
        if (!self)
            co_return;
    }
    if (!stable && !test)
        co_return;

    auto localIdentity = _localIdentity();
    const auto local = co_await localIdentity;
    if (!self || !local)
        co_return;

    setIsTestBuild(stable ? _cmpSemver(local->version, stable->version) == 0 &&
                                local->buildNumber > stable->windowsBuildNumber
                          : true);
    m_latest = _pickNewest(stable, test);
    const auto [status, forced] = _compare(*m_latest, *local);
    qCInfo(updateLog).noquote() << "newest release:" << m_latest->version << "build"
                                << m_latest->windowsBuildNumber
                                << (status == UpdateStatus::windowsUpdate
                                        ? (forced ? "- an update is required"
                                                  : "- an update is offered")
                                        : "- up to date");
    setStatus(status);
    setForced(forced);
}

QCoro::Task<Fallible<RemoteVersionInfo>> UpdateService::_fetchRemote(QString url) {
    return ManifestFetch::get(&m_network, QUrl(url), m_environment.fetchDeadline);
}

QCoro::Task<std::optional<RemoteVersionInfo>> UpdateService::_fetchRemoteOrNull(QString url) {
    auto fetch = _fetchRemote(url);
    const auto fetched = co_await fetch;
    if (!fetched.ok())
        qCInfo(updateLog).noquote() << "no release manifest from" << url << "-" << fetched.reason();
    co_return fetched.value();
}

QCoro::Task<std::optional<LocalIdentity>> UpdateService::_localIdentity() {
    auto query = TamselPackageInfo::query();
    const auto info = co_await query;
    if (!info)
        co_return std::nullopt;
    co_return LocalIdentity{info->version, DecimalInteger::parse(info->buildNumber).value_or(0)};
}

std::optional<RemoteVersionInfo>
UpdateService::_pickNewest(const std::optional<RemoteVersionInfo> &stable,
                           const std::optional<RemoteVersionInfo> &test) {
    if (!stable || !test)
        return stable ? stable : test;
    const int order = _cmpSemver(test->version, stable->version);
    if (order != 0)
        return order > 0 ? test : stable;
    return test->windowsBuildNumber > stable->windowsBuildNumber ? test : stable;
}

std::pair<UpdateStatus::Value, bool> UpdateService::_compare(const RemoteVersionInfo &newest,
                                                             const LocalIdentity &local) {
    const bool outdated =
        _isOutdated(newest.version, newest.windowsBuildNumber, local.version, local.buildNumber);
    return {outdated ? UpdateStatus::windowsUpdate : UpdateStatus::upToDate,
            outdated && local.buildNumber < newest.minWindowsBuild};
}

bool UpdateService::_isOutdated(const QString &remoteVersion, qint64 remoteBuild,
                                const QString &localVersion, qint64 localBuild) {
    const int order = _cmpSemver(remoteVersion, localVersion);
    return order > 0 || (order == 0 && remoteBuild > localBuild);
}

int UpdateService::_cmpSemver(const QString &a, const QString &b) {
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    const auto number = [](const QStringList &parts, qsizetype i) -> qint64 {
        return i < parts.size() ? DecimalInteger::parse(parts[i]).value_or(0) : 0;
    };
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 x = number(left, i);
        const qint64 y = number(right, i);
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}

QCoro::Task<> UpdateService::performUpdate() {
    const UpdateStatus::Value status = m_status;
    const std::optional<UpdateConfig> config = m_config;
    const std::optional<RemoteVersionInfo> latest = m_latest;

    setErrorMessage(std::nullopt);
    if (!config || !latest) {
        setErrorMessage(
            QStringLiteral("No release information is loaded yet — please try again in a moment."));
        co_return;
    }
    if (status != UpdateStatus::windowsUpdate)
        co_return;
    if (latest->windowsInstallerUrl.isEmpty()) {
        setErrorMessage(QStringLiteral("This release has no Windows installer URL set."));
        co_return;
    }

    const QPointer<UpdateService> self(this);
    auto download =
        _download(latest->windowsInstallerUrl, config->appSlug() + QStringLiteral("-setup.exe"),
                  latest->windowsInstallerSha256);
    const auto failure = co_await download;
    if (failure)
        qCInfo(updateLog).noquote() << "update failed:" << failure->description;
    if (failure && self)
        setErrorMessage(QStringLiteral("Update failed: ") + failure->description);
}

void UpdateService::requestUpdate() {
    auto update = performUpdate();
}

QCoro::Task<std::optional<UpdateFailure>> UpdateService::_download(QString url, QString fileName,
                                                                   std::optional<QString> sha256) {
    if (url.isEmpty())
        co_return std::nullopt;
    setDownloadProgress(0.0);
    const QPointer<UpdateService> self(this);
    auto launch = m_native.nativeLaunchInstallerAndExit(
        std::move(url), std::move(fileName),
        [self](double fraction) {
            if (self)
                self->setDownloadProgress(fraction);
        },
        std::move(sha256));
    auto failure = co_await launch;
    if (failure && self)
        setDownloadProgress(std::nullopt);
    co_return failure;
}

QVariant UpdateService::downloadProgressValue() const {
    return m_downloadProgress ? QVariant(*m_downloadProgress) : QVariant();
}

QVariant UpdateService::errorMessageValue() const {
    return m_errorMessage ? QVariant(*m_errorMessage) : QVariant();
}

void UpdateService::setStatus(UpdateStatus::Value status) {
    if (std::exchange(m_status, status) != status)
        emit statusChanged();
}

void UpdateService::setForced(bool forced) {
    if (std::exchange(m_forced, forced) != forced)
        emit forcedChanged();
}

void UpdateService::setDownloadProgress(std::optional<double> progress) {
    if (std::exchange(m_downloadProgress, progress) != progress)
        emit downloadProgressChanged();
}

void UpdateService::setErrorMessage(std::optional<QString> message) {
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

void UpdateService::setReceiveTestBuilds(bool receive) {
    if (std::exchange(m_receiveTestBuilds, receive) != receive)
        emit receiveTestBuildsChanged();
}

void UpdateService::setIsTestBuild(bool isTestBuild) {
    if (std::exchange(m_isTestBuild, isTestBuild) != isTestBuild)
        emit isTestBuildChanged();
}
