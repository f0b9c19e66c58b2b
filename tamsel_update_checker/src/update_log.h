#pragma once

#include <QLoggingCategory>

// Why an update check or an installer download did not succeed ("lumora.update"); debug and
// info messages are off unless QT_LOGGING_RULES turns them on.
Q_DECLARE_LOGGING_CATEGORY(updateLog)
