#include "manifest_fetch.h"

#include "body_decoder.h"
#include "secure_transport.h"

#include <QCoro/QCoroNetworkReply>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace ManifestFetch {

namespace {

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

using Result = Fallible<RemoteVersionInfo>;

} // namespace

QCoro::Task<Result> get(QNetworkAccessManager *network, QUrl url,
                        std::chrono::milliseconds deadline) {
    // A deadline for the whole exchange, unlike the transfer timeout that restarts with every
    // byte: a server that trickles its answer must not hold a check open.
    const QDeadlineTimer expiry(deadline);
    std::unique_ptr<QNetworkReply, DeleteLater> reply;
    for (int redirects = 0;; ++redirects) {
        if (!SecureTransport::permits(url))
            co_return Result::failure(QStringLiteral("refused address ") + url.toString());
        const auto remaining = expiry.remainingTimeAsDuration();
        if (remaining <= std::chrono::milliseconds::zero())
            co_return Result::failure(QStringLiteral("deadline passed"));

        reply.reset(network->get(SecureTransport::request(url)));
        // Goes with this hop, so that no timer outlives the exchange.
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
        timeout.start(std::chrono::ceil<std::chrono::milliseconds>(remaining));
        co_await reply.get();

        const auto target = reply->error() == QNetworkReply::NoError
                                ? SecureTransport::redirectTarget(*reply)
                                : std::nullopt;
        if (!target)
            break;
        if (redirects == SecureTransport::maxRedirects)
            co_return Result::failure(QStringLiteral("too many redirects"));
        url = *target;
    }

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
