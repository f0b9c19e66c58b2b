/*
 * Picks a text by the system given to the constructor, not by the platform built for, so either
 * wording can be had anywhere; whatever is not windows gets the Linux one.
 */
#include "system_wording.h"

QString SystemWording::idle() const {
    return m_system == System::windows
               ? QStringLiteral("Windows will sleep on its usual 45-minute idle timer.")
               : QStringLiteral("The computer will sleep on its usual idle timer.");
}

QString SystemWording::unsupported() const {
    return m_system == System::windows
               ? QStringLiteral("Keep-alive needs Windows; this platform is unsupported.")
               : QStringLiteral("Keeping awake needs systemd-logind, which is not running here.");
}

QString SystemWording::refused() const {
    return m_system == System::windows
               ? QStringLiteral("Windows refused the wake-lock request.")
               : QStringLiteral("The system refused the wake-lock request.");
}

QString SystemWording::refusedUpdate() const {
    return m_system == System::windows ? QStringLiteral("Windows refused the wake-lock update.")
                                       : QStringLiteral("The system refused the wake-lock update.");
}

// The full stop is added here, so why must come without one: "the battery is at 19 %" gives
// "Lumora cannot keep awake now: the battery is at 19 %."
QString SystemWording::forbidden(const QString &why) {
    return QStringLiteral("Lumora cannot keep awake now: %1.").arg(why);
}

QString SystemWording::releasedFor(const QString &why) {
    return QStringLiteral("Lumora released the wake lock: %1.").arg(why);
}
