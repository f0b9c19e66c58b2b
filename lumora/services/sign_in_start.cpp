#include "sign_in_start.h"

#include "lumora_programs.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

namespace {

// The `lumora` program, also where the window's program asks.
QString runningProgram() {
    return QFileInfo(LumoraPrograms::launcher()).canonicalFilePath();
}

#ifdef Q_OS_WIN
constexpr auto runKey = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr auto valueName = "Lumora";
#endif

} // namespace

QString SignInStart::command() {
#ifdef Q_OS_WIN
    return QStringLiteral("\"%1\" --hidden").arg(QDir::toNativeSeparators(runningProgram()));
#else
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("lumora"));
    if (!onPath.isEmpty() && QFileInfo(onPath).canonicalFilePath() == runningProgram())
        return QStringLiteral("lumora --hidden");
    // Quoted as desktop entries quote: within double quotes \ " ` $ take a backslash, then
    // every backslash is doubled as in any string value, and % is doubled for field codes.
    QString quoted;
    for (const QChar c : runningProgram()) {
        if (c == u'\\' || c == u'"' || c == u'`' || c == u'$')
            quoted += QStringLiteral("\\\\");
        if (c == u'%')
            quoted += u'%';
        quoted += c == u'\\' ? QStringLiteral("\\\\") : QString(c);
    }
    return QStringLiteral("\"%1\" --hidden").arg(quoted);
#endif
}

#ifdef Q_OS_WIN
bool SignInStart::isOn() {
    return QSettings(QString::fromLatin1(runKey), QSettings::NativeFormat)
        .contains(QString::fromLatin1(valueName));
}

QString SignInStart::setOn(bool on) {
    QSettings run(QString::fromLatin1(runKey), QSettings::NativeFormat);
    if (on)
        run.setValue(QString::fromLatin1(valueName), command());
    else
        run.remove(QString::fromLatin1(valueName));
    run.sync();
    return run.status() == QSettings::NoError ? QString()
                                              : QStringLiteral("cannot change the Run key");
}
#else
QString SignInStart::entryPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart/lumora.desktop"));
}

bool SignInStart::isOn() {
    return QFileInfo::exists(entryPath());
}

QString SignInStart::setOn(bool on) {
    const QString path = entryPath();
    if (!on) {
        if (!QFileInfo::exists(path) || QFile::remove(path))
            return {};
        return QStringLiteral("cannot remove %1").arg(path);
    }
    if (!QDir().mkpath(QFileInfo(path).path()))
        return QStringLiteral("cannot create %1").arg(QFileInfo(path).path());
    QSaveFile entry(path);
    if (!entry.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, entry.errorString());
    entry.write(QStringLiteral("[Desktop Entry]\n"
                               "Type=Application\n"
                               "Name=Lumora\n"
                               "Comment=Stop this laptop sleeping while a long job runs\n"
                               "Exec=%1\n"
                               "Icon=lumora\n"
                               "Terminal=false\n"
                               "X-GNOME-Autostart-enabled=true\n")
                    .arg(command())
                    .toUtf8());
    if (!entry.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, entry.errorString());
    return {};
}
#endif
