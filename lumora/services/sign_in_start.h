#pragma once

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
    // none).
    [[nodiscard]] static QString command();
#ifndef Q_OS_WIN
    [[nodiscard]] static QString entryPath();
#endif
};
