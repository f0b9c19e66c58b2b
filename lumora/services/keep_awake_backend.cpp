/*
 * Builds the wake lock of the platform picked at compile time; the D-Bus one gets the system bus
 * ready made but the session bus as a callable, to be fetched when the lock calls it.
 */
#include "keep_awake_backend.h"

#ifdef LUMORA_DBUS_WAKE_LOCK
#include "linux_wake_lock.h"

#include <utility>

std::unique_ptr<WakeLock> chooseWakeLock() {
    return std::make_unique<LinuxWakeLock>(QDBusConnection::systemBus(),
                                           [] { return QDBusConnection::sessionBus(); });
}

std::unique_ptr<WakeLock> chooseWakeLock(QDBusConnection systemBus, QDBusConnection sessionBus) {
    return std::make_unique<LinuxWakeLock>(std::move(systemBus),
                                           [sessionBus] { return sessionBus; });
}
#else
#include "execution_state_lock.h"

std::unique_ptr<WakeLock> chooseWakeLock() {
    return std::make_unique<ExecutionStateLock>(KeepAwakeService());
}
#endif
