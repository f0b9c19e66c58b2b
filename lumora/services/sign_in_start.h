#pragma once

#include "fallible.h"

#include <QByteArray>
#include <QString>

// Whether Lumora starts, out of sight, when the user signs in. The answer is read from where the
// system keeps it each time, never remembered, so that an entry removed elsewhere reads as off:
// an XDG autostart entry (`$XDG_CONFIG_HOME/autostart/lumora.desktop`) on Linux, the `Lumora`
// value under HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run on Windows.
class SignInStart {
public:
    [[nodiscard]] static bool isOn();
    // Writes or removes the entry; answers the reason it could not, or an empty string.
    [[nodiscard]] static QString setOn(bool on);

    // The program line the entry starts: `lumora --hidden`, with the full path of the running
    // `lumora` program (LumoraPrograms::launcher) where `lumora` on the PATH is another one (or
    // none); or why the entry cannot name that path.
    [[nodiscard]] static Fallible<QString> command();
    // The same for `program`: "lumora" (found on the PATH) or a full path. A path that holds a
    // control character, or bytes that are not UTF-8 (read as U+FFFD), cannot be written into
    // a desktop entry without changing what it runs: it is refused with the reason.
    [[nodiscard]] static Fallible<QString> commandFor(const QString &program);
    // The whole autostart entry that runs commandFor(program), or why there can be none.
    [[nodiscard]] static Fallible<QByteArray> entryFor(const QString &program);
#ifndef Q_OS_WIN
    [[nodiscard]] static QString entryPath();
#endif
};
