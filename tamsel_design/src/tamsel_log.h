#pragma once

#include <QLoggingCategory>

// What went wrong with the preference file ("tamsel.design"); debug and info messages are off
// unless QT_LOGGING_RULES turns them on.
Q_DECLARE_LOGGING_CATEGORY(tamselDesignLog)
