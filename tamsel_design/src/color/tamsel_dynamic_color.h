#pragma once

#include "tamsel_contrast_curve.h"
#include "tamsel_dynamic_scheme.h"
#include "tamsel_tone_delta_pair.h"

#include <optional>

// The rule of one colour role: the palette it takes its colour from, the tone it wants, and
// what the tone must keep its contrast against. The tone is adjusted when the scheme's contrast
// level asks for more contrast than the wanted tone gives.
struct TamselDynamicColor {
    using Scheme = TamselDynamicScheme;
    using Role = Scheme::Role;

    Role role;
    const TamselTonalPalette &(*palette)(const Scheme &);
    double (*tone)(const Scheme &);
    // A colour others are drawn on: its tone stays out of the 50-59 zone, where neither black
    // nor white text reads well.
    bool isBackground = false;
    std::optional<Role> (*background)(const Scheme &) = nullptr;
    std::optional<Role> (*secondBackground)(const Scheme &) = nullptr;
    std::optional<TamselContrastCurve> contrastCurve;
    std::optional<TamselToneDeltaPair> toneDeltaPair;

    [[nodiscard]] double toneIn(const Scheme &scheme) const;
};
