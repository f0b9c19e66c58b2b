#include "keep_awake_duration.h"

#include <QMetaEnum>

using namespace std::chrono_literals;

KeepAwakeDuration KeepAwakeDuration::fromName(QStringView text) {
    for (const Value value : values) {
        if (text == KeepAwakeDuration(value).name())
            return value;
    }
    return indefinite;
}

QString KeepAwakeDuration::name() const {
    return QString::fromLatin1(QMetaEnum::fromType<Value>().valueToKey(m_value));
}

QString KeepAwakeDuration::label() const {
    switch (m_value) {
    case indefinite:
        return QStringLiteral("Until I turn it off");
    case minutes30:
        return QStringLiteral("30 minutes");
    case hours1:
        return QStringLiteral("1 hour");
    case hours2:
        return QStringLiteral("2 hours");
    case hours4:
        return QStringLiteral("4 hours");
    case hours8:
        return QStringLiteral("8 hours");
    }
    return {};
}

std::optional<std::chrono::seconds> KeepAwakeDuration::releaseAfter() const {
    switch (m_value) {
    case indefinite:
        return std::nullopt;
    case minutes30:
        return 30min;
    case hours1:
        return 1h;
    case hours2:
        return 2h;
    case hours4:
        return 4h;
    case hours8:
        return 8h;
    }
    return std::nullopt;
}

QVariant KeepAwakeDuration::releaseAfterMicroseconds() const {
    const auto length = releaseAfter();
    if (!length)
        return {};
    return QVariant::fromValue<qint64>(std::chrono::microseconds(*length).count());
}
