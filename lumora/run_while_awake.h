#pragma once

#include <QStringList>

// Keeps this computer awake while `command` runs, with a wake lock of this process's own (the
// display's too with `keepDisplayOn`): the command gets this process's standard input, output
// and error, and the interrupt and terminate signals this process receives. Needs no display
// and no running Lumora. Answers the command's exit status: its exit code, 128 + the signal
// number when a signal ended it, 127 when it could not be started, 1 when the lock was refused
// (the command then does not run).
int runWhileAwake(const QStringList &command, bool keepDisplayOn);
