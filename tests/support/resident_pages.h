#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cctype>
#include <functional>

// The KiB of the given fields ("Rss:", "Private_Clean:" and the like) of a process's mappings
// whose heading in /proc/<pid>/smaps ("start-end perms offset dev inode path") `chosen`
// accepts, summed; -1 if smaps cannot be read.
inline qint64 smapsKib(const QString &pid, const QList<QByteArray> &fields,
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
        else if (inside) {
            for (const QByteArray &field : fields) {
                if (line.startsWith(field))
                    kib += line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
            }
        }
    }
    return kib;
}

// The resident KiB of the chosen mappings.
inline qint64 residentKib(const QString &pid,
                          const std::function<bool(const QByteArray &heading)> &chosen) {
    return smapsKib(pid, {"Rss:"}, chosen);
}

// The KiB of the chosen mappings that are the process's own: resident pages no other process
// maps. Other programs of the same libraries (a desktop full of Qt programs) count nowhere
// here, while a page the kernel could hand back and did not counts in full.
inline qint64 ownKib(const QString &pid,
                     const std::function<bool(const QByteArray &heading)> &chosen) {
    return smapsKib(pid, {"Private_Clean:", "Private_Dirty:"}, chosen);
}
