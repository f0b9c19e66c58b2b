#pragma once

#include <functional>
#include <string_view>

// Where the wake-lock binding writes its debug lines. Plain C++, so that the binding builds
// with any Windows tool chain; the application routes the lines to Qt's debug output.
namespace debug_log {

using Sink = std::function<void(std::string_view line)>;

// Replaces the sink; an empty sink drops every line. Lines go to standard error until set.
void setSink(Sink sink);
void write(std::string_view line);

} // namespace debug_log
