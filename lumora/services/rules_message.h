#pragma once

#include "fallible.h"
#include "instance_message.h"
#include "program_rule.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace instance_message {

// The battery levels, in percent, below which every hold stops; 0 for never.
inline constexpr std::array batteryFloors{0, 10, 20, 30, 50};
[[nodiscard]] bool isBatteryFloor(int percent);

// The arguments of rules: at most one change, or none to only read them.
//
//     add             string   a program to add, with
//     keepDisplayOn   bool     whether its running keeps the screen on too
//     remove          string   a program to take off the list
//     fullScreen      bool     whether a full-screen window keeps the computer awake
//     batteryFloor    number   one of batteryFloors
//     onlyPluggedIn   bool     whether holds stop while the computer runs on battery
//
// The battery's two members may come together.
struct RulesRequest {
    std::optional<QString> add = std::nullopt;
    bool keepDisplayOn = false;
    std::optional<QString> remove = std::nullopt;
    std::optional<bool> fullScreen = std::nullopt;
    std::optional<int> batteryFloor = std::nullopt;
    std::optional<bool> onlyPluggedIn = std::nullopt;

    [[nodiscard]] QJsonObject toJson() const;
    // Refuses a member of the wrong kind, a name that names no program and a level that is not
    // one of batteryFloors.
    [[nodiscard]] static Fallible<RulesRequest> fromJson(const QJsonObject &arguments);

    bool operator==(const RulesRequest &) const = default;
};

// The rules, as rules answers them:
//
//     programs           array    {"name": string, "keepDisplayOn": bool} for each program
//     fullScreen         bool
//     fullScreenApplies  bool     whether this desktop lets Lumora see a full-screen window
//     batteryFloor       number
//     onlyPluggedIn      bool
//     batteryApplies     bool     whether the computer has a battery
// The longest answer to a rules request: every rule at its longest name, each byte of it one that
// JSON writes as two (a quote), in its member's object; then the other members and the envelope.
inline constexpr qsizetype longestRulesAnswer =
    ProgramRule::maxRules * (2 * ProgramRule::maxNameBytes + 48) + 512;
static_assert(longestRulesAnswer <= instance_message::maxLineBytes,
              "the rules must fit in one message");

struct RulesState {
    QList<ProgramRule> programs;
    bool fullScreen = false;
    bool fullScreenApplies = false;
    int batteryFloor = 0;
    bool onlyPluggedIn = false;
    bool batteryApplies = false;

    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static Fallible<RulesState> fromJson(const QJsonObject &answer);

    bool operator==(const RulesState &) const = default;
};

} // namespace instance_message
