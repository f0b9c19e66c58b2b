#include "manifest_fetch.h"

#include "body_decoder.h"
#include "secure_get.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>

namespace ManifestFetch {

using Result = Fallible<RemoteVersionInfo>;

QCoro::Task<Result> get(QNetworkAccessManager *network, QUrl url,
                        std::chrono::milliseconds deadline) {
    SecureGet get(network, url);
    // A deadline for the whole exchange, redirects included, unlike the transfer timeout that
    // restarts with every byte: a server that trickles its answer must not hold a check open.
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &get, &SecureGet::abort);
    // A refused first address is over before it began.
    if (get.reply()) {
        timeout.start(std::max(deadline, std::chrono::milliseconds::zero()));
        auto finished = qCoro(&get, &SecureGet::finished);
        co_await finished;
    }

    if (const auto &refused = get.refusedAddress())
        co_return Result::failure(QStringLiteral("refused address ") + refused->toString());
    if (get.tooManyRedirects())
        co_return Result::failure(QStringLiteral("too many redirects"));
    if (!timeout.isActive())
        co_return Result::failure(QStringLiteral("deadline passed"));
    // The network manager deletes its replies when it goes, ending the exchange unanswered.
    QNetworkReply *const reply = get.reply();
    if (!reply)
        co_return Result::failure(QStringLiteral("the request ended without an answer"));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() != 200)
        co_return Result::failure(QStringLiteral("version.json returned ") +
                                  QString::number(status.toInt()));
    if (reply->error() != QNetworkReply::NoError)
        co_return Result::failure(reply->errorString());
    if (!status.isValid())
        co_return Result::failure(QStringLiteral("no HTTP status"));

    const QByteArray body = reply->readAll();
    // Qt may take a connection closed early for the end of the body.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && reply->rawHeader("Content-Encoding").isEmpty() &&
        length.toLongLong() != body.size())
        co_return Result::failure(QStringLiteral("body cut short"));
    const auto text = BodyDecoder::decode(body, reply->rawHeader("Content-Type"));
    if (!text)
        co_return Result::failure(QStringLiteral("body not valid in its encoding"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        co_return Result::failure(parseError.errorString());
    const auto info = RemoteVersionInfo::fromJson(
        document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
    if (!info)
        co_return Result::failure(QStringLiteral("not a release manifest"));
    co_return Result::success(*info);
}

} // namespace ManifestFetch
