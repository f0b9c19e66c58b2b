#pragma once

#include "logind_inhibitor.h"
#include "screen_saver_inhibitor.h"

#include <QDBusConnection>

#include <cstdint>

// Keeps a Linux desktop awake in answer to the same three execution-state words that Windows
// takes: 0x80000003 holds a logind inhibitor lock and inhibits the desktop's screen saver,
// 0x80000001 holds the logind lock alone, and 0x80000000 lets both go. Each request replaces
// the one before, so switching the display choice while held never leaves a second lock or
// cookie behind and never lets the logind lock go in between.
//
// Answers as Windows' SetThreadExecutionState does: the word in force before the request when
// the request was taken, zero when it was refused. A refused request leaves the previous one in
// force, except that every request first asks the bus whether the logind that gave the lock is
// still there: where it is not, whatever is held is let go and the request is refused. The
// display word is refused where no screen saver answers, rather than keeping only the system
// awake; a lock held already stays, but a cookie from a screen saver that has gone is void.
class LinuxWakeLock {
public:
    LinuxWakeLock(QDBusConnection systemBus, QDBusConnection sessionBus);

    // Whether logind answers on the system bus, without which this lock cannot work.
    [[nodiscard]] static bool logindAnswers(QDBusConnection systemBus);

    std::uint32_t setExecutionState(std::uint32_t word);

private:
    void releaseAll();

    LogindInhibitor m_logind;
    ScreenSaverInhibitor m_screenSaver;
    std::uint32_t m_inForce;
};
