#pragma once

#include <array>
#include <cstdint>

// Conversions between 8-bit sRGB (as 0xAARRGGBB), linear RGB on a 0..100 scale, CIE XYZ under
// D65 and CIELAB lightness L*. Every colour this package produces passes through here, so the
// rounding matches what the Material colour system publishes.
class TamselColorSpace {
public:
    using Vec3 = std::array<double, 3>;

    static constexpr Vec3 whitePointD65{95.047, 100.0, 108.883};

    [[nodiscard]] static std::uint32_t argbFromRgb(int red, int green, int blue);
    [[nodiscard]] static int red(std::uint32_t argb) { return int((argb >> 16) & 0xff); }
    [[nodiscard]] static int green(std::uint32_t argb) { return int((argb >> 8) & 0xff); }
    [[nodiscard]] static int blue(std::uint32_t argb) { return int(argb & 0xff); }

    // An 8-bit channel as linear light, 0..100.
    [[nodiscard]] static double linearized(int component);
    // Linear light 0..100 as an 8-bit channel, rounded and clamped.
    [[nodiscard]] static int delinearized(double component);
    // Linear light 0..100 on the 0..255 scale without rounding.
    [[nodiscard]] static double trueDelinearized(double component);

    [[nodiscard]] static std::uint32_t argbFromLinrgb(const Vec3 &linrgb);
    [[nodiscard]] static Vec3 xyzFromArgb(std::uint32_t argb);

    [[nodiscard]] static double yFromLstar(double lstar);
    [[nodiscard]] static double lstarFromY(double y);
    [[nodiscard]] static double lstarFromArgb(std::uint32_t argb);
    // The grey of the given L*.
    [[nodiscard]] static std::uint32_t argbFromLstar(double lstar);

    // Row vector times matrix rows, summed left to right.
    [[nodiscard]] static Vec3 multiply(const Vec3 &row, const std::array<Vec3, 3> &matrix);
};
