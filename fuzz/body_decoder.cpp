// An HTTP body and its Content-Type, as the update check turns them into text. The input is
// the Content-Type header, a line break, then the body.
#include "body_decoder.h"
#include "fuzz_check.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

using Encoding = QStringConverter::Encoding;

// The encoding a plainly written header names, if Qt has a decoder of its own for it.
std::optional<Encoding> declaredEncoding(const QByteArray &contentType) {
    if (contentType == "application/json")
        return QStringConverter::Utf8;
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(
        QStringLiteral("[a-z/+.-]+; ?charset=([A-Za-z0-9_-]+)")));
    const auto match = plain.match(QString::fromLatin1(contentType));
    if (!match.hasMatch())
        return std::nullopt;
    return QStringConverter::encodingForName(match.captured(1).toLatin1().constData());
}

struct Form {
    Encoding littleEndian;
    Encoding bigEndian;
    std::optional<bool> fixedBigEndian;
};

std::optional<Form> unicodeForm(Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf16:
        return Form{Encoding::Utf16LE, Encoding::Utf16BE, std::nullopt};
    case Encoding::Utf16LE:
        return Form{Encoding::Utf16LE, Encoding::Utf16BE, false};
    case Encoding::Utf16BE:
        return Form{Encoding::Utf16LE, Encoding::Utf16BE, true};
    case Encoding::Utf32:
        return Form{Encoding::Utf32LE, Encoding::Utf32BE, std::nullopt};
    case Encoding::Utf32LE:
        return Form{Encoding::Utf32LE, Encoding::Utf32BE, false};
    case Encoding::Utf32BE:
        return Form{Encoding::Utf32LE, Encoding::Utf32BE, true};
    default:
        return std::nullopt;
    }
}

QByteArray encode(const QString &text, Encoding encoding) {
    QStringEncoder encoder(encoding, QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

// UTF-16 and UTF-32: a body is valid when Qt's decoding of it (in the byte order its mark or
// its name sets, little-endian otherwise) is well-formed text that encodes back to the very
// same bytes. Valid bodies must decode to that text; all others must be refused.
void checkUnicode(const QByteArray &body, const Form &form, const std::optional<QString> &decoded) {
    const QString mark(QChar::ByteOrderMark);
    const QByteArray markBig = encode(mark, form.bigEndian);
    const QByteArray markLittle = encode(mark, form.littleEndian);
    bool bigEndian = form.fixedBigEndian.value_or(body.startsWith(markBig));
    const QByteArray &ownMark = bigEndian ? markBig : markLittle;
    const QByteArray text = body.startsWith(ownMark) ? body.mid(ownMark.size()) : body;

    QStringDecoder decoder(bigEndian ? form.bigEndian : form.littleEndian,
                           QStringConverter::Flag::Stateless |
                               QStringConverter::Flag::ConvertInitialBom);
    const QString reference = decoder.decode(text);
    const bool valid = QStringView(reference).isValidUtf16() &&
                       encode(reference, bigEndian ? form.bigEndian : form.littleEndian) == text;
    FUZZ_CHECK(decoded.has_value() == valid);
    if (decoded)
        FUZZ_CHECK(*decoded == reference);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray contentType = lineEnd < 0 ? input : input.left(lineEnd);
    const QByteArray body = lineEnd < 0 ? QByteArray() : input.mid(lineEnd + 1);

    const std::optional<QString> decoded = BodyDecoder::decode(body, contentType);
    const auto encoding = declaredEncoding(contentType);
    if (!encoding)
        return 0;
    if (const auto form = unicodeForm(*encoding)) {
        checkUnicode(body, *form, decoded);
    } else if (*encoding == QStringConverter::Utf8 && decoded) {
        // Qt's UTF-8 decoder drops a leading byte-order mark; all else must come back.
        const QByteArray mark("\xEF\xBB\xBF");
        FUZZ_CHECK(decoded->toUtf8() == (body.startsWith(mark) ? body.mid(3) : body));
    }
    return 0;
}
