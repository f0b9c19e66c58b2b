#pragma once

#include <cstdint>

// A colour as hue and chroma of CAM16 and tone, the L* of CIELAB. Tone alone decides the
// contrast between two colours, which is what the colour roles are built on.
class TamselHct {
public:
    // The sRGB colour closest to the request; its own hue, chroma and tone are what it reports.
    [[nodiscard]] static TamselHct from(double hue, double chroma, double tone);
    [[nodiscard]] static TamselHct fromArgb(std::uint32_t argb);

    [[nodiscard]] double hue() const { return m_hue; }
    [[nodiscard]] double chroma() const { return m_chroma; }
    [[nodiscard]] double tone() const { return m_tone; }
    [[nodiscard]] std::uint32_t toArgb() const { return m_argb; }

private:
    explicit TamselHct(std::uint32_t argb);

    std::uint32_t m_argb;
    double m_hue;
    double m_chroma;
    double m_tone;
};
