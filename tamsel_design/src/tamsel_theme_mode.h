#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

// The four colour themes of the design package. The order is fixed: a mode's index selects its
// theme, and reading a stored mode tries the values in this order.
namespace TamselThemeMode {
Q_NAMESPACE
QML_ELEMENT

enum Value { light, dark, classic, highContrast };
Q_ENUM_NS(Value)

// The text a mode is stored as: its own name, in the same case.
[[nodiscard]] QString prefsValue(Value mode);

// The mode whose name equals the text exactly (case-sensitive, untrimmed); light when none does.
[[nodiscard]] Value fromPrefs(QStringView text);

} // namespace TamselThemeMode
