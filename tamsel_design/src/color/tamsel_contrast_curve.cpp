/*
 * Interpolates a contrast ratio between four fixed points and holds the end values outside -1 to
 * 1. Level 0.25 between ratios 3 and 4.5 gives 3.75.
 */
#include "tamsel_contrast_curve.h"

namespace {

double lerp(double start, double stop, double amount) {
    return (1.0 - amount) * start + amount * stop;
}

} // namespace

double TamselContrastCurve::at(double contrastLevel) const {
    if (contrastLevel <= -1.0)
        return m_low;
    if (contrastLevel < 0.0)
        return lerp(m_low, m_normal, (contrastLevel - -1) / 1);
    if (contrastLevel < 0.5)
        return lerp(m_normal, m_medium, (contrastLevel - 0) / 0.5);
    if (contrastLevel < 1.0)
        return lerp(m_medium, m_high, (contrastLevel - 0.5) / 0.5);
    return m_high;
}
