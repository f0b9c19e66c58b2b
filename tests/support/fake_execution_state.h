#pragma once

#include "keep_awake_service.h"

#include <cstdint>
#include <vector>

// A stand-in for Windows' execution-state function: it records every word it is given and
// answers as told, at once.
struct FakeExecutionState {
    std::vector<std::uint32_t> words;
    bool accept = true;

    KeepAwakeService service() {
        return KeepAwakeService([this](std::uint32_t word) -> std::uint32_t {
            words.push_back(word);
            return accept ? 0x80000000u : 0u;
        });
    }
};
