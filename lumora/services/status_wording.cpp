/*
 * Builds the status texts from flags, a rule's name and a reason, keeping no state. The one-line
 * titles reuse the longer sentences: pausedTitle and heldBackTitle take the text of rulesPaused
 * and heldBack and join it to title(false).
 */
#include "status_wording.h"

using namespace std::chrono;

QString StatusWording::title(bool active) {
    return active ? QStringLiteral("Keeping awake") : QStringLiteral("Normal power policy");
}

QString StatusWording::pendingTitle(bool turningOn) {
    return turningOn ? QStringLiteral("Turning on…") : QStringLiteral("Turning off…");
}

QString StatusWording::formatRemaining(microseconds remaining) {
    // The casts drop fractions: 7199 s gives 1h 59m, 3600 s gives 1h 0m, and half a second gives
    // 0s.
    const auto hours = duration_cast<std::chrono::hours>(remaining).count();
    const auto minutes = duration_cast<std::chrono::minutes>(remaining).count() % 60;
    const auto seconds = duration_cast<std::chrono::seconds>(remaining).count() % 60;
    if (hours > 0)
        return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
    if (minutes > 0)
        return QStringLiteral("%1m %2s").arg(minutes).arg(seconds);
    return QStringLiteral("%1s").arg(seconds);
}

QString StatusWording::ruleReason(const QString &rule, bool fullScreen, bool ended) {
    if (ended && !fullScreen)
        return QStringLiteral("Keeping awake a little longer: %1 ended").arg(rule);
    return fullScreen ? QStringLiteral("Keeping awake while a window is full screen")
                      : QStringLiteral("Keeping awake while %1 runs").arg(rule);
}

QString StatusWording::rulesPaused(const QString &rule, bool fullScreen) {
    return fullScreen ? QStringLiteral("Rules paused until the window leaves full screen")
                      : QStringLiteral("Rules paused until %1 ends").arg(rule);
}

QString StatusWording::pausedTitle(const QString &rule) {
    QString paused = rulesPaused(rule, rule.isEmpty());
    // Both sentences start with the word Rules, so lowering the first letter cannot alter a
    // program's name.
    paused[0] = paused[0].toLower();
    return title(false) + QStringLiteral(", ") + paused;
}

QString StatusWording::heldBack(const QString &rule, const QString &why) {
    // Both texts go in with one arg call, so a %2 in the rule's name stays as it is.
    return rule.isEmpty() ? QStringLiteral("A window is full screen, but %1").arg(why)
                          : QStringLiteral("%1 runs, but %2").arg(rule, why);
}

QString StatusWording::heldBackTitle(const QString &rule, const QString &why) {
    QString line = heldBack(rule, why);
    // Only the article A is lowered; a program's name keeps its capital.
    if (rule.isEmpty())
        line[0] = line[0].toLower();
    return title(false) + QStringLiteral(": ") + line;
}
