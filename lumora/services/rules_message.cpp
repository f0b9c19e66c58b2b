/*
 * Converts a rules request and the answer to it between structs and JSON objects. Writing a
 * request leaves out what is not set, so an absent member means no change. Reading one goes in a
 * fixed order, kinds first, then the number of changes, then the values, and ends at the first
 * problem with its reason in the Fallible. Both readers send program names through
 * ProgramRule::problemWith and battery levels through floorIn, so a request and an answer keep to
 * the same limits.
 */
#include "rules_message.h"

#include "json_members.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>

namespace instance_message {
namespace {

constexpr auto addKey = "add";
constexpr auto keepDisplayOnKey = "keepDisplayOn";
constexpr auto removeKey = "remove";
constexpr auto fullScreenKey = "fullScreen";
constexpr auto fullScreenAppliesKey = "fullScreenApplies";
constexpr auto batteryFloorKey = "batteryFloor";
constexpr auto onlyPluggedInKey = "onlyPluggedIn";
constexpr auto batteryAppliesKey = "batteryApplies";
constexpr auto programsKey = "programs";
constexpr auto nameKey = "name";

using json_members::absentOr;
using json_members::member;

std::optional<int> floorIn(const QJsonValue &value) {
    // What is no number becomes -1, which is no level, so a missing value ends as nullopt just as
    // 15 does. The comparison is made on the double: 20.5 matches nothing, where a cast to int
    // would have made it 20.
    const double number = value.toDouble(-1);
    for (const int floor : batteryFloors)
        if (number == floor)
            return floor;
    return std::nullopt;
}

} // namespace

bool isBatteryFloor(int percent) {
    return std::find(batteryFloors.begin(), batteryFloors.end(), percent) != batteryFloors.end();
}

QJsonObject RulesRequest::toJson() const {
    QJsonObject arguments;
    if (add) {
        arguments.insert(QLatin1String(addKey), *add);
        // Describes the added program and travels only with it; set without add, it is not
        // written.
        arguments.insert(QLatin1String(keepDisplayOnKey), keepDisplayOn);
    }
    if (remove)
        arguments.insert(QLatin1String(removeKey), *remove);
    if (fullScreen)
        arguments.insert(QLatin1String(fullScreenKey), *fullScreen);
    // Tests that a level is set, not its value: 0, for never, is written too.
    if (batteryFloor)
        arguments.insert(QLatin1String(batteryFloorKey), *batteryFloor);
    if (onlyPluggedIn)
        arguments.insert(QLatin1String(onlyPluggedInKey), *onlyPluggedIn);
    return arguments;
}

Fallible<RulesRequest> RulesRequest::fromJson(const QJsonObject &arguments) {
    using Read = Fallible<RulesRequest>;
    const QJsonValue add = member(arguments, addKey);
    const QJsonValue display = member(arguments, keepDisplayOnKey);
    const QJsonValue remove = member(arguments, removeKey);
    const QJsonValue fullScreen = member(arguments, fullScreenKey);
    const QJsonValue floor = member(arguments, batteryFloorKey);
    const QJsonValue plugged = member(arguments, onlyPluggedInKey);
    if (!absentOr(add, &QJsonValue::isString) || !absentOr(display, &QJsonValue::isBool) ||
        !absentOr(remove, &QJsonValue::isString) || !absentOr(fullScreen, &QJsonValue::isBool) ||
        !absentOr(floor, &QJsonValue::isDouble) || !absentOr(plugged, &QJsonValue::isBool))
        return Read::failure(QStringLiteral("rules: a member of the wrong kind"));
    // The battery's two members count as one change: batteryFloor 20 with onlyPluggedIn true gives
    // 1 and passes, add with fullScreen gives 2 and is refused. keepDisplayOn is not counted, as
    // it only qualifies add.
    const int changes = int(!add.isUndefined()) + int(!remove.isUndefined()) +
                        int(!fullScreen.isUndefined()) +
                        int(!floor.isUndefined() || !plugged.isUndefined());
    if (changes > 1)
        return Read::failure(QStringLiteral("rules: one change at a time"));

    RulesRequest request;
    for (const auto &[value, name] : {std::pair{add, &request.add}, {remove, &request.remove}}) {
        if (value.isUndefined())
            continue;
        if (const auto problem = ProgramRule::problemWith(value.toString()))
            return Read::failure(*problem);
        *name = value.toString();
    }
    request.keepDisplayOn = display.toBool(false);
    // Left unset when absent, so that no change stays distinct from a change to false.
    if (fullScreen.isBool())
        request.fullScreen = fullScreen.toBool();
    // An absent level must skip floorIn, which would give nullopt and have the request refused.
    if (!floor.isUndefined()) {
        request.batteryFloor = floorIn(floor);
        if (!request.batteryFloor)
            return Read::failure(
                QStringLiteral("the battery limit is one of never, 10, 20, 30 or 50 %"));
    }
    if (plugged.isBool())
        request.onlyPluggedIn = plugged.toBool();
    return Read::success(request);
}

QJsonObject RulesState::toJson() const {
    return {
        {QLatin1String(programsKey), ProgramRule::toJson(programs)},
        {QLatin1String(fullScreenKey), fullScreen},
        {QLatin1String(fullScreenAppliesKey), fullScreenApplies},
        {QLatin1String(batteryFloorKey), batteryFloor},
        {QLatin1String(onlyPluggedInKey), onlyPluggedIn},
        {QLatin1String(batteryAppliesKey), batteryApplies},
    };
}

Fallible<RulesState> RulesState::fromJson(const QJsonObject &answer) {
    using Read = Fallible<RulesState>;
    const QJsonValue list = member(answer, programsKey);
    if (!list.isArray())
        return Read::failure(QStringLiteral("rules: no list of programs"));
    RulesState state;
    // One bad entry fails the whole answer. An entry that is no object yields an undefined name
    // and is caught by the same check.
    for (const auto entry : list.toArray()) {
        const QJsonValue name = entry[QLatin1String(nameKey)];
        if (!name.isString() || ProgramRule::problemWith(name.toString()))
            return Read::failure(QStringLiteral("rules: a program without a valid name"));
        state.programs.append({name.toString(), entry[QLatin1String(keepDisplayOnKey)].toBool()});
    }
    const auto floor = floorIn(member(answer, batteryFloorKey));
    if (!floor)
        return Read::failure(QStringLiteral("rules: no battery limit"));
    state.batteryFloor = *floor;
    // Unlike the list and the level, a flag that is missing or no bool reads as false instead of
    // failing.
    state.fullScreen = member(answer, fullScreenKey).toBool();
    state.fullScreenApplies = member(answer, fullScreenAppliesKey).toBool();
    state.onlyPluggedIn = member(answer, onlyPluggedInKey).toBool();
    state.batteryApplies = member(answer, batteryAppliesKey).toBool();
    return Read::success(state);
}

} // namespace instance_message
