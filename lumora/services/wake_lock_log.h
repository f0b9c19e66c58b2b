#pragma once

#include <QLoggingCategory>

// Why the wake lock was refused or could not be bound ("lumora.wakelock"); debug and info
// messages are off unless QT_LOGGING_RULES turns them on.
Q_DECLARE_LOGGING_CATEGORY(wakeLockLog)
