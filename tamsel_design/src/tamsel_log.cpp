#include "tamsel_log.h"

Q_LOGGING_CATEGORY(tamselDesignLog, "tamsel.design", QtWarningMsg)
