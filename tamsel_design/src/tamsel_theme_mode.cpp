#include "tamsel_theme_mode.h"

#include <QMetaEnum>

namespace TamselThemeMode {

QString prefsValue(Value mode) {
    return QString::fromLatin1(QMetaEnum::fromType<Value>().valueToKey(mode));
}

Value fromPrefs(QStringView text) {
    for (const Value mode : {light, dark, classic, highContrast}) {
        if (text == prefsValue(mode))
            return mode;
    }
    return light;
}

} // namespace TamselThemeMode
