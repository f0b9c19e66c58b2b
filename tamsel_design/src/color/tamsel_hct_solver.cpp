/*
 * Finds an sRGB colour for a given hue, chroma and L*. Colourless or extreme requests become
 * greys. Otherwise Newton's method looks for the exact colour, and if that lies outside sRGB, a
 * search along the cube's cross-section at the wanted luminance finds the strongest chroma
 * instead. That search first picks two vertices around the hue, then halves the segment between
 * them. Hues are compared by their order on the circle, so the wrap at a full turn needs no
 * special case.
 */
#include "tamsel_hct_solver.h"

#include "tamsel_color_space.h"
#include "tamsel_viewing_conditions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

using Vec3 = TamselColorSpace::Vec3;
using Matrix = std::array<Vec3, 3>;

constexpr double pi = std::numbers::pi;

// Linear sRGB (0..100) to the cone responses of the standard viewing conditions, already
// multiplied by their degrees of adaptation D and by F_L / 100: sRGB->XYZ, then M16, then
// diag(D) * F_L / 100. The second matrix is its inverse.
constexpr Matrix scaledDiscountFromLinrgb{{
    {0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
    {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
    {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076},
}};
constexpr Matrix linrgbFromScaledDiscount{{
    {1373.2198709594231, -1100.4251190754821, -7.278681089101213},
    {-271.815969077903, 559.6580465940733, -32.46047482791194},
    {1.9622899599665666, -57.173814538844006, 308.7233197812385},
}};
// Rec. 709 luminance weights, the Y row of sRGB->XYZ.
constexpr Vec3 yFromLinrgb{0.2126, 0.7152, 0.0722};

// The linear values at which an 8-bit channel changes from n to n + 1: linearised n + 0.5.
const std::array<double, 255> &criticalPlanes() {
    // Built once on first use and then shared. There are 255 planes because 256 channel values
    // have 255 gaps between them.
    static const std::array<double, 255> planes = [] {
        std::array<double, 255> result{};
        for (int n = 0; n < 255; ++n) {
            const double normalized = (n + 0.5) / 255.0;
            result[n] = normalized <= 0.040449936
                            ? normalized / 12.92 * 100.0
                            : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
        }
        return result;
    }();
    return planes;
}

double signum(double x) {
    return x < 0 ? -1.0 : (x == 0 ? 0.0 : 1.0);
}

// fmod keeps the sign, so four whole turns are added first. The differences passed in are far
// smaller than that, and -pi/2 becomes 3*pi/2.
double sanitizeRadians(double angle) {
    return std::fmod(angle + pi * 8, pi * 2);
}

double sanitizeDegrees(double degrees) {
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

// The same compression as in TamselCam16::fromXyz(), but the F_L / 100 factor is already contained
// in the matrix.
double chromaticAdaptation(double component) {
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

double inverseChromaticAdaptation(double adapted) {
    const double adaptedAbs = std::abs(adapted);
    // Solves the compression for its power term: 200 gives 27.13. A magnitude above 400 would make
    // the quotient negative and pow() return NaN, so it is held at 0.
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// The CAM16 hue angle, in radians, of a linear RGB colour.
double hueOf(const Vec3 &linrgb) {
    const Vec3 scaledDiscount = TamselColorSpace::multiply(linrgb, scaledDiscountFromLinrgb);
    const double rA = chromaticAdaptation(scaledDiscount[0]);
    const double gA = chromaticAdaptation(scaledDiscount[1]);
    const double bA = chromaticAdaptation(scaledDiscount[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    // The result lies between -pi and pi while the target hue runs from 0 to 2*pi;
    // areInCyclicOrder() normalises the differences, so the two can be mixed.
    return std::atan2(b, a);
}

// True if b comes before c when turning upwards from a. In degrees, 350, 10, 30 gives 20 < 40 and
// is in order. If a equals c the answer is false.
bool areInCyclicOrder(double a, double b, double c) {
    const double deltaAB = sanitizeRadians(b - a);
    const double deltaAC = sanitizeRadians(c - a);
    return deltaAB < deltaAC;
}

// Source and target must differ, or this divides by zero; bisectToLimit() skips an axis on which
// they are equal.
double intercept(double source, double mid, double target) {
    return (mid - source) / (target - source);
}

Vec3 lerpPoint(const Vec3 &source, double t, const Vec3 &target) {
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

// The point of segment source-target whose coordinate on `axis` is `coordinate`.
Vec3 setCoordinate(const Vec3 &source, double coordinate, const Vec3 &target, int axis) {
    return lerpPoint(source, intercept(source[axis], coordinate, target[axis]), target);
}

bool isBounded(double x) {
    return 0.0 <= x && x <= 100.0;
}

// The n-th of the 12 edges of the RGB cube, cut by the plane of luminance y; r < 0 when that
// edge does not reach y.
Vec3 nthVertex(double y, int n) {
    const double kR = yFromLinrgb[0];
    const double kG = yFromLinrgb[1];
    const double kB = yFromLinrgb[2];
    // The remainder of n picks the two fixed channels, and its group of four picks the one solved
    // for. With n = 6 and y = 50, blue is 100, red is 0 and green is (50 - 7.22) / 0.7152 = 59.8.
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    const Vec3 none{-1.0, -1.0, -1.0};
    if (n < 4) {
        const double g = coordA;
        const double b = coordB;
        const double r = (y - g * kG - b * kB) / kR;
        return isBounded(r) ? Vec3{r, g, b} : none;
    }
    if (n < 8) {
        const double b = coordA;
        const double r = coordB;
        const double g = (y - r * kR - b * kB) / kG;
        return isBounded(g) ? Vec3{r, g, b} : none;
    }
    const double r = coordA;
    const double g = coordB;
    const double b = (y - r * kR - g * kG) / kB;
    return isBounded(b) ? Vec3{r, g, b} : none;
}

// The two vertices of the constant-luminance polygon whose hues enclose the target hue.
std::array<Vec3, 2> bisectToSegment(double y, double targetHue) {
    Vec3 left{-1.0, -1.0, -1.0};
    Vec3 right = left;
    double leftHue = 0.0;
    double rightHue = 0.0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        if (mid[0] < 0)
            continue;
        const double midHue = hueOf(mid);
        // The first vertex serves as both ends, so the arc is still the full circle.
        if (!initialized) {
            left = mid;
            right = mid;
            leftHue = midHue;
            rightHue = midHue;
            initialized = true;
            continue;
        }
        // The second vertex must be let through by uncut, since the order test fails while both
        // ends are equal. Later ones count only inside the current arc. With a target of 100
        // degrees and vertices at 20, 120 and 250, the arc becomes 20 to 120 and 250 is ignored.
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

Vec3 midpoint(const Vec3 &a, const Vec3 &b) {
    return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}

// Plane n lies at n + 0.5 on the 0 to 255 scale, so 100.7 has plane 100 below it and 101 above.
// The ends of the scale give -1 and 255, which have no entry in the table.
int criticalPlaneBelow(double x) {
    return int(std::floor(x - 0.5));
}

int criticalPlaneAbove(double x) {
    return int(std::ceil(x - 0.5));
}

// Narrows the segment down, one axis after the other, to neighbouring critical planes: the
// colour of greatest chroma at the target hue and luminance, to the precision 8 bits can show.
Vec3 bisectToLimit(double y, double targetHue) {
    auto [left, right] = bisectToSegment(y, targetHue);
    double leftHue = hueOf(left);
    for (int axis = 0; axis < 3; ++axis) {
        if (left[axis] == right[axis])
            continue;
        int lPlane = -1;
        int rPlane = 255;
        if (left[axis] < right[axis]) {
            // Rounding outwards on both sides keeps the whole segment between the two planes.
            lPlane = criticalPlaneBelow(TamselColorSpace::trueDelinearized(left[axis]));
            rPlane = criticalPlaneAbove(TamselColorSpace::trueDelinearized(right[axis]));
        } else {
            lPlane = criticalPlaneAbove(TamselColorSpace::trueDelinearized(left[axis]));
            rPlane = criticalPlaneBelow(TamselColorSpace::trueDelinearized(right[axis]));
        }
        // The planes are at most 256 apart, from -1 to 255, so eight halvings bring them next to
        // each other.
        for (int i = 0; i < 8; ++i) {
            if (std::abs(rPlane - lPlane) <= 1)
                break;
            // With a distance of at least 2, the middle lies strictly between both planes, so the
            // index stays within 0 to 254.
            const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
            // Both ends have the same luminance, and luminance is linear in RGB, so a point
            // between them keeps it.
            const Vec3 mid = setCoordinate(left, criticalPlanes()[mPlane], right, axis);
            const double midHue = hueOf(mid);
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return midpoint(left, right);
}

// Solves CAM16 backwards for J by Newton's method, with 2 * fn(J) / J standing in for fn'(J).
// Returns 0 when the colour lies outside sRGB.
std::uint32_t findResultByJ(double hueRadians, double chroma, double y) {
    // A starting guess: y = 18.42, the luminance of L* 50, starts at about 47.
    double j = std::sqrt(y) * 11.0;
    // Both matrices above are fixed for these conditions, so a change to standard() needs new
    // matrices too.
    const TamselViewingConditions &vc = TamselViewingConditions::standard();
    // Undoes the factor that fromXyz() applies to chroma. This and the hue terms do not depend on
    // J and stay outside the loop.
    const double tInnerCoeff = 1 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int iterationRound = 0; iterationRound < 5; ++iterationRound) {
        const double jNormalized = j / 100.0;
        // A J of 0 would divide by zero here.
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        // Gamma is the length of the opponent vector (a, b) that gives the wanted t at this hue.
        const double gamma =
            23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        // The CAM16 inverse of p2, a and b to the compressed cone responses.
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 scaled{inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                          inverseChromaticAdaptation(bA)};
        const Vec3 linrgb = TamselColorSpace::multiply(scaled, linrgbFromScaledDiscount);
        // A negative channel is outside sRGB. 0 can stand for failure because a packed colour
        // always has its alpha bits set.
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0)
            return 0;
        const double fnj =
            yFromLinrgb[0] * linrgb[0] + yFromLinrgb[1] * linrgb[1] + yFromLinrgb[2] * linrgb[2];
        if (fnj <= 0)
            return 0;
        // The fifth round accepts what it has, even if the luminance is still off by more than
        // 0.002.
        if (iterationRound == 4 || std::abs(fnj - y) < 0.002) {
            // The slack of 0.01 allows for rounding; the conversion clamps such a channel to 255.
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01)
                return 0;
            return TamselColorSpace::argbFromLinrgb(linrgb);
        }
        // With J 50, a luminance of 20 and a target of 18, the step is 2 * 50 / 40 and J becomes
        // 47.5.
        j = j - (fnj - y) * j / (2 * fnj);
    }
    return 0;
}

} // namespace

std::uint32_t TamselHctSolver::solveToArgb(double hueDegrees, double chroma, double lstar) {
    // Hue has no meaning for a grey, and only black or white exists at the ends of L*. This also
    // keeps y strictly between 0 and 100 below, where the luminance plane does cut the cube's
    // edges.
    if (chroma < 0.0001 || lstar < 0.0001 || lstar > 99.9999)
        return TamselColorSpace::argbFromLstar(lstar);
    hueDegrees = sanitizeDegrees(hueDegrees);
    const double hueRadians = hueDegrees / 180 * pi;
    const double y = TamselColorSpace::yFromLstar(lstar);
    const std::uint32_t exactAnswer = findResultByJ(hueRadians, chroma, y);
    if (exactAnswer != 0)
        return exactAnswer;
    // The fallback keeps hue and luminance and gives up chroma.
    return TamselColorSpace::argbFromLinrgb(bisectToLimit(y, hueRadians));
}
