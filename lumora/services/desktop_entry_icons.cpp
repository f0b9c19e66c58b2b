#include "desktop_entry_icons.h"

#include "on_pool.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace {

// What an application's entry says, from its [Desktop Entry] group.
struct Entry {
    QString type;
    // As written: programOf() reads its escapes.
    QString exec;
    QString tryExec;
    QString icon;
    bool hidden = false;
};

// Undoes a value's escapes: \s, \n, \t, \r and \\.
QString unescapeValue(const QString &value) {
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            text.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            text.append(u' ');
            break;
        case 'n':
            text.append(u'\n');
            break;
        case 't':
            text.append(u'\t');
            break;
        case 'r':
            text.append(u'\r');
            break;
        case '\\':
            text.append(u'\\');
            break;
        default:
            // Not an escape of the value's own: left for the Exec quoting to read.
            text.append(c);
            text.append(next);
        }
    }
    return text;
}

// Splits an Exec value into its arguments: spaces part them, double quotes hold spaces, and
// inside them a backslash keeps the next character.
QStringList execArguments(const QString &exec) {
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size())
                current.append(exec.at(++i));
            else if (c == u'"')
                quoted = false;
            else
                current.append(c);
        } else if (c == u'"') {
            quoted = inArgument = true;
        } else if (c == u' ' || c == u'\t') {
            if (inArgument)
                arguments.append(std::exchange(current, {}));
            inArgument = false;
        } else if (c == u'\\' && i + 1 < exec.size()) {
            current.append(exec.at(++i));
            inArgument = true;
        } else {
            current.append(c);
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.append(current);
    return arguments;
}

QString fileNameOf(const QString &path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

Entry readEntry(const QString &path) {
    Entry entry;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entry;
    bool inMainGroup = false;
    // Entries are small; one that is not would be no entry.
    const QList<QByteArray> lines = file.read(256 * 1024).split('\n');
    for (const QByteArray &written : lines) {
        const QByteArray line = written.trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || line.startsWith('#'))
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QString asWritten = QString::fromUtf8(line.mid(equals + 1).trimmed());
        const QString value = unescapeValue(asWritten);
        if (key == "Type")
            entry.type = value;
        else if (key == "Exec")
            entry.exec = asWritten;
        else if (key == "TryExec")
            entry.tryExec = value;
        else if (key == "Icon")
            entry.icon = value;
        else if (key == "Hidden")
            entry.hidden = value == QStringLiteral("true");
    }
    return entry;
}

} // namespace

QString DesktopEntryIcons::programOf(const QString &exec) {
    const QStringList arguments = execArguments(unescapeValue(exec));
    qsizetype first = 0;
    if (first < arguments.size() && fileNameOf(arguments.at(first)) == QStringLiteral("env")) {
        ++first;
        while (first < arguments.size() && arguments.at(first).contains(u'=') &&
               !arguments.at(first).startsWith(u'-'))
            ++first;
    }
    return first < arguments.size() ? fileNameOf(arguments.at(first)) : QString();
}

QString DesktopEntryIcons::iconFile(const QString &icon, const QStringList &dataDirs) {
    if (icon.isEmpty())
        return {};
    if (QDir::isAbsolutePath(icon))
        return QFileInfo(icon).isFile() ? icon : QString();
    if (icon.contains(u'/'))
        return {};
    // The sizes a list row shows best first, then larger ones to scale down, then smaller.
    static const QStringList sizes = {QStringLiteral("48x48"),   QStringLiteral("64x64"),
                                      QStringLiteral("32x32"),   QStringLiteral("scalable"),
                                      QStringLiteral("128x128"), QStringLiteral("256x256"),
                                      QStringLiteral("512x512"), QStringLiteral("24x24"),
                                      QStringLiteral("22x22"),   QStringLiteral("16x16")};
    static const QStringList types = {QStringLiteral(".png"), QStringLiteral(".svg"),
                                      QStringLiteral(".xpm")};
    for (const QString &size : sizes) {
        for (const QString &dir : dataDirs) {
            for (const QString &type : types) {
                const QString path = dir + QStringLiteral("/icons/hicolor/") + size +
                                     QStringLiteral("/apps/") + icon + type;
                if (QFileInfo(path).isFile())
                    return path;
            }
        }
    }
    for (const QString &dir : dataDirs) {
        for (const QString &type : types) {
            const QString path = dir + QStringLiteral("/pixmaps/") + icon + type;
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return {};
}

QHash<QString, QString> DesktopEntryIcons::find(const QStringList &programs) {
    QHash<QString, QString> icons;
    const QSet<QString> wanted(programs.cbegin(), programs.cend());
    const QStringList dataDirs =
        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // An entry's name is its path below `applications`, with '/' as '-': the first of a name
    // counts, hidden or not.
    QSet<QString> seen;
    for (const QString &dataDir : dataDirs) {
        const QString applications = dataDir + QStringLiteral("/applications");
        QDirIterator files(applications, {QStringLiteral("*.desktop")}, QDir::Files,
                           QDirIterator::Subdirectories);
        QStringList paths;
        while (files.hasNext())
            paths.append(files.next());
        paths.sort();
        for (const QString &path : std::as_const(paths)) {
            QString id = path.mid(applications.size() + 1);
            id.replace(u'/', u'-');
            if (seen.contains(id))
                continue;
            seen.insert(id);
            const Entry entry = readEntry(path);
            if (entry.hidden || entry.type != QStringLiteral("Application") || entry.icon.isEmpty())
                continue;
            for (const QString &program : {programOf(entry.exec), fileNameOf(entry.tryExec)}) {
                if (program.isEmpty() || !wanted.contains(program) || icons.contains(program))
                    continue;
                if (const QString file = iconFile(entry.icon, dataDirs); !file.isEmpty())
                    icons.insert(program, file);
            }
        }
    }
    return icons;
}

QFuture<QHash<QString, QString>> DesktopEntryIcons::findLater(QStringList programs) {
    return onPool([programs = std::move(programs)] { return find(programs); });
}
