#pragma once

// WCAG contrast ratios, (lighter Y + 5) / (darker Y + 5) with Y on a 0..100 scale, between
// tones, and the tones that reach a ratio against a given tone.
class TamselContrast {
public:
    [[nodiscard]] static double ratioOfTones(double toneA, double toneB);

    // The tone lighter (darker) than `tone` at `ratio`, or -1 when none lies within 0..100.
    [[nodiscard]] static double lighter(double tone, double ratio);
    [[nodiscard]] static double darker(double tone, double ratio);
    // As above, but 100 (0) when the ratio is out of reach: the best there is.
    [[nodiscard]] static double lighterUnsafe(double tone, double ratio);
    [[nodiscard]] static double darkerUnsafe(double tone, double ratio);
};
