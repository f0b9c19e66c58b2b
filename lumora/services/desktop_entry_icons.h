#pragma once

#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>

// The icons of installed programs, as their desktop entries name them: an entry that runs a
// program (the file name of its Exec's program, or of its TryExec) gives that program its Icon.
// Entries are read from the applications folders of the data folders (XDG_DATA_HOME first, then
// XDG_DATA_DIRS), where an entry of the user's hides the system's entry of the same name; an icon
// named by its theme name is looked up in the hicolor theme, which every program installs its
// icons into, and then among the pixmaps. Reads files: never on the GUI thread.
class DesktopEntryIcons {
public:
    // The icon file of each of `programs` that has one, by program name.
    [[nodiscard]] static QHash<QString, QString> find(const QStringList &programs);
    // The same, read on a pool thread.
    [[nodiscard]] static QFuture<QHash<QString, QString>> findLater(QStringList programs);

    // The file name of the program that an Exec value (as the entry writes it) runs, with the
    // entry's escapes and quoting undone and a leading `env` and its settings passed over; empty
    // where there is none.
    [[nodiscard]] static QString programOf(const QString &exec);
    // The file of the icon an entry's Icon value names, in the data folders `dataDirs`: the
    // value itself where it is an absolute path; empty where none is found.
    [[nodiscard]] static QString iconFile(const QString &icon, const QStringList &dataDirs);
};
