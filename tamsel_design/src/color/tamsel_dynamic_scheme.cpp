/*
 * Builds a complete set of role colours from one seed. The seed's hue yields the palettes, and the
 * constructor then runs each role's rule to fill the tone and colour tables. After that, a lookup
 * is a plain array access by role number.
 */
#include "tamsel_dynamic_scheme.h"

#include "tamsel_hct.h"
#include "tamsel_material_roles.h"

#include <cmath>

namespace {

// The order must match Role, because roleName() indexes with the enum value. A missing entry would
// still compile and leave an empty name at the end.
constexpr std::array<std::string_view, TamselDynamicScheme::roleCount> roleNames{
    "primary",
    "onPrimary",
    "primaryContainer",
    "onPrimaryContainer",
    "secondary",
    "onSecondary",
    "secondaryContainer",
    "onSecondaryContainer",
    "tertiary",
    "onTertiary",
    "tertiaryContainer",
    "onTertiaryContainer",
    "error",
    "onError",
    "errorContainer",
    "onErrorContainer",
    "background",
    "onBackground",
    "surface",
    "onSurface",
    "surfaceVariant",
    "onSurfaceVariant",
    "outline",
    "outlineVariant",
    "shadow",
    "scrim",
    "inverseSurface",
    "inverseOnSurface",
    "inversePrimary",
    "surfaceTint",
    "surfaceDim",
    "surfaceBright",
    "surfaceContainerLowest",
    "surfaceContainerLow",
    "surfaceContainer",
    "surfaceContainerHigh",
    "surfaceContainerHighest",
    "primaryFixed",
    "primaryFixedDim",
    "onPrimaryFixed",
    "onPrimaryFixedVariant",
    "secondaryFixed",
    "secondaryFixedDim",
    "onSecondaryFixed",
    "onSecondaryFixedVariant",
    "tertiaryFixed",
    "tertiaryFixedDim",
    "onTertiaryFixed",
    "onTertiaryFixedVariant",
};

// fmod keeps the sign of its input, so -30 needs the added turn to become 330, while 390 becomes
// 30 directly.
double sanitizeDegrees(double degrees) {
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

} // namespace

TamselDynamicScheme::TamselDynamicScheme(std::uint32_t seed, bool isDark, double contrastLevel,
                                         TamselTonalPalette primary, TamselTonalPalette secondary,
                                         TamselTonalPalette tertiary, TamselTonalPalette neutral,
                                         TamselTonalPalette neutralVariant)
    : m_seed(seed), m_isDark(isDark), m_contrastLevel(contrastLevel), m_primary(primary),
      m_secondary(secondary), m_tertiary(tertiary), m_neutral(neutral),
      m_neutralVariant(neutralVariant), m_error(25.0, 84.0) {
    // The rules receive this object while it is still being built. Palettes, brightness and
    // contrast level are ready, but the two tables are only partly filled, so a rule must not read
    // tone() or color() of the scheme.
    for (int i = 0; i < roleCount; ++i) {
        const TamselDynamicColor &rule = TamselMaterialRoles::rule(Role(i));
        m_tones[i] = rule.toneIn(*this);
        m_colors[i] = rule.palette(*this).tone(m_tones[i]);
    }
}

TamselDynamicScheme TamselDynamicScheme::tonalSpot(std::uint32_t seedArgb, bool isDark,
                                                   double contrastLevel) {
    // Only the hue is taken from the seed. The second palette arguments are fixed, so the seed's
    // own chroma and tone do not affect the palettes.
    const double hue = TamselHct::fromArgb(seedArgb).hue();
    return TamselDynamicScheme(seedArgb, isDark, contrastLevel, TamselTonalPalette(hue, 36.0),
                               TamselTonalPalette(hue, 16.0),
                               TamselTonalPalette(sanitizeDegrees(hue + 60.0), 24.0),
                               TamselTonalPalette(hue, 6.0), TamselTonalPalette(hue, 8.0));
}

std::string_view TamselDynamicScheme::roleName(Role role) {
    return roleNames[int(role)];
}
