#include "remote_version_info.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace {

// A key's value: absent (missing or null), present with the right type, or of the wrong type.
template<typename T> struct Field {
    bool valid = true;
    std::optional<T> value;
};

Field<QString> stringField(const QJsonObject &object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        return {false, std::nullopt};
    return {true, value.toString()};
}

// Any JSON number, truncated toward zero. A number a signed 64-bit integer cannot hold breaks
// the manifest like a value of the wrong type.
Field<qint64> numberField(const QJsonObject &object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isDouble())
        return {false, std::nullopt};
    // Whole numbers the reader kept exact arrive as integers; the rest as doubles.
    const QVariant number = value.toVariant();
    if (number.typeId() == QMetaType::LongLong)
        return {true, number.toLongLong()};
    const double truncated = std::trunc(value.toDouble());
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(truncated) || truncated < -limit || truncated >= limit)
        return {false, std::nullopt};
    return {true, static_cast<qint64>(truncated)};
}

// The whole value must be the 64 digits: a pattern's "$" would also match before a final line
// break, and a checksum with one can never equal the installer's.
bool isSha256Hex(const QString &text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{64}")));
    return pattern.match(text).hasMatch();
}

} // namespace

std::optional<RemoteVersionInfo> RemoteVersionInfo::fromJson(const QJsonValue &value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();

    const auto version = stringField(object, QLatin1String("version"));
    const auto androidVersion = stringField(object, QLatin1String("androidVersion"));
    const auto windowsBuildNumber = numberField(object, QLatin1String("windowsBuildNumber"));
    const auto windowsInstallerUrl = stringField(object, QLatin1String("windowsInstallerUrl"));
    const auto minWindowsBuild = numberField(object, QLatin1String("minWindowsBuild"));
    const auto sha256 = stringField(object, QLatin1String("windowsInstallerSha256"));

    // Keys of the other platforms are checked as strictly, then dropped.
    bool valid = version.valid && androidVersion.valid && windowsBuildNumber.valid &&
                 windowsInstallerUrl.valid && minWindowsBuild.valid && sha256.valid;
    for (const char *key : {"apkUrl", "iosAppStoreId", "releaseNotes"})
        valid = valid && stringField(object, QLatin1String(key)).valid;
    for (const char *key :
         {"webBuildNumber", "androidBuildNumber", "minWebBuild", "minAndroidBuild"})
        valid = valid && numberField(object, QLatin1String(key)).valid;
    if (!valid || (sha256.value && !isSha256Hex(*sha256.value)))
        return std::nullopt;

    RemoteVersionInfo info;
    info.version = version.value.value_or(QString());
    if (info.version.isEmpty())
        info.version = androidVersion.value.value_or(QString());
    info.windowsBuildNumber = windowsBuildNumber.value.value_or(0);
    info.windowsInstallerUrl = windowsInstallerUrl.value.value_or(QString());
    info.minWindowsBuild = minWindowsBuild.value.value_or(0);
    info.windowsInstallerSha256 = sha256.value;
    return info;
}
