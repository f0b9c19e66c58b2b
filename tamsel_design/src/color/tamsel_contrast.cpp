/*
 * Measures the contrast between two tones and solves the same equation for a lighter or darker
 * tone. Tones become luminance Y, where the ratio is defined, and the solution is turned back into
 * L*. A failed search gives -1, which the two fallback methods replace with the end of the tone
 * range.
 */
#include "tamsel_contrast.h"

#include "tamsel_color_space.h"

#include <algorithm>
#include <cmath>

namespace {

// A ratio this close below the request still counts as reaching it.
constexpr double ratioEpsilon = 0.04;
// Tones from the ratio equation are moved this far outwards, so that the sRGB colour the tone
// ends up as, rounded to 8 bits, still reaches the ratio.
constexpr double gamutMapTolerance = 0.4;

// The order of the arguments does not matter: black and white give 105 / 5 = 21, equal values give
// 1.
double ratioOfYs(double y1, double y2) {
    const double lighter = std::max(y1, y2);
    const double darker = (lighter == y2) ? y1 : y2;
    return (lighter + 5.0) / (darker + 5.0);
}

} // namespace

double TamselContrast::ratioOfTones(double toneA, double toneB) {
    toneA = std::clamp(toneA, 0.0, 100.0);
    toneB = std::clamp(toneB, 0.0, 100.0);
    return ratioOfYs(TamselColorSpace::yFromLstar(toneA), TamselColorSpace::yFromLstar(toneB));
}

double TamselContrast::lighter(double tone, double ratio) {
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double darkY = TamselColorSpace::yFromLstar(tone);
    // For tone 50, Y is 18.42: a ratio of 3 needs Y 65.26, tone 85.0 with the tolerance, but 4.5
    // would need Y 100.39 and fails.
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    if (lightY < 0.0 || lightY > 100.0)
        return -1.0;
    const double realContrast = ratioOfYs(lightY, darkY);
    const double delta = std::abs(realContrast - ratio);
    if (realContrast < ratio && delta > ratioEpsilon)
        return -1.0;
    const double result = TamselColorSpace::lstarFromY(lightY) + gamutMapTolerance;
    if (result < 0 || result > 100)
        return -1.0;
    return result;
}

double TamselContrast::darker(double tone, double ratio) {
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double lightY = TamselColorSpace::yFromLstar(tone);
    const double darkY = ((lightY + 5.0) / ratio) - 5.0;
    if (darkY < 0.0 || darkY > 100.0)
        return -1.0;
    const double realContrast = ratioOfYs(lightY, darkY);
    const double delta = std::abs(realContrast - ratio);
    if (realContrast < ratio && delta > ratioEpsilon)
        return -1.0;
    const double result = TamselColorSpace::lstarFromY(darkY) - gamutMapTolerance;
    if (result < 0 || result > 100)
        return -1.0;
    return result;
}

double TamselContrast::lighterUnsafe(double tone, double ratio) {
    const double safe = lighter(tone, ratio);
    return safe < 0.0 ? 100.0 : safe;
}

double TamselContrast::darkerUnsafe(double tone, double ratio) {
    // The failure value -1 becomes 0 through max(); lighterUnsafe() needs a test, because its
    // fallback is at the other end.
    return std::max(0.0, darker(tone, ratio));
}
