#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

// Points the preference store at a fresh folder for as long as it lives, so that a test never
// reads or writes the user's real settings and starts from an empty store. On Windows the store
// is the registry (of the Wine prefix the tests run in), emptied before and after instead, and
// the store's "file" is its values as INI text: written, each value the text holds lands in the
// registry; read, each value in the registry is a line.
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
#ifdef Q_OS_WIN
        file.close();
        clearRegistry();
        const QSettings text(filePath(), QSettings::IniFormat);
        QSettings values = registry();
        for (const QString &key : text.allKeys())
            values.setValue(key, text.value(key));
#endif
    }

    [[nodiscard]] QByteArray readFile() const {
#ifdef Q_OS_WIN
        const QSettings values = registry();
        QByteArray text;
        for (const QString &key : values.allKeys())
            text += (key + u'=' + values.value(key).toString() + u'\n').toUtf8();
        return text;
#else
        QFile file(filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
#endif
    }

    // Makes the store's folder impossible to create: a plain file stands where it would go.
    void makeUnwritable() const {
        const QString blocked = m_dir.path() + QStringLiteral("/blocked");
        QFile file(blocked);
        if (file.open(QIODevice::WriteOnly))
            file.write("not a folder");
        usePath(blocked);
    }

#ifdef Q_OS_WIN
    // The store's key in the registry.
    static QSettings registry() {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                         QStringLiteral("Tamsel App Development"), QStringLiteral("Lumora"));
    }
#endif

private:
    static void clearRegistry() {
#ifdef Q_OS_WIN
        registry().clear();
#endif
    }

    static void usePath(const QString &path) {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
    }

    QTemporaryDir m_dir;
};
