#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Turns an HTTP body into text by its Content-Type header. application/json without a charset
// is UTF-8; otherwise a declared charset that has a decoder decides; in every other case the
// body is Latin-1. Bytes that are invalid in the chosen encoding give nothing.
namespace BodyDecoder {

[[nodiscard]] std::optional<QString> decode(const QByteArray &body, const QByteArray &contentType);

} // namespace BodyDecoder
