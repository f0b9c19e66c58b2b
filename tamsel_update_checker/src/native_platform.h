#pragma once

#include "installer_publisher.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The operating-system services the installer download relies on. The defaults are the real
// ones; tests put their own in place so that nothing is handed to the desktop and the test
// process keeps running.
struct NativePlatform {
    // What the shell answered when asked to open a file.
    struct OpenResult {
        enum Kind { done, error };
        Kind kind = error;
        QString message;

        [[nodiscard]] QString kindName() const;
        // Maps the shell's answer for a path onto a result: 0 accepted it, -2 means the system
        // has no shell to hand files to, anything else is an error.
        [[nodiscard]] static OpenResult fromShellCode(int code, const QString &path);
    };

    // The user's temporary directory without a trailing separator, in native form, created when
    // it is missing; nothing when it cannot be had.
    std::function<std::optional<QString>()> temporaryDirectory = systemTemporaryDirectory;
    // Whether a downloaded installer comes from the running program's publisher. Called on a
    // worker thread.
    std::function<InstallerPublisher::Verdict(const QString &installer)> checkPublisher =
        publisherOfRunningProgram;
    // Hands a file to the shell to open with its associated program; waits for the shell only.
    std::function<OpenResult(const QString &path)> openFile = shellOpen;
    // Ends the application with an exit code.
    std::function<void(int code)> exitProcess = endEventLoop;
    // How long the installer gets before the application ends.
    std::chrono::milliseconds exitDelay{1000};

    [[nodiscard]] static std::optional<QString> systemTemporaryDirectory();
    [[nodiscard]] static InstallerPublisher::Verdict
    publisherOfRunningProgram(const QString &installer);
    // QDesktopServices, which is ShellExecute on Windows.
    [[nodiscard]] static OpenResult shellOpen(const QString &path);
    // Leaves the event loop, so that the application still flushes its settings on the way out.
    static void endEventLoop(int code);
};
