#pragma once

#include <QByteArray>
#include <QString>

// The installer the local storage server offers in the update tests.
namespace installer_fixture {

inline const QString target = QStringLiteral("/downloads/lumora-setup.exe");

// Bytes that differ from one position to the next, so a misplaced chunk changes the file.
inline QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

} // namespace installer_fixture
