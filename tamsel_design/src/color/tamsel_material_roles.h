#pragma once

#include "tamsel_dynamic_color.h"

// The rules of every Material Design 3 colour role.
class TamselMaterialRoles {
public:
    [[nodiscard]] static const TamselDynamicColor &rule(TamselDynamicScheme::Role role);
};
