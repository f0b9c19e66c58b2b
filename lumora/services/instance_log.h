#pragma once

#include <QLoggingCategory>

// The channel between Lumora processes of one user: "lumora.instance".
Q_DECLARE_LOGGING_CATEGORY(instanceLog)
