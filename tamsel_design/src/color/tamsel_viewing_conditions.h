#pragma once

#include "tamsel_color_space.h"

// The CAM16 viewing conditions that depend only on the surroundings, worked out once. HCT uses
// the standard conditions: D65 white, an adapting luminance of 200/pi cd/m2 (200 lux) scaled by
// the relative Y of L* 50, a mid-grey (L* 50) background and an average surround.
class TamselViewingConditions {
public:
    [[nodiscard]] static const TamselViewingConditions &standard();

    double n = 0;                  // background Y relative to white
    double aw = 0;                 // achromatic response of white
    double nbb = 0;                // background induction factor
    double ncb = 0;                // chromatic induction factor
    double c = 0;                  // impact of the surround
    double nc = 0;                 // chromatic surround factor
    TamselColorSpace::Vec3 rgbD{}; // degree of adaptation per cone response
    double fl = 0;                 // luminance-level adaptation factor
    double flRoot = 0;             // fl^0.25
    double z = 0;                  // base exponent of lightness

private:
    static TamselViewingConditions make(const TamselColorSpace::Vec3 &whitePoint,
                                        double adaptingLuminance, double backgroundLstar,
                                        double surround, bool discountingIlluminant);
};
