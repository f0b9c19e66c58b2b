#pragma once

#include "android_update_channel.h"

#include <QString>

// Where an application's releases are published: its folder in the storage bucket and the
// storage service that serves the bucket. Immutable once built.
class UpdateConfig {
public:
    UpdateConfig(QString appSlug, QString applicationId, QString appStoreId,
                 AndroidUpdateChannel androidChannel, QString storageBucket,
                 QString storageEndpoint);

    // Lumora's own configuration, with the bucket, endpoint and identifier of this build.
    [[nodiscard]] static UpdateConfig lumora();

    [[nodiscard]] const QString &appSlug() const { return m_appSlug; }
    [[nodiscard]] const QString &applicationId() const { return m_applicationId; }
    [[nodiscard]] const QString &appStoreId() const { return m_appStoreId; }
    [[nodiscard]] AndroidUpdateChannel androidChannel() const { return m_androidChannel; }
    [[nodiscard]] const QString &storageBucket() const { return m_storageBucket; }
    // Origin of the storage service's REST download interface, without a trailing slash.
    [[nodiscard]] const QString &storageEndpoint() const { return m_storageEndpoint; }

    // The stable channel's manifest.
    [[nodiscard]] QString versionJsonUrl() const;
    // The test channel's manifest.
    [[nodiscard]] QString testVersionJsonUrl() const;

private:
    [[nodiscard]] QString _manifestUrl(const QString &objectPath) const;

    QString m_appSlug;
    QString m_applicationId;
    QString m_appStoreId;
    AndroidUpdateChannel m_androidChannel;
    QString m_storageBucket;
    QString m_storageEndpoint;
};
