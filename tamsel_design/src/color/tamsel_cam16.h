#pragma once

#include <cstdint>

class TamselViewingConditions;

// A colour's appearance in the CAM16 model (Li et al. 2017): hue angle and chroma.
class TamselCam16 {
public:
    [[nodiscard]] static TamselCam16 fromArgb(std::uint32_t argb);
    [[nodiscard]] static TamselCam16 fromXyz(double x, double y, double z,
                                             const TamselViewingConditions &vc);

    [[nodiscard]] double hue() const { return m_hue; } // degrees, 0 <= hue < 360
    [[nodiscard]] double chroma() const { return m_chroma; }

private:
    double m_hue = 0;
    double m_chroma = 0;
};
