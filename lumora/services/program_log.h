#pragma once

#include <QLoggingCategory>

// The programs that keep the computer awake while they run: "lumora.programs".
Q_DECLARE_LOGGING_CATEGORY(programLog)
