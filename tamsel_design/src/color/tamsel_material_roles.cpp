#include "tamsel_material_roles.h"

#include <array>

namespace {

using Scheme = TamselDynamicScheme;
using Role = Scheme::Role;
using Curve = TamselContrastCurve;
using Pair = TamselToneDeltaPair;
using Polarity = Pair::Polarity;

const TamselTonalPalette &primary(const Scheme &s) {
    return s.primaryPalette();
}
const TamselTonalPalette &secondary(const Scheme &s) {
    return s.secondaryPalette();
}
const TamselTonalPalette &tertiary(const Scheme &s) {
    return s.tertiaryPalette();
}
const TamselTonalPalette &neutral(const Scheme &s) {
    return s.neutralPalette();
}
const TamselTonalPalette &neutralVariant(const Scheme &s) {
    return s.neutralVariantPalette();
}
const TamselTonalPalette &error(const Scheme &s) {
    return s.errorPalette();
}

// The surface nearest in tone to the colours drawn on surfaces: the one they contrast least with.
std::optional<Role> highestSurface(const Scheme &s) {
    return s.isDark() ? Role::surfaceBright : Role::surfaceDim;
}

template<Role role> std::optional<Role> on(const Scheme &) {
    return role;
}

template<int light, int dark> double tones(const Scheme &s) {
    return s.isDark() ? dark : light;
}

template<int tone> double fixedTone(const Scheme &) {
    return tone;
}

// Surface tones that step away from the background as the contrast level rises.
double surfaceDimTone(const Scheme &s) {
    return s.isDark() ? 6.0 : Curve(87.0, 87.0, 80.0, 75.0).at(s.contrastLevel());
}
double surfaceBrightTone(const Scheme &s) {
    return s.isDark() ? Curve(24.0, 24.0, 29.0, 34.0).at(s.contrastLevel()) : 98.0;
}
double containerLowestTone(const Scheme &s) {
    return s.isDark() ? Curve(4.0, 4.0, 2.0, 0.0).at(s.contrastLevel()) : 100.0;
}
double containerLowTone(const Scheme &s) {
    return (s.isDark() ? Curve(10.0, 10.0, 11.0, 12.0) : Curve(96.0, 96.0, 96.0, 95.0))
        .at(s.contrastLevel());
}
double containerTone(const Scheme &s) {
    return (s.isDark() ? Curve(12.0, 12.0, 16.0, 20.0) : Curve(94.0, 94.0, 92.0, 90.0))
        .at(s.contrastLevel());
}
double containerHighTone(const Scheme &s) {
    return (s.isDark() ? Curve(17.0, 17.0, 21.0, 25.0) : Curve(92.0, 92.0, 88.0, 85.0))
        .at(s.contrastLevel());
}
double containerHighestTone(const Scheme &s) {
    return (s.isDark() ? Curve(22.0, 22.0, 26.0, 30.0) : Curve(90.0, 90.0, 84.0, 80.0))
        .at(s.contrastLevel());
}

// Ratios asked of accents on surfaces, of text on its container, of text on an accent, of
// containers and outlines on surfaces.
constexpr Curve accentCurve(3.0, 4.5, 7.0, 7.0);
constexpr Curve onContainerCurve(3.0, 4.5, 7.0, 11.0);
constexpr Curve onAccentCurve(4.5, 7.0, 11.0, 21.0);
constexpr Curve containerCurve(1.0, 1.0, 3.0, 4.5);

// An accent and its container stay 10 tones apart, the container nearer the surface.
constexpr Pair accentPair(Role container, Role accent) {
    return {container, accent, 10.0, Polarity::nearer, false};
}
// A fixed colour stays 10 tones lighter than its dim variant in either brightness.
constexpr Pair fixedPair(Role fixed, Role fixedDim) {
    return {fixed, fixedDim, 10.0, Polarity::lighter, true};
}

using PaletteOf = const TamselTonalPalette &(*)(const Scheme &);
using ToneOf = double (*)(const Scheme &);
using RoleOf = std::optional<Role> (*)(const Scheme &);

// A surface or other colour with nothing behind it to contrast with.
constexpr TamselDynamicColor plain(Role role, PaletteOf palette, ToneOf tone, bool isBackground) {
    return {role, palette, tone, isBackground, nullptr, nullptr, std::nullopt, std::nullopt};
}

// A colour drawn on `background`, kept at the ratio `curve` asks for.
constexpr TamselDynamicColor drawnOn(Role role, PaletteOf palette, ToneOf tone, RoleOf background,
                                     Curve curve) {
    return {role, palette, tone, false, background, nullptr, curve, std::nullopt};
}

// A colour drawn on both the fixed colour and its dim variant.
constexpr TamselDynamicColor drawnOnFixed(Role role, PaletteOf palette, ToneOf tone,
                                          RoleOf fixedDim, RoleOf fixed, Curve curve) {
    return {role, palette, tone, false, fixedDim, fixed, curve, std::nullopt};
}

// A colour on the surfaces that keeps its tone distance from its partner in `pair`.
constexpr TamselDynamicColor paired(Role role, PaletteOf palette, ToneOf tone, Curve curve,
                                    Pair pair) {
    return {role, palette, tone, true, highestSurface, nullptr, curve, pair};
}

constexpr std::array<TamselDynamicColor, Scheme::roleCount> rules{
    paired(Role::primary, primary, tones<40, 80>, accentCurve,
           accentPair(Role::primaryContainer, Role::primary)),
    drawnOn(Role::onPrimary, primary, tones<100, 20>, on<Role::primary>, onAccentCurve),
    paired(Role::primaryContainer, primary, tones<90, 30>, containerCurve,
           accentPair(Role::primaryContainer, Role::primary)),
    drawnOn(Role::onPrimaryContainer, primary, tones<30, 90>, on<Role::primaryContainer>,
            onContainerCurve),
    paired(Role::secondary, secondary, tones<40, 80>, accentCurve,
           accentPair(Role::secondaryContainer, Role::secondary)),
    drawnOn(Role::onSecondary, secondary, tones<100, 20>, on<Role::secondary>, onAccentCurve),
    paired(Role::secondaryContainer, secondary, tones<90, 30>, containerCurve,
           accentPair(Role::secondaryContainer, Role::secondary)),
    drawnOn(Role::onSecondaryContainer, secondary, tones<30, 90>, on<Role::secondaryContainer>,
            onContainerCurve),
    paired(Role::tertiary, tertiary, tones<40, 80>, accentCurve,
           accentPair(Role::tertiaryContainer, Role::tertiary)),
    drawnOn(Role::onTertiary, tertiary, tones<100, 20>, on<Role::tertiary>, onAccentCurve),
    paired(Role::tertiaryContainer, tertiary, tones<90, 30>, containerCurve,
           accentPair(Role::tertiaryContainer, Role::tertiary)),
    drawnOn(Role::onTertiaryContainer, tertiary, tones<30, 90>, on<Role::tertiaryContainer>,
            onContainerCurve),
    paired(Role::error, error, tones<40, 80>, accentCurve,
           accentPair(Role::errorContainer, Role::error)),
    drawnOn(Role::onError, error, tones<100, 20>, on<Role::error>, onAccentCurve),
    paired(Role::errorContainer, error, tones<90, 30>, containerCurve,
           accentPair(Role::errorContainer, Role::error)),
    drawnOn(Role::onErrorContainer, error, tones<30, 90>, on<Role::errorContainer>,
            onContainerCurve),
    plain(Role::background, neutral, tones<98, 6>, true),
    drawnOn(Role::onBackground, neutral, tones<10, 90>, on<Role::background>,
            Curve(3.0, 3.0, 4.5, 7.0)),
    plain(Role::surface, neutral, tones<98, 6>, true),
    drawnOn(Role::onSurface, neutral, tones<10, 90>, highestSurface, onAccentCurve),
    plain(Role::surfaceVariant, neutralVariant, tones<90, 30>, true),
    drawnOn(Role::onSurfaceVariant, neutralVariant, tones<30, 80>, highestSurface,
            onContainerCurve),
    drawnOn(Role::outline, neutralVariant, tones<50, 60>, highestSurface,
            Curve(1.5, 3.0, 4.5, 7.0)),
    drawnOn(Role::outlineVariant, neutralVariant, tones<80, 30>, highestSurface, containerCurve),
    plain(Role::shadow, neutral, fixedTone<0>, false),
    plain(Role::scrim, neutral, fixedTone<0>, false),
    plain(Role::inverseSurface, neutral, tones<20, 90>, false),
    drawnOn(Role::inverseOnSurface, neutral, tones<95, 20>, on<Role::inverseSurface>,
            onAccentCurve),
    drawnOn(Role::inversePrimary, primary, tones<80, 40>, on<Role::inverseSurface>, accentCurve),
    plain(Role::surfaceTint, primary, tones<40, 80>, true),
    plain(Role::surfaceDim, neutral, surfaceDimTone, true),
    plain(Role::surfaceBright, neutral, surfaceBrightTone, true),
    plain(Role::surfaceContainerLowest, neutral, containerLowestTone, true),
    plain(Role::surfaceContainerLow, neutral, containerLowTone, true),
    plain(Role::surfaceContainer, neutral, containerTone, true),
    plain(Role::surfaceContainerHigh, neutral, containerHighTone, true),
    plain(Role::surfaceContainerHighest, neutral, containerHighestTone, true),
    paired(Role::primaryFixed, primary, fixedTone<90>, containerCurve,
           fixedPair(Role::primaryFixed, Role::primaryFixedDim)),
    paired(Role::primaryFixedDim, primary, fixedTone<80>, containerCurve,
           fixedPair(Role::primaryFixed, Role::primaryFixedDim)),
    drawnOnFixed(Role::onPrimaryFixed, primary, fixedTone<10>, on<Role::primaryFixedDim>,
                 on<Role::primaryFixed>, onAccentCurve),
    drawnOnFixed(Role::onPrimaryFixedVariant, primary, fixedTone<30>, on<Role::primaryFixedDim>,
                 on<Role::primaryFixed>, onContainerCurve),
    paired(Role::secondaryFixed, secondary, fixedTone<90>, containerCurve,
           fixedPair(Role::secondaryFixed, Role::secondaryFixedDim)),
    paired(Role::secondaryFixedDim, secondary, fixedTone<80>, containerCurve,
           fixedPair(Role::secondaryFixed, Role::secondaryFixedDim)),
    drawnOnFixed(Role::onSecondaryFixed, secondary, fixedTone<10>, on<Role::secondaryFixedDim>,
                 on<Role::secondaryFixed>, onAccentCurve),
    drawnOnFixed(Role::onSecondaryFixedVariant, secondary, fixedTone<30>,
                 on<Role::secondaryFixedDim>, on<Role::secondaryFixed>, onContainerCurve),
    paired(Role::tertiaryFixed, tertiary, fixedTone<90>, containerCurve,
           fixedPair(Role::tertiaryFixed, Role::tertiaryFixedDim)),
    paired(Role::tertiaryFixedDim, tertiary, fixedTone<80>, containerCurve,
           fixedPair(Role::tertiaryFixed, Role::tertiaryFixedDim)),
    drawnOnFixed(Role::onTertiaryFixed, tertiary, fixedTone<10>, on<Role::tertiaryFixedDim>,
                 on<Role::tertiaryFixed>, onAccentCurve),
    drawnOnFixed(Role::onTertiaryFixedVariant, tertiary, fixedTone<30>, on<Role::tertiaryFixedDim>,
                 on<Role::tertiaryFixed>, onContainerCurve),
};

constexpr bool inRoleOrder() {
    for (int i = 0; i < Scheme::roleCount; ++i) {
        if (int(rules[i].role) != i)
            return false;
    }
    return true;
}
static_assert(inRoleOrder(), "the rules must be listed in the order of the roles");

} // namespace

const TamselDynamicColor &TamselMaterialRoles::rule(Role role) {
    return rules[int(role)];
}
