#include "keep_awake_backend.h"

#ifdef LUMORA_DBUS_WAKE_LOCK
#include "linux_wake_lock.h"

#include <functional>
#include <memory>
#include <utility>

namespace {

// The Linux wake lock where logind answers, else `unbound`. The session bus is connected to only
// when it is needed, so that a machine without logind never starts one.
KeepAwakeService overDBus(KeepAwakeService unbound, QDBusConnection systemBus,
                          const std::function<QDBusConnection()> &sessionBus) {
    if (!LinuxWakeLock::logindAnswers(systemBus))
        return unbound;
    auto lock = std::make_shared<LinuxWakeLock>(std::move(systemBus), sessionBus());
    return KeepAwakeService([lock](std::uint32_t word) { return lock->setExecutionState(word); });
}

} // namespace

KeepAwakeService chooseKeepAwakeService() {
    KeepAwakeService windows;
    if (windows.isAvailable())
        return windows;
    return overDBus(std::move(windows), QDBusConnection::systemBus(),
                    [] { return QDBusConnection::sessionBus(); });
}

KeepAwakeService chooseKeepAwakeService(QDBusConnection systemBus, QDBusConnection sessionBus) {
    KeepAwakeService windows;
    if (windows.isAvailable())
        return windows;
    return overDBus(std::move(windows), std::move(systemBus), [&] { return sessionBus; });
}
#else
KeepAwakeService chooseKeepAwakeService() {
    return KeepAwakeService();
}
#endif
