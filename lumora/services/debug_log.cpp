#include "debug_log.h"

#include <iostream>
#include <utility>

namespace debug_log {
namespace {

Sink &currentSink() {
    static Sink sink = [](std::string_view line) { std::cerr << line << '\n'; };
    return sink;
}

} // namespace

void setSink(Sink sink) {
    currentSink() = std::move(sink);
}

void write(std::string_view line) {
    if (const Sink &sink = currentSink())
        sink(line);
}

} // namespace debug_log
