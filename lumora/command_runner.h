#pragma once

#include "command_line.h"
#include "instance_message.h"

#include <QJsonObject>

// Gives a process that carries out the command line what it needs of Lumora's identity: its
// version, and the locale its texts are written for. Needs the application object.
void setUpCommandLineProcess();

// Reads `arguments` (without the program's name) as of now; --while-pid must name a running
// process.
[[nodiscard]] Fallible<CommandLine> readCommandLine(const QStringList &arguments);

// Writes the reason for a usage error and the usage to standard error. Answers 2, the exit code
// of a usage error.
int usageError(const QString &reason);

// Carries out a command from the command line (every action but the window's) in a process
// that has a QCoreApplication and no window: on, off and status through the running Lumora,
// run in this process. Writes what it has to say to standard output and the reasons of failures
// to standard error. Answers the exit code: 0 done, 1 refused or no answer, 2 a usage error
// (run answers its command's own).
int runCommandLine(const CommandLine &line);

// The line status prints for a state: "Keeping awake, screen on too, releases in 1h 59m" or
// "Normal power policy".
[[nodiscard]] QString describeStatus(const instance_message::Status &status);
