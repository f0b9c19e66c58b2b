#include "uri_component.h"

namespace UriComponent {

namespace {

bool keptAsIs(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-': case '_': case '.': case '!': case '~': case '*': case '\'': case '(': case ')':
        return true;
    default:
        return false;
    }
}

} // namespace

QString encode(const QString &component) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    const QByteArray bytes = component.toUtf8();
    QString encoded;
    encoded.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (keptAsIs(c)) {
            encoded += QLatin1Char(c);
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        encoded += QLatin1Char('%');
        encoded += QLatin1Char(hexDigits[byte >> 4]);
        encoded += QLatin1Char(hexDigits[byte & 0xF]);
    }
    return encoded;
}

} // namespace UriComponent
