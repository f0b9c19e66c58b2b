#include "native_platform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QUrl>

QString NativePlatform::OpenResult::kindName() const {
    switch (kind) {
    case done:
        return QStringLiteral("done");
    case error:
        break;
    }
    return QStringLiteral("error");
}

NativePlatform::OpenResult NativePlatform::OpenResult::fromShellCode(int code,
                                                                     const QString &path) {
    if (code == 0)
        return {done, QStringLiteral("done")};
    if (code == -2)
        return {error, QStringLiteral("This operating system is not currently supported")};
    return {error, QStringLiteral("there are some errors when open ") + path};
}

std::optional<QString> NativePlatform::systemTemporaryDirectory() {
    QString path = QDir::tempPath();
    if (path.isEmpty() || !QDir().mkpath(path))
        return std::nullopt;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return QDir::toNativeSeparators(path);
}

InstallerPublisher::Verdict NativePlatform::publisherOfRunningProgram(const QString &installer) {
    return InstallerPublisher::check(installer, QCoreApplication::applicationFilePath());
}

NativePlatform::OpenResult NativePlatform::shellOpen(const QString &path) {
    // Desktop services need the GUI application; without it there is no shell to ask.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return OpenResult::fromShellCode(-2, path);
    const bool accepted = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return OpenResult::fromShellCode(accepted ? 0 : -1, path);
}

void NativePlatform::endEventLoop(int code) {
    QCoreApplication::exit(code);
}
