#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>

// Reading the members of the JSON messages that Lumora's processes send each other.
namespace json_members {

// The member `key` of `object`; undefined where it is left out.
inline QJsonValue member(const QJsonObject &object, const char *key) {
    return object.value(QLatin1String(key));
}

// Whether `value` is left out, or what `isKind` asks for.
inline bool absentOr(const QJsonValue &value, bool (QJsonValue::*isKind)() const) {
    return value.isUndefined() || (value.*isKind)();
}

// Whether `value` is left out, null, or what `isKind` asks for.
inline bool nullOr(const QJsonValue &value, bool (QJsonValue::*isKind)() const) {
    return value.isNull() || absentOr(value, isKind);
}

} // namespace json_members
