#pragma once

#include <QStringView>

#include <optional>

// Reading of a whole decimal number from text: white space around it is ignored, then an
// optional + or - and one or more digits 0 to 9, nothing else; the value must fit a signed
// 64-bit integer.
namespace DecimalInteger {

[[nodiscard]] std::optional<qint64> parse(QStringView text);

} // namespace DecimalInteger
