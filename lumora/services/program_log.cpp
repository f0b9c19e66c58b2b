/*
 * Warnings are logged by default; debug messages must be switched on.
 */
#include "program_log.h"

Q_LOGGING_CATEGORY(programLog, "lumora.programs", QtWarningMsg)
