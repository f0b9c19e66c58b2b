#pragma once

#include "keep_awake_service.h"

class LumoraApp;

// What the benchmark build of Lumora adds to the app; the shipped app has none of it.
namespace AppProbe {

// Takes every request and holds nothing, so that a benchmark never keeps the machine awake.
// Reports each change of what would be held as "lock <t> 1" (taken) or "lock <t> 0" (let go).
KeepAwakeService wakeLock();

// Reports the frames of the app's window (see BenchProbe) and every move of the countdown as
// "tick <t> <seconds left>". The command "count" takes the lock with the 30-minute countdown,
// "toggle" turns it on or off as the window's button does, "hide" and "show" the window.
void attach(LumoraApp &app);

} // namespace AppProbe
