#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Turns an HTTP body into text by its Content-Type header. application/json without a charset
// is UTF-8; otherwise a declared charset that has a decoder decides; in every other case the
// body is Latin-1. Bytes that are invalid in the chosen encoding give nothing: for UTF-16 and
// UTF-32 that includes a body cut inside a code unit, a lone surrogate and a value beyond
// U+10FFFF. Their unmarked forms take the byte order from a byte-order mark, little-endian
// without one.
namespace BodyDecoder {

[[nodiscard]] std::optional<QString> decode(const QByteArray &body, const QByteArray &contentType);

} // namespace BodyDecoder
