#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

// Points the preference store at a fresh folder for as long as it lives, so that a test never
// reads or writes the user's real settings and starts from an empty store. On Windows the store
// is the registry (of the Wine prefix the tests run in), emptied before and after instead.
class SettingsSandbox {
public:
    SettingsSandbox() {
        usePath(m_dir.path());
        clearRegistry();
    }
    ~SettingsSandbox() { clearRegistry(); }
    SettingsSandbox(const SettingsSandbox &) = delete;
    SettingsSandbox &operator=(const SettingsSandbox &) = delete;

    // The file the store keeps its INI text in.
    [[nodiscard]] QString filePath() const {
        return m_dir.path() + QStringLiteral("/Tamsel App Development/Lumora.ini");
    }

    void writeFile(const QByteArray &content) const {
        QDir().mkpath(QFileInfo(filePath()).path());
        QFile file(filePath());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(content);
    }

    [[nodiscard]] QByteArray readFile() const {
        QFile file(filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Makes the store's folder impossible to create: a plain file stands where it would go.
    void makeUnwritable() const {
        const QString blocked = m_dir.path() + QStringLiteral("/blocked");
        QFile file(blocked);
        if (file.open(QIODevice::WriteOnly))
            file.write("not a folder");
        usePath(blocked);
    }

private:
    static void clearRegistry() {
#ifdef Q_OS_WIN
        QSettings(QSettings::NativeFormat, QSettings::UserScope,
                  QStringLiteral("Tamsel App Development"), QStringLiteral("Lumora"))
            .clear();
#endif
    }

    static void usePath(const QString &path) {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
    }

    QTemporaryDir m_dir;
};
