#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// One parsed release manifest (version.json): what the Windows release of the newest version
// looks like.
struct RemoteVersionInfo {
    // The dotted version, for example 1.4.2.
    QString version;
    qint64 windowsBuildNumber = 0;
    // Empty when the release has no installer.
    QString windowsInstallerUrl;
    // A running build below this one must update.
    qint64 minWindowsBuild = 0;
    // The installer's SHA-256 as 64 hexadecimal digits, when the manifest publishes it.
    std::optional<QString> windowsInstallerSha256;

    // The manifest held in a parsed JSON value, or nothing when the value breaks the format:
    // not an object, or a known key whose value has the wrong JSON type. Absent keys and nulls
    // take their defaults; numbers are truncated toward zero.
    [[nodiscard]] static std::optional<RemoteVersionInfo> fromJson(const QJsonValue &value);

    friend bool operator==(const RemoteVersionInfo &, const RemoteVersionInfo &) = default;
};
