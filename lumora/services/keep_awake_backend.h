#pragma once

#include "keep_awake_service.h"

#ifdef LUMORA_DBUS_WAKE_LOCK
#include <QDBusConnection>
#endif

// The wake-lock service for the system the application runs on. It binds Windows' function
// first; where that fails (the binding writes its debug line) and on Linux logind answers on the
// system bus, the service sends its words to a LinuxWakeLock instead. Otherwise the service is
// unbound and the controller reports the platform as unsupported.
[[nodiscard]] KeepAwakeService chooseKeepAwakeService();

#ifdef LUMORA_DBUS_WAKE_LOCK
// The same choice, with the Linux wake lock on the given buses.
[[nodiscard]] KeepAwakeService chooseKeepAwakeService(QDBusConnection systemBus,
                                                      QDBusConnection sessionBus);
#endif
