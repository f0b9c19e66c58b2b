/*
 * Carries the outcome of an operation that can fail, built through success or failure and told
 * apart by ok, since the reason may be empty even for a failure.
 */
#pragma once

#include <QString>

#include <optional>
#include <utility>

// A value, or the reason there is none.
template<typename T> class Fallible {
public:
    // A failure without a reason.
    Fallible() = default;

    [[nodiscard]] static Fallible success(T value) { return Fallible(std::move(value), {}); }
    [[nodiscard]] static Fallible failure(QString reason) {
        return Fallible(std::nullopt, std::move(reason));
    }

    [[nodiscard]] bool ok() const { return m_value.has_value(); }
    // Empty on failure, so test ok before dereferencing it.
    [[nodiscard]] const std::optional<T> &value() const { return m_value; }
    [[nodiscard]] const QString &reason() const { return m_reason; }

private:
    Fallible(std::optional<T> value, QString reason)
        : m_value(std::move(value)), m_reason(std::move(reason)) {}

    std::optional<T> m_value;
    QString m_reason;
};
