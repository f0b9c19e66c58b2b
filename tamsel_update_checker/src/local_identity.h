#pragma once

#include <QString>

// The running application, as the update checker compares it with a release.
struct LocalIdentity {
    QString version;
    qint64 buildNumber = 0;
};
