#pragma once

#include <QString>

#include <chrono>

// The words for the keep-awake state that the window's status card and `lumora status` share.
class StatusWording {
public:
    // "Keeping awake" or "Normal power policy".
    [[nodiscard]] static QString title(bool active);
    // While the system has not answered yet: "Turning on…" or "Turning off…".
    [[nodiscard]] static QString pendingTitle(bool turningOn);
    // The short form of a remaining time that follows "Releases in ": "1h 59m", "29m 59s",
    // "59s". Whole units only, never rounded up.
    [[nodiscard]] static QString formatRemaining(std::chrono::microseconds remaining);
    // What holds the lock for a rule: "Keeping awake while NAME runs", or "Keeping awake while a
    // window is full screen" where the match is a full-screen window.
    // With `ended`, the program ended moments ago and the lock is kept a little longer in case
    // it starts again: "Keeping awake a little longer: NAME ended".
    [[nodiscard]] static QString ruleReason(const QString &rule, bool fullScreen,
                                            bool ended = false);
    // A matching rule that a watch forbids to hold the lock, with the watch's reason: "NAME
    // runs, but the battery is at 19 %", or "A window is full screen, but …".
    [[nodiscard]] static QString heldBack(const QString &rule, const QString &why);
    // After "Turn off" while a rule matched: "Rules paused until NAME ends", or "Rules paused
    // until the window leaves full screen" (closing it is not needed).
    [[nodiscard]] static QString rulesPaused(const QString &rule, bool fullScreen);
    // The released state while the rules are paused, in one line, as `lumora status` and the
    // notification area's tooltip say it: "Normal power policy, rules paused until NAME ends".
    // No rule named: the match is a full-screen window.
    [[nodiscard]] static QString pausedTitle(const QString &rule);
    // The released state while a rule is held back, in one line: "Normal power policy: NAME
    // runs, but the battery is at 19 %".
    [[nodiscard]] static QString heldBackTitle(const QString &rule, const QString &why);
};
