/*
 * Turns a colour into its CAM16 hue angle and chroma. An ARGB value first becomes XYZ and gets the
 * standard viewing conditions, while a caller with XYZ at hand can pass conditions of its own.
 * Cone responses are adapted and compressed, then combined into opponent values, from which hue,
 * lightness and chroma follow. Lightness is an intermediate value here and is not kept.
 */
#include "tamsel_cam16.h"

#include "tamsel_color_space.h"
#include "tamsel_viewing_conditions.h"

#include <cmath>
#include <numbers>

namespace {

double signum(double x) {
    return x < 0 ? -1.0 : (x == 0 ? 0.0 : 1.0);
}

} // namespace

TamselCam16 TamselCam16::fromArgb(std::uint32_t argb) {
    const TamselColorSpace::Vec3 xyz = TamselColorSpace::xyzFromArgb(argb);
    return fromXyz(xyz[0], xyz[1], xyz[2], TamselViewingConditions::standard());
}

TamselCam16 TamselCam16::fromXyz(double x, double y, double z, const TamselViewingConditions &vc) {
    // XYZ to the CAM16 cone space (M16).
    const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
    const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
    const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;

    // Chromatic adaptation, then the post-adaptation non-linear compression.
    const double rD = vc.rgbD[0] * rC;
    const double gD = vc.rgbD[1] * gC;
    const double bD = vc.rgbD[2] * bC;
    // A negative base with the exponent 0.42 would give NaN, so the magnitude is compressed and
    // signum() restores the sign below.
    const double rAF = std::pow(vc.fl * std::abs(rD) / 100.0, 0.42);
    const double gAF = std::pow(vc.fl * std::abs(gD) / 100.0, 0.42);
    const double bAF = std::pow(vc.fl * std::abs(bD) / 100.0, 0.42);
    const double rA = signum(rD) * 400.0 * rAF / (rAF + 27.13);
    const double gA = signum(gD) * 400.0 * gAF / (gAF + 27.13);
    const double bA = signum(bD) * 400.0 * bAF / (bAF + 27.13);

    // Opponent dimensions: redness-greenness a, yellowness-blueness b.
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;

    const double atanDegrees = std::atan2(b, a) * 180.0 / std::numbers::pi;
    // atan2 gives -180 to 180 degrees, so an angle of -30 becomes 330.
    const double hue = atanDegrees < 0      ? atanDegrees + 360.0
                       : atanDegrees >= 360 ? atanDegrees - 360.0
                                            : atanDegrees;

    // When the achromatic response ac equals that of white, vc.aw, the lightness j is exactly 100.
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);

    // Eccentricity, with hue 20.14 (the unique red of CIECAM02) as the start of the circle.
    const double huePrime = (hue < 20.14) ? hue + 360 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * std::numbers::pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    // The 0.305 keeps the divisor above zero for black, where a, b and u are all 0: t is then 0
    // instead of NaN.
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);

    TamselCam16 cam;
    cam.m_hue = hue;
    cam.m_chroma = alpha * std::sqrt(j / 100.0);
    return cam;
}
