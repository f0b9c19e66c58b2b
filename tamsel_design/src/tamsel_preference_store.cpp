#include "tamsel_preference_store.h"

#include <QCoro/QCoroTimer>

#include <chrono>

namespace {

QCoro::Task<> nextEventLoopTurn() {
    auto sleep = QCoro::sleepFor(std::chrono::milliseconds{0});
    co_await sleep;
}

constexpr QSettings::Format storeFormat() {
#ifdef Q_OS_WIN
    return QSettings::NativeFormat;
#else
    return QSettings::IniFormat;
#endif
}

} // namespace

TamselPreferenceStore::TamselPreferenceStore() { open(); }

void TamselPreferenceStore::open() {
    m_settings = std::make_unique<QSettings>(storeFormat(), QSettings::UserScope,
                                             QString::fromLatin1(organisation),
                                             QString::fromLatin1(application));
}

QCoro::Task<std::unique_ptr<TamselPreferenceStore>> TamselPreferenceStore::obtain() {
    auto nextTurn = nextEventLoopTurn();
    co_await nextTurn;
    co_return std::make_unique<TamselPreferenceStore>();
}

QVariant TamselPreferenceStore::read(const QString &key) const {
    // A file that could not be parsed gives nothing we can trust.
    if (m_settings->status() == QSettings::FormatError)
        return {};
    return m_settings->value(key);
}

std::optional<bool> TamselPreferenceStore::readBool(const QString &key) const {
    const QVariant value = read(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // The INI format keeps every value as text; QSettings writes booleans as these two words.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == u"true")
            return true;
        if (text == u"false")
            return false;
    }
    return std::nullopt;
}

std::optional<QString> TamselPreferenceStore::readText(const QString &key) const {
    const QVariant value = read(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

QCoro::Task<bool> TamselPreferenceStore::writeBool(const QString &key, bool value) {
    return write(key, value);
}

QCoro::Task<bool> TamselPreferenceStore::writeText(const QString &key, const QString &value) {
    return write(key, value);
}

QCoro::Task<bool> TamselPreferenceStore::write(QString key, QVariant value) {
    m_settings->setValue(key, value);
    m_settings->sync();
    bool stored = m_settings->status() == QSettings::NoError;
    if (m_settings->status() == QSettings::FormatError) {
        // QSettings keeps reporting the damage it found on opening, even after it has written a
        // clean file. Open the file again: a clean file that holds the value means it was stored.
        open();
        stored = m_settings->status() == QSettings::NoError && m_settings->value(key).toString() == value.toString();
    }
    auto nextTurn = nextEventLoopTurn();
    co_await nextTurn;
    co_return stored;
}
