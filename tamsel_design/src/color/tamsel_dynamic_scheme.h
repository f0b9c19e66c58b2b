#pragma once

#include "tamsel_tonal_palette.h"

#include <array>
#include <cstdint>
#include <string_view>

// The Material Design 3 colour roles of one seed colour, brightness and contrast level.
class TamselDynamicScheme {
public:
    enum class Role {
        primary,
        onPrimary,
        primaryContainer,
        onPrimaryContainer,
        secondary,
        onSecondary,
        secondaryContainer,
        onSecondaryContainer,
        tertiary,
        onTertiary,
        tertiaryContainer,
        onTertiaryContainer,
        error,
        onError,
        errorContainer,
        onErrorContainer,
        background,
        onBackground,
        surface,
        onSurface,
        surfaceVariant,
        onSurfaceVariant,
        outline,
        outlineVariant,
        shadow,
        scrim,
        inverseSurface,
        inverseOnSurface,
        inversePrimary,
        surfaceTint,
        surfaceDim,
        surfaceBright,
        surfaceContainerLowest,
        surfaceContainerLow,
        surfaceContainer,
        surfaceContainerHigh,
        surfaceContainerHighest,
        primaryFixed,
        primaryFixedDim,
        onPrimaryFixed,
        onPrimaryFixedVariant,
        secondaryFixed,
        secondaryFixedDim,
        onSecondaryFixed,
        onSecondaryFixedVariant,
        tertiaryFixed,
        tertiaryFixedDim,
        onTertiaryFixed,
        onTertiaryFixedVariant,
    };
    static constexpr int roleCount = int(Role::onTertiaryFixedVariant) + 1;

    // The tonal-spot scheme: calm colours of the seed's hue, with a tertiary hue 60 degrees on.
    // A contrast level of 0 is the standard contrast; -1 is reduced, 0.5 medium and 1 high.
    [[nodiscard]] static TamselDynamicScheme tonalSpot(std::uint32_t seedArgb, bool isDark,
                                                       double contrastLevel = 0.0);

    // The role's colour as 0xAARRGGBB.
    [[nodiscard]] std::uint32_t color(Role role) const { return m_colors[int(role)]; }
    // The role's tone, L* of the colour it asked for before rounding to 8-bit sRGB.
    [[nodiscard]] double tone(Role role) const { return m_tones[int(role)]; }

    // The role's name in lower camel case, as Material Design 3 names it ("onPrimaryContainer").
    [[nodiscard]] static std::string_view roleName(Role role);

    [[nodiscard]] std::uint32_t seed() const { return m_seed; }
    [[nodiscard]] bool isDark() const { return m_isDark; }
    [[nodiscard]] double contrastLevel() const { return m_contrastLevel; }

    [[nodiscard]] const TamselTonalPalette &primaryPalette() const { return m_primary; }
    [[nodiscard]] const TamselTonalPalette &secondaryPalette() const { return m_secondary; }
    [[nodiscard]] const TamselTonalPalette &tertiaryPalette() const { return m_tertiary; }
    [[nodiscard]] const TamselTonalPalette &neutralPalette() const { return m_neutral; }
    [[nodiscard]] const TamselTonalPalette &neutralVariantPalette() const {
        return m_neutralVariant;
    }
    [[nodiscard]] const TamselTonalPalette &errorPalette() const { return m_error; }

private:
    TamselDynamicScheme(std::uint32_t seed, bool isDark, double contrastLevel,
                        TamselTonalPalette primary, TamselTonalPalette secondary,
                        TamselTonalPalette tertiary, TamselTonalPalette neutral,
                        TamselTonalPalette neutralVariant);

    std::uint32_t m_seed;
    bool m_isDark;
    double m_contrastLevel;
    TamselTonalPalette m_primary;
    TamselTonalPalette m_secondary;
    TamselTonalPalette m_tertiary;
    TamselTonalPalette m_neutral;
    TamselTonalPalette m_neutralVariant;
    TamselTonalPalette m_error;
    std::array<double, roleCount> m_tones{};
    std::array<std::uint32_t, roleCount> m_colors{};
};
