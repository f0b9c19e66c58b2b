#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QtQmlIntegration>

#include <chrono>
#include <optional>

// One of the six auto-release choices, with the name it is stored under, its label in the
// chooser and how long the lock is held before it is released by itself.
class KeepAwakeDuration {
    Q_GADGET
    QML_VALUE_TYPE(keepAwakeDuration)
    Q_PROPERTY(Value value READ value CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    // Microseconds, or undefined for the choice that never releases.
    Q_PROPERTY(QVariant releaseAfter READ releaseAfterMicroseconds CONSTANT)

public:
    enum Value { indefinite, minutes30, hours1, hours2, hours4, hours8 };
    Q_ENUM(Value)

    static constexpr Value values[] = {indefinite, minutes30, hours1, hours2, hours4, hours8};

    constexpr KeepAwakeDuration(Value value = indefinite) : m_value(value) {}

    // The first value, in index order, whose name equals the text exactly; indefinite if none.
    [[nodiscard]] static KeepAwakeDuration fromName(QStringView text);

    [[nodiscard]] constexpr Value value() const { return m_value; }
    [[nodiscard]] QString name() const;
    [[nodiscard]] QString label() const;
    [[nodiscard]] std::optional<std::chrono::seconds> releaseAfter() const;

    friend constexpr bool operator==(KeepAwakeDuration, KeepAwakeDuration) = default;

private:
    [[nodiscard]] QVariant releaseAfterMicroseconds() const;

    Value m_value;
};

Q_DECLARE_METATYPE(KeepAwakeDuration)
