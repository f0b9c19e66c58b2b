#pragma once

#include <QString>

// Where the one Lumora of a user can be found: its local channel and the lock file that says
// which process owns it. Both are the user's own: in the user's runtime folder on Linux, and a
// channel named after the user (open to that user only) on Windows. The running Lumora listens
// there (InstanceServer); later starts and the command line ask it (askRunningInstance).
struct InstanceAddress {
    QString channel;
    QString lockFile;

    [[nodiscard]] static InstanceAddress forThisUser();

    // Whether a living process holds the lock: a Lumora runs there.
    [[nodiscard]] bool isClaimed() const;
};
