/*
 * Works out the tone of a colour role from its rule, the scheme and the tones of the roles behind
 * it. Backgrounds are resolved by calling toneIn() again, so the rules must not refer to each
 * other in a circle. A paired role is settled together with its partner; others keep their wanted
 * tone if it has enough contrast, and are then fitted to one or two backgrounds.
 */
#include "tamsel_dynamic_color.h"

#include "tamsel_contrast.h"
#include "tamsel_material_roles.h"

#include <algorithm>
#include <cmath>

namespace {

using Polarity = TamselToneDeltaPair::Polarity;

// The role is read without a check, so a background function that is called must return one.
double toneOf(std::optional<TamselDynamicScheme::Role> role, const TamselDynamicScheme &scheme) {
    return TamselMaterialRoles::rule(*role).toneIn(scheme);
}

bool tonePrefersLightForeground(double tone) {
    return std::round(tone) < 60;
}

// The tone with the most contrast against `bgTone`, preferring one that reaches `ratio`.
double foregroundTone(double bgTone, double ratio) {
    // The fallback versions give 100 or 0 instead of -1, so both candidates are real tones that
    // can be measured.
    const double lighterTone = TamselContrast::lighterUnsafe(bgTone, ratio);
    const double darkerTone = TamselContrast::darkerUnsafe(bgTone, ratio);
    const double lighterRatio = TamselContrast::ratioOfTones(lighterTone, bgTone);
    const double darkerRatio = TamselContrast::ratioOfTones(darkerTone, bgTone);
    if (tonePrefersLightForeground(bgTone)) {
        // When neither side reaches a high ratio and both fall about equally short, stay light
        // rather than flip to dark.
        const bool negligibleDifference = std::abs(lighterRatio - darkerRatio) < 0.1 &&
                                          lighterRatio < ratio && darkerRatio < ratio;
        // For background 50 and ratio 4.5, white reaches only 4.48 while tone 1.44 reaches 4.54,
        // so the dark tone wins.
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligibleDifference
                   ? lighterTone
                   : darkerTone;
    }
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darkerTone : lighterTone;
}

} // namespace

double TamselDynamicColor::toneIn(const Scheme &scheme) const {
    // Below standard contrast, tones are recomputed even if they already reach the ratio, so that
    // surplus contrast is reduced as well.
    const bool decreasingContrast = scheme.contrastLevel() < 0;

    if (toneDeltaPair) {
        const TamselToneDeltaPair &pair = *toneDeltaPair;
        const double bgTone = toneOf(background(scheme), scheme);

        // The farther tone lies above the nearer one in a dark scheme and below it in a light one.
        // A lighter role A is therefore the nearer of the two in a light scheme.
        const bool aIsNearer = pair.polarity == Polarity::nearer ||
                               (pair.polarity == Polarity::lighter && !scheme.isDark()) ||
                               (pair.polarity == Polarity::darker && scheme.isDark());
        const TamselDynamicColor &nearer =
            TamselMaterialRoles::rule(aIsNearer ? pair.roleA : pair.roleB);
        const TamselDynamicColor &farther =
            TamselMaterialRoles::rule(aIsNearer ? pair.roleB : pair.roleA);
        // Both partners run this calculation and each returns its own half, so their rules need
        // matching pairs and backgrounds to agree.
        const bool amNearer = role == nearer.role;
        const double delta = pair.delta;
        const double expansionDir = scheme.isDark() ? 1 : -1;

        // Each one alone: its own tone if that is good enough against the background.
        const double nContrast = nearer.contrastCurve->at(scheme.contrastLevel());
        const double fContrast = farther.contrastCurve->at(scheme.contrastLevel());
        const double nInitialTone = nearer.tone(scheme);
        double nTone = TamselContrast::ratioOfTones(bgTone, nInitialTone) >= nContrast
                           ? nInitialTone
                           : foregroundTone(bgTone, nContrast);
        const double fInitialTone = farther.tone(scheme);
        double fTone = TamselContrast::ratioOfTones(bgTone, fInitialTone) >= fContrast
                           ? fInitialTone
                           : foregroundTone(bgTone, fContrast);
        if (decreasingContrast) {
            nTone = foregroundTone(bgTone, nContrast);
            fTone = foregroundTone(bgTone, fContrast);
        }

        // Too close together: push the farther one away, then if that hits the end of the
        // tone range, pull the nearer one back.
        if ((fTone - nTone) * expansionDir < delta) {
            // In a light scheme with nearer tone 5 and delta 10, the farther one stops at 0, and
            // the nearer one then moves to 10.
            fTone = std::clamp(nTone + delta * expansionDir, 0.0, 100.0);
            if ((fTone - nTone) * expansionDir < delta)
                nTone = std::clamp(fTone - delta * expansionDir, 0.0, 100.0);
        }

        // Moves the nearer tone out of the 50s, keeping the farther one at least delta away.
        const auto leaveTheFifties = [&] {
            if (expansionDir > 0) {
                nTone = 60;
                fTone = std::max(fTone, nTone + delta * expansionDir);
            } else {
                nTone = 49;
                fTone = std::min(fTone, nTone + delta * expansionDir);
            }
        };
        // In a light scheme, tones 55 and 40 with delta 10 become 49 and 39.
        if (50 <= nTone && nTone < 60) {
            leaveTheFifties();
        } else if (50 <= fTone && fTone < 60) {
            // Moving only the farther tone goes in the expansion direction, so the gap cannot
            // shrink; stayTogether takes the nearer tone along.
            if (pair.stayTogether)
                leaveTheFifties();
            else
                fTone = expansionDir > 0 ? 60 : 49;
        }
        return amNearer ? nTone : fTone;
    }

    double answer = tone(scheme);
    if (background == nullptr)
        return answer;

    const double bgTone = toneOf(background(scheme), scheme);
    // A rule with a background also needs a contrast curve, which is read here without a check.
    const double desiredRatio = contrastCurve->at(scheme.contrastLevel());
    if (TamselContrast::ratioOfTones(bgTone, answer) < desiredRatio || decreasingContrast)
        answer = foregroundTone(bgTone, desiredRatio);

    if (isBackground && 50 <= answer && answer < 60)
        answer = TamselContrast::ratioOfTones(49, bgTone) >= desiredRatio ? 49 : 60;

    if (secondBackground == nullptr)
        return answer;

    // On two backgrounds: the tone has to reach the ratio against both.
    const double bgTone1 = bgTone;
    const double bgTone2 = toneOf(secondBackground(scheme), scheme);
    const double upper = std::max(bgTone1, bgTone2);
    const double lower = std::min(bgTone1, bgTone2);
    if (TamselContrast::ratioOfTones(upper, answer) >= desiredRatio &&
        TamselContrast::ratioOfTones(lower, answer) >= desiredRatio)
        return answer;

    // A tone light enough for the upper background is light enough for the lower one too, and the
    // reverse holds for dark. These versions keep -1, so that the choice below can tell a miss.
    const double lightOption = TamselContrast::lighter(upper, desiredRatio);
    const double darkOption = TamselContrast::darker(lower, desiredRatio);
    if (tonePrefersLightForeground(bgTone1) || tonePrefersLightForeground(bgTone2))
        return lightOption < 0 ? 100 : lightOption;
    if (lightOption >= 0 && darkOption < 0)
        return lightOption;
    // Here both backgrounds favour a dark foreground, and black remains when neither direction
    // reaches the ratio.
    return darkOption < 0 ? 0 : darkOption;
}
