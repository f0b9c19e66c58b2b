#include "tamsel_viewing_conditions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double lerp(double start, double stop, double amount) {
    return (1.0 - amount) * start + amount * stop;
}

} // namespace

const TamselViewingConditions &TamselViewingConditions::standard() {
    static const TamselViewingConditions conditions = make(
        TamselColorSpace::whitePointD65,
        200.0 / std::numbers::pi * TamselColorSpace::yFromLstar(50.0) / 100.0, 50.0, 2.0, false);
    return conditions;
}

TamselViewingConditions TamselViewingConditions::make(const TamselColorSpace::Vec3 &whitePoint,
                                                      double adaptingLuminance,
                                                      double backgroundLstar, double surround,
                                                      bool discountingIlluminant) {
    // A black background would make n zero and the induction factors infinite.
    backgroundLstar = std::max(0.1, backgroundLstar);

    // The CAM16 cone responses of the white point (M16 of Li et al. 2017).
    const double rW =
        0.401288 * whitePoint[0] + 0.650173 * whitePoint[1] + -0.051461 * whitePoint[2];
    const double gW =
        -0.250268 * whitePoint[0] + 1.204414 * whitePoint[1] + 0.045854 * whitePoint[2];
    const double bW =
        -0.002079 * whitePoint[0] + 0.048952 * whitePoint[1] + 0.953127 * whitePoint[2];

    TamselViewingConditions vc;
    // surround 0 = dark (F 0.8, c 0.525), 1 = dim (F 0.9, c 0.59), 2 = average (F 1.0, c 0.69).
    const double f = 0.8 + (surround / 10.0);
    vc.c =
        (f >= 0.9) ? lerp(0.59, 0.69, ((f - 0.9) * 10.0)) : lerp(0.525, 0.59, ((f - 0.8) * 10.0));
    double d = discountingIlluminant
                   ? 1.0
                   : f * (1.0 - ((1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0)));
    d = std::clamp(d, 0.0, 1.0);
    vc.nc = f;
    vc.rgbD = {d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d, d * (100.0 / bW) + 1.0 - d};

    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    vc.fl = (k4 * adaptingLuminance) + (0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance));
    vc.flRoot = std::pow(vc.fl, 0.25);

    vc.n = TamselColorSpace::yFromLstar(backgroundLstar) / whitePoint[1];
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;

    const double rgbAFactors[3] = {std::pow(vc.fl * vc.rgbD[0] * rW / 100.0, 0.42),
                                   std::pow(vc.fl * vc.rgbD[1] * gW / 100.0, 0.42),
                                   std::pow(vc.fl * vc.rgbD[2] * bW / 100.0, 0.42)};
    const double rgbA[3] = {(400.0 * rgbAFactors[0]) / (rgbAFactors[0] + 27.13),
                            (400.0 * rgbAFactors[1]) / (rgbAFactors[1] + 27.13),
                            (400.0 * rgbAFactors[2]) / (rgbAFactors[2] + 27.13)};
    vc.aw = ((2.0 * rgbA[0]) + rgbA[1] + (0.05 * rgbA[2])) * vc.nbb;
    return vc;
}
