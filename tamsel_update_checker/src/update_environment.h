#pragma once

#include "native_platform.h"
#include "update_config.h"

#include <chrono>

// Everything the update service takes from outside: the application's configuration, its
// time limits and the operating-system services of the installer download.
struct UpdateEnvironment {
    UpdateConfig config = UpdateConfig::lumora();
    // The whole exchange of one manifest request, up to the body's last byte.
    std::chrono::milliseconds fetchDeadline{10'000};
    // Between two periodic checks.
    std::chrono::milliseconds checkPeriod{std::chrono::hours{4}};
    NativePlatform platform;
};
