#include "keep_awake_backend.h"

#ifdef LUMORA_DBUS_WAKE_LOCK
#include "linux_wake_lock.h"

#include <memory>
#include <utility>

KeepAwakeService chooseKeepAwakeService() {
    return chooseKeepAwakeService(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
}

KeepAwakeService chooseKeepAwakeService(QDBusConnection systemBus, QDBusConnection sessionBus) {
    KeepAwakeService windows;
    if (windows.isAvailable())
        return windows;
    std::shared_ptr<LinuxWakeLock> lock =
        LinuxWakeLock::connect(std::move(systemBus), std::move(sessionBus));
    if (!lock)
        return windows;
    return KeepAwakeService([lock](std::uint32_t word) { return lock->setExecutionState(word); });
}
#else
KeepAwakeService chooseKeepAwakeService() {
    return KeepAwakeService();
}
#endif
