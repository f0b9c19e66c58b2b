#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The user's preferences: a typed key-value store over QSettings (the registry on Windows, an
// INI file elsewhere). Every part of the application obtains its own store and keeps to its own
// keys. Reads never fail: a key that is missing or holds another kind of value reads as absent.
// A file with lines Qt cannot read is copied beside it as "<name>.damaged-<time>" when the store
// opens, and rewritten without those lines, so that the rest of it still applies. Only where
// that cannot be done does the whole file read as absent, until the first write replaces it
// with one that holds only what is written from then on. Either way every read of one file
// gives the same answer, in every store. Writes are synced to disk before they answer.
class TamselPreferenceStore {
public:
    static constexpr auto organisation = "Tamsel App Development";
    static constexpr auto application = "Lumora";

    // Resumes on a later turn of the event loop, never inside the caller's own call.
    [[nodiscard]] static QCoro::Task<std::unique_ptr<TamselPreferenceStore>> obtain();
    // The same for a store that `owner` keeps: null when the owner is destroyed meanwhile, so
    // that a coroutine of the owner's knows not to touch it after the wait.
    [[nodiscard]] static QCoro::Task<std::unique_ptr<TamselPreferenceStore>>
    obtainFor(const QObject *owner);

    [[nodiscard]] std::optional<bool> readBool(const QString &key) const;
    [[nodiscard]] std::optional<QString> readText(const QString &key) const;

    // Both answer whether the value reached the disk, on a later turn of the event loop.
    [[nodiscard]] QCoro::Task<bool> writeBool(const QString &key, bool value);
    [[nodiscard]] QCoro::Task<bool> writeText(const QString &key, const QString &value);

    TamselPreferenceStore();

private:
    [[nodiscard]] QVariant read(const QString &key) const;
    [[nodiscard]] QCoro::Task<bool> write(QString key, QVariant value);

    void open();
    void replaceDamagedFile();

    std::unique_ptr<QSettings> m_settings;
    // False while the store stands on a file Qt could not parse: it then reads nothing from it.
    bool m_readable = true;
};
