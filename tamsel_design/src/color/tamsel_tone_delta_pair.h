#pragma once

#include "tamsel_dynamic_scheme.h"

// Two roles whose tones must stay `delta` apart, like a container and the accent drawn on it.
// The polarity says which of the two sits nearer the background's tone.
struct TamselToneDeltaPair {
    enum class Polarity { darker, lighter, nearer, farther };

    TamselDynamicScheme::Role roleA;
    TamselDynamicScheme::Role roleB;
    double delta;
    Polarity polarity;
    // Moves both out of the 50-59 zone when either lands there, keeping them on one side.
    bool stayTogether;
};
