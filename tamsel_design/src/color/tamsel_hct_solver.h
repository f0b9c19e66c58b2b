#pragma once

#include <cstdint>

// Finds the sRGB colour of a hue, chroma and tone. When the chroma is out of reach at that
// tone, the answer keeps the hue and tone and has the highest chroma sRGB allows.
class TamselHctSolver {
public:
    [[nodiscard]] static std::uint32_t solveToArgb(double hueDegrees, double chroma, double lstar);
};
