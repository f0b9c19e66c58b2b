#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cctype>
#include <functional>

// The resident KiB of a process's mappings whose heading in /proc/<pid>/smaps ("start-end perms
// offset dev inode path") `chosen` accepts, summed; -1 if smaps cannot be read.
inline qint64 residentKib(const QString &pid,
                          const std::function<bool(const QByteArray &heading)> &chosen) {
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    qint64 kib = 0;
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        // A heading starts with the mapping's address in lowercase hex; "Key: value" lines with
        // a capital.
        if (!line.isEmpty() && (std::isdigit(uchar(line[0])) || std::islower(uchar(line[0]))))
            inside = chosen(line);
        else if (inside && line.startsWith("Rss:"))
            kib += line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return kib;
}
