#include "wake_lock_log.h"

Q_LOGGING_CATEGORY(wakeLockLog, "lumora.wakelock", QtWarningMsg)
