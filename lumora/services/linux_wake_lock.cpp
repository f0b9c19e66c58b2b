#include "linux_wake_lock.h"

#include "keep_awake_service.h"

#include <utility>

namespace {

constexpr std::uint32_t releaseWord = KeepAwakeService::esContinuous;
constexpr std::uint32_t systemWord =
    KeepAwakeService::esContinuous | KeepAwakeService::esSystemRequired;
constexpr std::uint32_t displayWord = systemWord | KeepAwakeService::esDisplayRequired;

} // namespace

LinuxWakeLock::LinuxWakeLock(QDBusConnection systemBus, QDBusConnection sessionBus)
    : m_logind(std::move(systemBus)), m_screenSaver(std::move(sessionBus)), m_inForce(releaseWord) {
}

bool LinuxWakeLock::logindAnswers(QDBusConnection systemBus) {
    return LogindInhibitor(std::move(systemBus)).answers();
}

std::uint32_t LinuxWakeLock::setExecutionState(std::uint32_t word) {
    if (word != releaseWord && word != systemWord && word != displayWord)
        return 0;
    if (!m_logind.revalidate()) {
        releaseAll();
        return 0;
    }
    if (word == releaseWord) {
        const std::uint32_t previous = m_inForce;
        releaseAll();
        return previous;
    }

    const bool lockWasHeld = m_logind.isHeld();
    if (!m_logind.hold())
        return 0;
    if (word == displayWord && !m_screenSaver.hold()) {
        // Whatever cookie there was is void now; the lock alone stays as it was.
        if (!lockWasHeld)
            m_logind.release();
        m_inForce = lockWasHeld ? systemWord : releaseWord;
        return 0;
    }
    if (word == systemWord)
        m_screenSaver.release();
    return std::exchange(m_inForce, word);
}

void LinuxWakeLock::releaseAll() {
    m_screenSaver.release();
    m_logind.release();
    m_inForce = releaseWord;
}
