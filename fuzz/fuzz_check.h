#pragma once

#include <QtGlobal>

// Stops the run when an invariant of a parser breaks, so that libFuzzer keeps the input that
// broke it (and the replay of saved inputs fails).
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            qFatal("invariant broken: %s (%s:%d)", #condition, __FILE__, __LINE__);                \
    } while (false)
