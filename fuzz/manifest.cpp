// A release manifest as the update check reads it: the body as JSON, then RemoteVersionInfo.
#include "fuzz_check.h"
#include "remote_version_info.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The manifest that says exactly what the parsed one holds.
QJsonObject manifestOf(const RemoteVersionInfo &info) {
    QJsonObject object{{QStringLiteral("version"), info.version},
                       {QStringLiteral("windowsBuildNumber"), info.windowsBuildNumber},
                       {QStringLiteral("windowsInstallerUrl"), info.windowsInstallerUrl},
                       {QStringLiteral("minWindowsBuild"), info.minWindowsBuild}};
    if (info.windowsInstallerSha256)
        object.insert(QStringLiteral("windowsInstallerSha256"), *info.windowsInstallerSha256);
    return object;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray json(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return 0;
    const auto info = RemoteVersionInfo::fromJson(
        document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
    if (!info)
        return 0;

    // The installer is compared with this checksum: anything but 64 hex digits can never match.
    if (info->windowsInstallerSha256) {
        const QString &sha = *info->windowsInstallerSha256;
        FUZZ_CHECK(sha.size() == 64);
        FUZZ_CHECK(std::all_of(sha.begin(), sha.end(), isHexDigit));
    }
    // What was read, written back as a manifest, reads the same.
    FUZZ_CHECK(RemoteVersionInfo::fromJson(manifestOf(*info)) == info);
    return 0;
}
