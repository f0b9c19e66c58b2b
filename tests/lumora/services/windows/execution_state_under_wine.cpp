// Runs the real wake-lock binding against kernel32.dll's SetThreadExecutionState (under Wine on
// the build machine) and checks both each request's answer and the state it leaves in force.
// Prints every check and exits non-zero when any of them fails.

#include "debug_log.h"
#include "keep_awake_service.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

int failures = 0;

void check(bool passed, const std::string &what) {
    std::printf("%s: %s\n", passed ? "PASS" : "FAIL", what.c_str());
    if (!passed)
        ++failures;
}

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// A request without ES_CONTINUOUS does not replace a continuous one, so sending 0 only answers
// the state in force.
std::uint32_t stateInForce() {
    return SetThreadExecutionState(0);
}

void expectState(std::string_view after, std::uint32_t expected) {
    const std::uint32_t actual = stateInForce();
    check(actual == expected, "state after " + std::string(after) + " is " + hex(actual) +
                                  ", expected " + hex(expected));
}

} // namespace

int main() {
    std::vector<std::string> debugLines;
    debug_log::setSink([&](std::string_view line) { debugLines.emplace_back(line); });

    KeepAwakeService service;

    check(service.isAvailable(), "SetThreadExecutionState is bound from kernel32.dll");
    for (const std::string &line : debugLines)
        std::printf("debug line: %s\n", line.c_str());
    check(debugLines.empty(), "binding wrote no debug line");
    if (!service.isAvailable()) {
        std::printf("%d check(s) failed\n", failures);
        return 1;
    }

    check(service.acquire(true), "acquire(true) answers true");
    expectState("acquire(true)", 0x80000003);

    check(service.acquire(false), "acquire(false) answers true");
    expectState("acquire(false)", 0x80000001);

    check(service.release(), "release() answers true");
    expectState("release()", 0x80000000);

    if (failures) {
        std::printf("%d check(s) failed\n", failures);
        return 1;
    }
    std::printf("all checks passed\n");
    return 0;
}
