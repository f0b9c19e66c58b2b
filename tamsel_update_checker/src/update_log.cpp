#include "update_log.h"

Q_LOGGING_CATEGORY(updateLog, "lumora.update", QtWarningMsg)
