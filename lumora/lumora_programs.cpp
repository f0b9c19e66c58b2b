#include "lumora_programs.h"

#include "build_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#ifdef Q_OS_WIN
#include <QProcess>

#include <windows.h>

#include <shellapi.h>
#else
#include <cerrno>
#include <cstring>
#include <unistd.h>
#endif

namespace {

QString fileName(const char *program) {
#ifdef Q_OS_WIN
    return QString::fromLatin1(program) + QStringLiteral(".exe");
#else
    return QString::fromLatin1(program);
#endif
}

// `program` beside `folder`'s other program, as built, or in `installed` (a path relative to
// `folder`), as installed; empty where it is in neither.
QString find(const QDir &folder, const char *installed, const char *program) {
    for (const QString &candidate :
         {folder.filePath(fileName(program)),
          folder.filePath(QString::fromLatin1(installed) + u'/' + fileName(program))}) {
        const QFileInfo file(QDir::cleanPath(candidate));
        if (file.isFile() && file.isExecutable())
            return file.filePath();
    }
    return {};
}

} // namespace

QString LumoraPrograms::launcher() {
    const QFileInfo self(QCoreApplication::applicationFilePath());
    if (self.completeBaseName() != QLatin1String(windowName))
        return self.absoluteFilePath();
    const QString found = find(self.absoluteDir(), BuildInfo::launcherFromWindow, launcherName);
    return found.isEmpty() ? self.absoluteFilePath() : found;
}

QString LumoraPrograms::window(const QString &launcher) {
    return find(QFileInfo(launcher).absoluteDir(), BuildInfo::windowFromLauncher, windowName);
}

QStringList LumoraPrograms::arguments([[maybe_unused]] int argc, [[maybe_unused]] char *argv[]) {
    QStringList arguments;
#ifdef Q_OS_WIN
    int count = 0;
    if (LPWSTR *const wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            arguments.append(QString::fromWCharArray(wide[i]));
        LocalFree(wide);
    }
#else
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
#endif
    return arguments;
}

QStringList LumoraPrograms::withoutWindowSystemOptions(const QStringList &arguments) {
    // QGuiApplication's, QApplication's and the X11 platform's, as their manuals list them: those
    // that take the next argument as their value, and those that stand alone (-qmljsdebugger's
    // value is joined to it with "=").
    static const QStringList withValue{QStringLiteral("platform"),
                                       QStringLiteral("platformpluginpath"),
                                       QStringLiteral("platformtheme"),
                                       QStringLiteral("plugin"),
                                       QStringLiteral("qwindowgeometry"),
                                       QStringLiteral("qwindowicon"),
                                       QStringLiteral("qwindowtitle"),
                                       QStringLiteral("session"),
                                       QStringLiteral("style"),
                                       QStringLiteral("stylesheet"),
                                       QStringLiteral("display"),
                                       QStringLiteral("geometry"),
                                       QStringLiteral("name"),
                                       QStringLiteral("title"),
                                       QStringLiteral("visual"),
                                       QStringLiteral("ncols"),
                                       QStringLiteral("cmap")};
    static const QStringList alone{QStringLiteral("qmljsdebugger"), QStringLiteral("reverse"),
                                   QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                                   QStringLiteral("dograb")};
    QStringList left;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Lumora's own options start with two dashes (Qt would take those too, where one of
        // its own has the same name, as --display); only the one-dash forms are Qt's alone.
        const bool oneDash = argument.startsWith(u'-') && !argument.startsWith(QLatin1String("--"));
        const QString name = argument.mid(1).section(u'=', 0, 0);
        if (oneDash && withValue.contains(name)) {
            if (!argument.contains(u'='))
                ++i;
            continue;
        }
        if (oneDash && alone.contains(name))
            continue;
        left << argument;
    }
    return left;
}

int LumoraPrograms::handOverToWindow([[maybe_unused]] char *argv[]) {
    const QString program = window(launcher());
    if (program.isEmpty()) {
        std::fprintf(stderr, "lumora: cannot find %s beside %s\n", windowName,
                     qPrintable(QDir::toNativeSeparators(launcher())));
        return 1;
    }
#ifdef Q_OS_WIN
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setInputChannelMode(QProcess::ForwardedInputChannel);
    child.start(program, QCoreApplication::arguments().mid(1));
    if (!child.waitForFinished(-1) && child.error() == QProcess::FailedToStart) {
        std::fprintf(stderr, "lumora: cannot start %s: %s\n",
                     qPrintable(QDir::toNativeSeparators(program)),
                     qPrintable(child.errorString()));
        return 1;
    }
    return child.exitCode();
#else
    const QByteArray path = QFile::encodeName(program);
    ::execv(path.constData(), argv);
    std::fprintf(stderr, "lumora: cannot start %s: %s\n", path.constData(), std::strerror(errno));
    return 1;
#endif
}
