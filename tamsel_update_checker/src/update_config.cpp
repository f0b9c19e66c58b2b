#include "update_config.h"

#include "update_build_settings.h"

#include <QUrl>

#include <utility>

UpdateConfig::UpdateConfig(QString appSlug, QString applicationId, QString appStoreId,
                           AndroidUpdateChannel androidChannel, QString storageBucket,
                           QString storageEndpoint)
    : m_appSlug(std::move(appSlug)), m_applicationId(std::move(applicationId)),
      m_appStoreId(std::move(appStoreId)), m_androidChannel(androidChannel),
      m_storageBucket(std::move(storageBucket)), m_storageEndpoint(std::move(storageEndpoint)) {}

UpdateConfig UpdateConfig::lumora() {
    return UpdateConfig(
        QStringLiteral("lumora"), QString::fromUtf8(UpdateBuildSettings::applicationId), QString(),
        AndroidUpdateChannel::apk, QString::fromUtf8(UpdateBuildSettings::storageBucket),
        QString::fromUtf8(UpdateBuildSettings::storageEndpoint));
}

QString UpdateConfig::versionJsonUrl() const {
    return _manifestUrl(QStringLiteral("releases/") + m_appSlug + QStringLiteral("/version.json"));
}

QString UpdateConfig::testVersionJsonUrl() const {
    return _manifestUrl(QStringLiteral("releases/") + m_appSlug +
                        QStringLiteral("/test/version.json"));
}

QString UpdateConfig::_manifestUrl(const QString &objectPath) const {
    // The object path is one component of the address, encoded as encodeURIComponent does: the
    // unreserved characters and ! * ' ( ) stay, every other UTF-8 byte is escaped.
    return m_storageEndpoint + QStringLiteral("/v0/b/") + m_storageBucket + QStringLiteral("/o/") +
           QString::fromLatin1(QUrl::toPercentEncoding(objectPath, "!*'()")) +
           QStringLiteral("?alt=media");
}
