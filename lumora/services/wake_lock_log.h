#pragma once

#include <QLoggingCategory>

// Why the wake lock was refused or could not be bound ("lumora.wakelock"); debug and info
// messages are off unless QT_LOGGING_RULES turns them on.
Q_DECLARE_LOGGING_CATEGORY(wakeLockLog)

// Writes the wake-lock binding's debug lines (debug_log) to this category.
void logWakeLockDebugLines();
