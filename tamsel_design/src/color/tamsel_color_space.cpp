/*
 * Converts between packed 8-bit sRGB, linear light, XYZ and L*. Packed colours are split into
 * channels, linearised and multiplied by a matrix; the way back delinearises, rounds, clamps and
 * packs. L* depends on Y alone, through a curve and its inverse that switch between a power and a
 * straight line at the same point.
 */
#include "tamsel_color_space.h"

#include <algorithm>
#include <cmath>

namespace {

// IEC 61966-2-1 sRGB primaries to XYZ, scaled so that Y of white is 100 after linearisation.
constexpr std::array<TamselColorSpace::Vec3, 3> srgbToXyz{{
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
}};

// CIE constants of the L* curve: epsilon = (6/29)^3 and kappa = (29/3)^3.
constexpr double labEpsilon = 216.0 / 24389.0;
constexpr double labKappa = 24389.0 / 27.0;

double labF(double t) {
    if (t > labEpsilon)
        return std::pow(t, 1.0 / 3.0);
    // The two branches meet at the threshold: the cube root of 216/24389 is 6/29, and the line
    // gives (8 + 16) / 116, the same.
    return (labKappa * t + 16) / 116;
}

double labInvf(double ft) {
    const double ft3 = ft * ft * ft;
    if (ft3 > labEpsilon)
        return ft3;
    return (116 * ft - 16) / labKappa;
}

} // namespace

// Alpha is fixed at 0xff, so the result is never 0, which the HCT solver relies on to mark a
// missing answer. The masks wrap instead of clamping: 256 would become 0.
std::uint32_t TamselColorSpace::argbFromRgb(int red, int green, int blue) {
    return 0xff000000u | (std::uint32_t(red & 0xff) << 16) | (std::uint32_t(green & 0xff) << 8) |
           std::uint32_t(blue & 0xff);
}

double TamselColorSpace::linearized(int component) {
    const double normalized = component / 255.0;
    // The limit is 0.0031308 * 12.92, the same switching point as in trueDelinearized(): channel
    // 10 is on the line, 11 on the power curve.
    if (normalized <= 0.040449936)
        return normalized / 12.92 * 100.0;
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

double TamselColorSpace::trueDelinearized(double component) {
    const double normalized = component / 100.0;
    double delinearized = 0.0;
    if (normalized <= 0.0031308)
        delinearized = normalized * 12.92;
    else
        delinearized = 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return delinearized * 255.0;
}

int TamselColorSpace::delinearized(double component) {
    // Halves of positive values round up; negative values clamp to 0 whichever way they round.
    const double rounded = std::round(trueDelinearized(component));
    return int(std::clamp(rounded, 0.0, 255.0));
}

std::uint32_t TamselColorSpace::argbFromLinrgb(const Vec3 &linrgb) {
    return argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

TamselColorSpace::Vec3 TamselColorSpace::xyzFromArgb(std::uint32_t argb) {
    const Vec3 linrgb{linearized(red(argb)), linearized(green(argb)), linearized(blue(argb))};
    return multiply(linrgb, srgbToXyz);
}

// L* 50 gives 66/116 cubed, or Y of about 18.42; L* 0 and 100 give 0 and 100.
double TamselColorSpace::yFromLstar(double lstar) {
    return 100.0 * labInvf((lstar + 16.0) / 116.0);
}

double TamselColorSpace::lstarFromY(double y) {
    return labF(y / 100.0) * 116.0 - 16.0;
}

double TamselColorSpace::lstarFromArgb(std::uint32_t argb) {
    const double y = xyzFromArgb(argb)[1];
    return 116.0 * labF(y / 100.0) - 16.0;
}

std::uint32_t TamselColorSpace::argbFromLstar(double lstar) {
    const int component = delinearized(yFromLstar(lstar));
    return argbFromRgb(component, component, component);
}

TamselColorSpace::Vec3 TamselColorSpace::multiply(const Vec3 &row,
                                                  const std::array<Vec3, 3> &matrix) {
    // Each result is the dot product of one matrix row with the vector, so the luminance weights
    // must stay in the second row.
    return {row[0] * matrix[0][0] + row[1] * matrix[0][1] + row[2] * matrix[0][2],
            row[0] * matrix[1][0] + row[1] * matrix[1][1] + row[2] * matrix[1][2],
            row[0] * matrix[2][0] + row[1] * matrix[2][1] + row[2] * matrix[2][2]};
}
