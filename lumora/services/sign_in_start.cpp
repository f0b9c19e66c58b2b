/*
 * Switches the start at sign-in on and off by writing or removing one entry that runs the program
 * with --hidden. On Windows command() builds the line for a registry value; elsewhere
 * programToName picks the name, commandFor checks and quotes it, entryFor wraps it in a desktop
 * entry and setOn saves that. isOn looks only at whether the entry exists, not at what it runs.
 */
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

#ifndef Q_OS_WIN
// What the entry names: `lumora` where the PATH finds this very program, else its full path.
QString programToName() {
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("lumora"));
    // Both sides have their links resolved, so a link on the PATH to this program counts as this
    // program. The isEmpty test matters: with nothing found and an unreadable own path, two empty
    // strings would compare equal.
    if (!onPath.isEmpty() && QFileInfo(onPath).canonicalFilePath() == runningProgram())
        return QStringLiteral("lumora");
    return runningProgram();
}
#endif

#ifdef Q_OS_WIN
constexpr auto runKey = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr auto valueName = "Lumora";
#endif

// Where the program's own path cannot be read back (canonicalFilePath() is empty, as when a
// byte of it is no UTF-8 in a UTF-8 locale), there is nothing a start at sign-in could name.
QString unreadablePath() {
    return QStringLiteral("cannot tell where this program lies: its path cannot be read back");
}

} // namespace

Fallible<QString> SignInStart::command() {
#ifdef Q_OS_WIN
    const QString program = runningProgram();
    if (program.isEmpty())
        return Fallible<QString>::failure(unreadablePath());
    // The path needs no escaping inside the quotes, since a Windows file name cannot hold a double
    // quote.
    return Fallible<QString>::success(
        QStringLiteral("\"%1\" --hidden").arg(QDir::toNativeSeparators(program)));
#else
    return commandFor(programToName());
#endif
}

Fallible<QString> SignInStart::commandFor(const QString &program) {
    if (program.isEmpty())
        return Fallible<QString>::failure(unreadablePath());
    for (const QChar c : program) {
        // A line break, for one, would end the Exec line early and leave the rest of the path as a
        // line of its own.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return Fallible<QString>::failure(
                QStringLiteral("the program's path holds a control character, which a "
                               "desktop entry cannot hold: %1")
                    .arg(QString(program).replace(c, u'?')));
        if (c == QChar::ReplacementCharacter)
            return Fallible<QString>::failure(
                QStringLiteral("the program's path is not UTF-8, which a desktop entry needs: %1")
                    .arg(program));
    }
    if (program == QLatin1String("lumora"))
        return Fallible<QString>::success(QStringLiteral("lumora --hidden"));
    // Quoted as desktop entries quote: within double quotes \ " ` $ take a backslash, then
    // every backslash is doubled as in any string value, and % is doubled for field codes.
    QString quoted;
    // In the file $ becomes two backslashes and $, a backslash becomes four, and % becomes %%. So
    // /opt/a$b/50% is written as /opt/a\\$b/50%%.
    for (const QChar c : program) {
        if (c == u'\\' || c == u'"' || c == u'`' || c == u'$')
            quoted += QStringLiteral("\\\\");
        if (c == u'%')
            quoted += u'%';
        quoted += c == u'\\' ? QStringLiteral("\\\\") : QString(c);
    }
    return Fallible<QString>::success(QStringLiteral("\"%1\" --hidden").arg(quoted));
}

Fallible<QByteArray> SignInStart::entryFor(const QString &program) {
    const auto line = commandFor(program);
    if (!line.ok())
        return Fallible<QByteArray>::failure(line.reason());
    return Fallible<QByteArray>::success(
        QStringLiteral("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Lumora\n"
                       "Comment=Stop this laptop sleeping while a long job runs\n"
                       "Exec=%1\n"
                       "Icon=lumora\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n")
            .arg(*line.value())
            .toUtf8());
}

#ifdef Q_OS_WIN
bool SignInStart::isOn() {
    return QSettings(QString::fromLatin1(runKey), QSettings::NativeFormat)
        .contains(QString::fromLatin1(valueName));
}

QString SignInStart::setOn(bool on) {
    QSettings run(QString::fromLatin1(runKey), QSettings::NativeFormat);
    const auto line = command();
    // The line is checked only when turning on, so the value can be removed even if the path
    // cannot be read.
    if (on && !line.ok())
        return line.reason();
    if (on)
        run.setValue(QString::fromLatin1(valueName), *line.value());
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
        // An entry already gone counts as success, so turning off twice is no error.
        if (!QFileInfo::exists(path) || QFile::remove(path))
            return {};
        return QStringLiteral("cannot remove %1").arg(path);
    }
    // Built before anything on disk is touched, so a refused path leaves an earlier entry as it
    // was.
    const auto text = entryFor(programToName());
    if (!text.ok())
        return text.reason();
    if (!QDir().mkpath(QFileInfo(path).path()))
        return QStringLiteral("cannot create %1").arg(QFileInfo(path).path());
    // QSaveFile writes to a temporary file and replaces the entry on commit, so a failure keeps
    // the old one whole. commit() also fails after a failed write, so the check on it covers
    // write() too.
    QSaveFile entry(path);
    if (!entry.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, entry.errorString());
    entry.write(*text.value());
    if (!entry.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, entry.errorString());
    return {};
}
#endif
