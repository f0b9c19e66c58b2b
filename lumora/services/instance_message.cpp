#include "instance_message.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace instance_message {
namespace {

constexpr auto versionKey = "lumora";
constexpr auto commandKey = "command";
constexpr auto okKey = "ok";
constexpr auto errorKey = "error";

// The object on one line, or the reason it is none. The version must be a whole number.
Fallible<QJsonObject> readObject(QByteArrayView line, int &messageVersion) {
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.size() + 1 > maxLineBytes)
        return Fallible<QJsonObject>::failure(
            QStringLiteral("message longer than %1 bytes").arg(maxLineBytes));
    if (line.contains('\n'))
        return Fallible<QJsonObject>::failure(QStringLiteral("more than one line"));
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        return Fallible<QJsonObject>::failure(QStringLiteral("not JSON: ") + error.errorString());
    if (!document.isObject())
        return Fallible<QJsonObject>::failure(QStringLiteral("not a JSON object"));
    QJsonObject object = document.object();
    const double number = object.value(QLatin1String(versionKey)).toDouble(std::nan(""));
    if (!(number >= 1 && number <= std::numeric_limits<int>::max() && std::floor(number) == number))
        return Fallible<QJsonObject>::failure(QStringLiteral("no version"));
    messageVersion = int(number);
    object.remove(QLatin1String(versionKey));
    return Fallible<QJsonObject>::success(object);
}

QByteArray line(QJsonObject object) {
    object.insert(QLatin1String(versionKey), version);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

Fallible<VersionedRequest> readRequest(QByteArrayView text) {
    int messageVersion = 0;
    const auto object = readObject(text, messageVersion);
    if (!object.ok())
        return Fallible<VersionedRequest>::failure(object.reason());
    QJsonObject arguments = *object.value();
    const QJsonValue command = arguments.take(QLatin1String(commandKey));
    if (messageVersion == version && (!command.isString() || command.toString().isEmpty()))
        return Fallible<VersionedRequest>::failure(QStringLiteral("no command"));
    return Fallible<VersionedRequest>::success({messageVersion, {command.toString(), arguments}});
}

Fallible<Reply> readReply(QByteArrayView text) {
    int messageVersion = 0;
    const auto object = readObject(text, messageVersion);
    if (!object.ok())
        return Fallible<Reply>::failure(object.reason());
    if (messageVersion != version)
        return Fallible<Reply>::failure(
            QStringLiteral("a reply of version %1, not %2").arg(messageVersion).arg(version));
    QJsonObject answer = *object.value();
    const QJsonValue ok = answer.take(QLatin1String(okKey));
    const QJsonValue error = answer.take(QLatin1String(errorKey));
    if (!ok.isBool() || !(error.isUndefined() || error.isString()))
        return Fallible<Reply>::failure(QStringLiteral("not a reply"));
    return Fallible<Reply>::success({ok.toBool(), error.toString(), answer});
}

QByteArray encode(const Request &request) {
    QJsonObject object = request.arguments;
    object.insert(QLatin1String(commandKey), request.command);
    return line(object);
}

QByteArray encode(const Reply &reply) {
    QJsonObject object = reply.answer;
    object.insert(QLatin1String(okKey), reply.ok);
    if (!reply.ok)
        object.insert(QLatin1String(errorKey), reply.error);
    return line(object);
}

} // namespace instance_message
