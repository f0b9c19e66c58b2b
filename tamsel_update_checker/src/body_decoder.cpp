#include "body_decoder.h"

#include <QList>
#include <QStringDecoder>
#include <QtEndian>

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

// UTF-16 and UTF-32 as Qt names them: the size of a code unit and its byte order. Without a
// fixed order, a byte-order mark at the start decides, and little-endian holds without one.
struct UnicodeForm {
    qsizetype unitSize;
    std::optional<QSysInfo::Endian> order;
};

std::optional<UnicodeForm> unicodeForm(QStringConverter::Encoding encoding) {
    switch (encoding) {
    case QStringConverter::Utf16:
        return UnicodeForm{2, std::nullopt};
    case QStringConverter::Utf16LE:
        return UnicodeForm{2, QSysInfo::LittleEndian};
    case QStringConverter::Utf16BE:
        return UnicodeForm{2, QSysInfo::BigEndian};
    case QStringConverter::Utf32:
        return UnicodeForm{4, std::nullopt};
    case QStringConverter::Utf32LE:
        return UnicodeForm{4, QSysInfo::LittleEndian};
    case QStringConverter::Utf32BE:
        return UnicodeForm{4, QSysInfo::BigEndian};
    default:
        return std::nullopt;
    }
}

char32_t unitAt(const char *bytes, qsizetype unitSize, QSysInfo::Endian order) {
    if (unitSize == 2)
        return order == QSysInfo::BigEndian ? qFromBigEndian<char16_t>(bytes)
                                            : qFromLittleEndian<char16_t>(bytes);
    return order == QSysInfo::BigEndian ? qFromBigEndian<char32_t>(bytes)
                                        : qFromLittleEndian<char32_t>(bytes);
}

// Qt's own UTF-16 and UTF-32 decoders report no error for a body cut inside a code unit, a
// surrogate without its partner or a value beyond U+10FFFF; they pass them on or put
// replacement characters in. This decoder refuses every one of them.
std::optional<QString> decodeUnicode(const QByteArray &body, UnicodeForm form) {
    const qsizetype unit = form.unitSize;
    if (body.size() % unit != 0)
        return std::nullopt;
    const char *bytes = body.constData();
    const char *const end = bytes + body.size();

    // A byte-order mark is not part of the text; without a fixed order it sets the order.
    QSysInfo::Endian order = form.order.value_or(QSysInfo::LittleEndian);
    if (bytes != end) {
        if (!form.order && unitAt(bytes, unit, QSysInfo::BigEndian) == 0xFEFF)
            order = QSysInfo::BigEndian;
        if (unitAt(bytes, unit, order) == 0xFEFF)
            bytes += unit;
    }

    QString text;
    text.reserve((end - bytes) / unit);
    while (bytes != end) {
        const char32_t value = unitAt(bytes, unit, order);
        bytes += unit;
        if (unit == 4) {
            if (value > 0x10FFFF || QChar::isSurrogate(value))
                return std::nullopt;
            text.append(QChar::fromUcs4(value));
            continue;
        }
        if (QChar::isLowSurrogate(value))
            return std::nullopt;
        if (QChar::isHighSurrogate(value)) {
            if (bytes == end || !QChar::isLowSurrogate(unitAt(bytes, unit, order)))
                return std::nullopt;
            text.append(QChar(static_cast<char16_t>(value)));
            text.append(QChar(static_cast<char16_t>(unitAt(bytes, unit, order))));
            bytes += unit;
            continue;
        }
        text.append(QChar(static_cast<char16_t>(value)));
    }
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
        // A name Qt decodes itself; other names go to ICU, whose decoders report invalid bytes.
        const auto encoding = QStringConverter::encodingForName(media.charset->constData());
        if (const auto form = encoding ? unicodeForm(*encoding) : std::nullopt)
            return decodeUnicode(body, *form);
        QStringDecoder declared(media.charset->constData(), flags);
        if (declared.isValid())
            return decodeWith(declared, body);
    }
    return QString::fromLatin1(body);
}

} // namespace BodyDecoder
