#include "body_decoder.h"

#include <QList>
#include <QStringDecoder>

namespace BodyDecoder {

namespace {

struct MediaType {
    QByteArray type;
    std::optional<QByteArray> charset;
};

MediaType parse(const QByteArray &contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    MediaType media{parts.value(0).trimmed().toLower(), std::nullopt};
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype equals = parts[i].indexOf('=');
        if (equals < 0 || parts[i].left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parts[i].mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        media.charset = value;
    }
    return media;
}

std::optional<QString> decodeWith(QStringDecoder &decoder, const QByteArray &body) {
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> decode(const QByteArray &body, const QByteArray &contentType) {
    constexpr auto flags = QStringConverter::Flag::Stateless;
    const MediaType media = parse(contentType);
    if (media.type == "application/json" && !media.charset) {
        QStringDecoder utf8(QStringConverter::Utf8, flags);
        return decodeWith(utf8, body);
    }
    if (media.charset && !media.charset->isEmpty()) {
        QStringDecoder declared(media.charset->constData(), flags);
        if (declared.isValid())
            return decodeWith(declared, body);
    }
    return QString::fromLatin1(body);
}

} // namespace BodyDecoder
