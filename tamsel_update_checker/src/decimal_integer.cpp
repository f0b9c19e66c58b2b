#include "decimal_integer.h"

#include <QString> // QStringView::toLongLong is defined here

namespace DecimalInteger {

std::optional<qint64> parse(QStringView text) {
    const QStringView number = text.trimmed();
    // Qt's reader stops at a NUL and takes what came before it: every character is checked.
    for (qsizetype i = 0; i < number.size(); ++i) {
        const char16_t c = number[i].unicode();
        const bool sign = i == 0 && (c == u'+' || c == u'-');
        if (!sign && (c < u'0' || c > u'9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = number.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace DecimalInteger
