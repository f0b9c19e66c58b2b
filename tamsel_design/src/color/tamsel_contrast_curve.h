#pragma once

// The contrast ratio a colour role asks for at each contrast level: reduced (-1), standard (0),
// medium (0.5) and high (1), linear in between.
class TamselContrastCurve {
public:
    constexpr TamselContrastCurve(double low, double normal, double medium, double high)
        : m_low(low), m_normal(normal), m_medium(medium), m_high(high) {}

    [[nodiscard]] double at(double contrastLevel) const;

private:
    double m_low;
    double m_normal;
    double m_medium;
    double m_high;
};
