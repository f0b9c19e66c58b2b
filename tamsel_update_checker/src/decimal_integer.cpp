#include "decimal_integer.h"

#include <QString> // QStringView::toLongLong is defined here

namespace DecimalInteger {

std::optional<qint64> parse(QStringView text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace DecimalInteger
