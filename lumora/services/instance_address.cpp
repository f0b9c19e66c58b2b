#include "instance_address.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#ifndef Q_OS_WIN
#include "instance_log.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Why `path` is no folder for this user's channel: it must be a folder (not a link to one)
// that this user owns and nobody else may enter, as the base-directory rules ask of the runtime
// folder. Empty when it is one.
QString whyNotPrivate(const QString &path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return QStringLiteral("%1 is not a folder").arg(path);
    if (status.st_uid != ::getuid())
        return QStringLiteral("%1 belongs to another user").arg(path);
    if ((status.st_mode & 077) != 0)
        return QStringLiteral("others may enter %1 (mode %2, not 700)")
            .arg(path)
            .arg(status.st_mode & 07777, 3, 8, QLatin1Char('0'));
    return {};
}

// The user's own runtime folder: the one XDG_RUNTIME_DIR names, the one systemd makes for the
// session (a start from cron or a service has no XDG_RUNTIME_DIR, but the folder is there), or
// one of Lumora's own in the temporary folder. A folder that others may enter is never used:
// another user could answer in Lumora's place there.
QString runtimeFolder() {
    // A relative path is to be ignored, as the base-directory rules say.
    const QString named = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!named.isEmpty() && QDir::isRelativePath(named)) {
        qCWarning(instanceLog).noquote()
            << "XDG_RUNTIME_DIR is not used: it is a relative path," << named;
    } else if (!named.isEmpty()) {
        const QString why = whyNotPrivate(named);
        if (why.isEmpty())
            return named;
        qCWarning(instanceLog).noquote() << "XDG_RUNTIME_DIR is not used:" << why;
    }
    const QString session = QStringLiteral("/run/user/%1").arg(::getuid());
    if (whyNotPrivate(session).isEmpty())
        return session;
    const QString own =
        QDir(QDir::tempPath()).filePath(QStringLiteral("lumora-%1").arg(::getuid()));
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    if (const QString why = whyNotPrivate(own); !why.isEmpty()) {
        qCWarning(instanceLog).noquote() << "no private folder for the channel:" << why;
        return {};
    }
    return own;
}

} // namespace
#endif

InstanceAddress InstanceAddress::forThisUser() {
#ifdef Q_OS_WIN
    // Pipe names are machine-wide: the user's name, hashed, keeps each user's apart.
    const QByteArray user = qgetenv("USERDOMAIN") + '\\' + qgetenv("USERNAME");
    const QString tag = QString::fromLatin1(
        QCryptographicHash::hash(user, QCryptographicHash::Sha256).toHex().left(16));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return {QStringLiteral("lumora-") + tag, QDir(folder).filePath(QStringLiteral("lumora.lock"))};
#else
    const QString path = runtimeFolder();
    // Without a private folder there is no address: claiming it fails, and Lumora runs alone.
    if (path.isEmpty())
        return {};
    const QDir folder(path);
    return {folder.filePath(QStringLiteral("lumora.socket")),
            folder.filePath(QStringLiteral("lumora.lock"))};
#endif
}

bool InstanceAddress::isClaimed() const {
    QLockFile lock(lockFile);
    lock.setStaleLockTime(0);
    if (lock.tryLock(0)) {
        lock.unlock();
        return false;
    }
    return lock.error() == QLockFile::LockFailedError;
}
