#pragma once

#include "wake_lock.h"

#include <memory>

#ifdef LUMORA_DBUS_WAKE_LOCK
#include <QDBusConnection>
#endif

// The wake lock of the system Lumora is built for: on Windows the execution state of the
// binding to kernel32, on Linux logind's inhibitor lock and the screen saver over D-Bus.
[[nodiscard]] std::unique_ptr<WakeLock> chooseWakeLock();

#ifdef LUMORA_DBUS_WAKE_LOCK
// The Linux wake lock on the given buses.
[[nodiscard]] std::unique_ptr<WakeLock> chooseWakeLock(QDBusConnection systemBus,
                                                       QDBusConnection sessionBus);
#endif
