#pragma once

#include <cstdint>

// All tones of one hue and chroma. Where sRGB cannot show the chroma at a tone, that tone gets
// the most chroma it can have.
class TamselTonalPalette {
public:
    TamselTonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}

    [[nodiscard]] double hue() const { return m_hue; }
    [[nodiscard]] double chroma() const { return m_chroma; }
    [[nodiscard]] std::uint32_t tone(double tone) const;

private:
    double m_hue;
    double m_chroma;
};
