/*
 * Defines the logging category and installs a sink that passes debug_log lines to it, unquoted.
 */
#include "wake_lock_log.h"

#include "debug_log.h"

Q_LOGGING_CATEGORY(wakeLockLog, "lumora.wakelock", QtWarningMsg)

void logWakeLockDebugLines() {
    debug_log::setSink([](std::string_view line) {
        qCDebug(wakeLockLog).noquote() << QString::fromUtf8(line.data(), qsizetype(line.size()));
    });
}
