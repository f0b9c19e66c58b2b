/*
 * Defines the log category, with debug and info messages off by default.
 */
#include "instance_log.h"

Q_LOGGING_CATEGORY(instanceLog, "lumora.instance", QtWarningMsg)
