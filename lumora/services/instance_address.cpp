#include "instance_address.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#ifndef Q_OS_WIN
#include <unistd.h>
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
    // The runtime folder is the user's own, open to nobody else. A start from outside the
    // desktop session (cron, a service) has no XDG_RUNTIME_DIR, but the session's folder is
    // still there, where systemd puts it; Qt checks the one it names and makes its own last.
    QString path = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (path.isEmpty()) {
        const QFileInfo session(QStringLiteral("/run/user/%1").arg(::getuid()));
        if (session.isDir() && session.ownerId() == ::getuid() &&
            (session.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                       QFile::ReadUser | QFile::WriteUser | QFile::ExeUser)) == 0)
            path = session.filePath();
    }
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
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
