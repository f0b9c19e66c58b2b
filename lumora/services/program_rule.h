#pragma once

#include <QList>
#include <QString>

#include <optional>

// One program whose running keeps the computer awake.
struct ProgramRule {
    static constexpr int maxRules = 64;

    QString name;
    bool keepDisplayOn = false;

    // Why `name` cannot name a program, or nothing where it can.
    [[nodiscard]] static std::optional<QString> problemWith(const QString &name);
    // The list as the preference store keeps it, and back: only valid entries are read.
    [[nodiscard]] static QString toText(const QList<ProgramRule> &rules);
    [[nodiscard]] static QList<ProgramRule> fromText(const QString &text);

    friend bool operator==(const ProgramRule &, const ProgramRule &) = default;
};
