#include "tamsel_preference_store.h"

#include "tamsel_log.h"

#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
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

std::unique_ptr<QSettings> openSettings() {
    return std::make_unique<QSettings>(storeFormat(), QSettings::UserScope,
                                       QString::fromLatin1(TamselPreferenceStore::organisation),
                                       QString::fromLatin1(TamselPreferenceStore::application));
}

QByteArray digestOfFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The files this process found damaged, by path. All QSettings of a process share one parsed
// copy of a file, and Qt reports damage only to the QSettings that parsed it; a store opened
// later over the same bytes learns of the damage here. A file whose bytes have changed since is
// judged afresh.
struct DamagedFile {
    QByteArray digest;
    // Set once a store has emptied the shared copy for the file that replaces it, so that a
    // second store's first write does not empty it again and drop the first store's values.
    bool replaced = false;
};

QMutex damagedFilesMutex;

QHash<QString, DamagedFile> &damagedFiles() {
    static QHash<QString, DamagedFile> files;
    return files;
}

// The record for the file at the path, if the file on disk still holds the damaged bytes.
DamagedFile *stillDamaged(const QString &path) {
    auto &files = damagedFiles();
    const auto found = files.find(path);
    if (found == files.end())
        return nullptr;
    if (found->digest != digestOfFile(path)) {
        files.erase(found);
        return nullptr;
    }
    return &*found;
}

// Removes what writes that never finished left beside the file at `path`: Qt writes a new copy
// to "<name>.XXXXXX" and renames it over the file, and a process that dies in between leaves
// the copy. One older than a minute belongs to no write still going on. Qt's six random letters
// and digits are hardly ever all small letters, a name people give a copy of their own
// ("backup") nearly always is: such a name is left alone. Once per file and process.
void removeAbandonedWrites(const QString &path) {
    static QSet<QString> tidied;
    if (tidied.contains(path))
        return;
    tidied.insert(path);
    const QFileInfo file(path);
    static const QRegularExpression copy(
        QRegularExpression::anchoredPattern(QStringLiteral("\\.(?![a-z]{6})[A-Za-z0-9]{6}")));
    const QDateTime abandoned = QDateTime::currentDateTimeUtc().addSecs(-60);
    const auto leftovers = QDir(file.path())
                               .entryInfoList({file.fileName() + QStringLiteral(".??????")},
                                              QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &leftover : leftovers) {
        if (!copy.match(leftover.fileName().mid(file.fileName().size())).hasMatch() ||
            leftover.lastModified().toUTC() > abandoned)
            continue;
        if (QFile::remove(leftover.filePath()))
            qCInfo(tamselDesignLog).noquote()
                << "removed" << leftover.filePath() << "left by a write that never finished";
    }
}

// Whether Qt's INI reader takes the line as it is: blank, a comment, a section's name in
// brackets, or a key with "=" and no control characters.
bool readableLine(const QByteArray &line) {
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
        return true;
    if (std::any_of(trimmed.cbegin(), trimmed.cend(),
                    [](char c) { return uchar(c) < 0x20 && c != '\t'; }))
        return false;
    if (trimmed.startsWith('['))
        return trimmed.endsWith(']') && trimmed.count('[') == 1 && trimmed.count(']') == 1;
    const qsizetype equals = trimmed.indexOf('=');
    return equals > 0 && !trimmed.left(equals).trimmed().isEmpty();
}

// Rewrites the file at `path` without the lines Qt cannot read. Answers how many were left
// out, or nothing where the file could not be rewritten.
std::optional<int> keepReadableLines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray kept;
    int dropped = 0;
    for (QByteArray line : file.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!readableLine(line)) {
            ++dropped;
            continue;
        }
        kept += line + '\n';
    }
    file.close();
    QSaveFile replacement(path);
    if (!replacement.open(QIODevice::WriteOnly) || replacement.write(kept) != kept.size() ||
        !replacement.commit())
        return std::nullopt;
    return dropped;
}

} // namespace

TamselPreferenceStore::TamselPreferenceStore() {
    open();
}

void TamselPreferenceStore::open() {
    // Qt reads the file when a QSettings opens it but parses each section only when a key of it
    // is first wanted, and reports a FormatError to whichever QSettings does the parsing, at
    // that moment. A probe therefore opens the file first and parses all of it. The store's own
    // QSettings opens in between, over the copy the probe has read, so it never parses anything
    // and its status speaks only of its own writes.
    const auto probe = openSettings();
    m_settings = openSettings();
    probe->allKeys();

    const QString path = m_settings->fileName();
    const QMutexLocker lock(&damagedFilesMutex);
    if (storeFormat() == QSettings::IniFormat)
        removeAbandonedWrites(path);
    if (probe->status() == QSettings::FormatError) {
        // The user's choices are in there, among lines Qt cannot read: a copy keeps the file as
        // it was, and the lines that can be read stay in a file without the others.
        const QString copy =
            path + QStringLiteral(".damaged-") +
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        const bool kept = QFileInfo(copy).isFile() || QFile::copy(path, copy);
        const QString keptCopy = kept ? QStringLiteral("a copy of it is kept as %1;").arg(copy)
                                      : QStringLiteral("no copy of it could be kept;");
        const auto dropped = kept ? keepReadableLines(path) : std::nullopt;
        if (dropped) {
            // Qt reads the rewritten file afresh: its size differs from the copy it parsed.
            const auto check = openSettings();
            check->allKeys();
            if (check->status() == QSettings::NoError) {
                m_settings = openSettings();
                qCWarning(tamselDesignLog).noquote()
                    << "preference file" << path << "could not be read;" << keptCopy
                    << QStringLiteral("%1 unreadable lines were left out of it, the rest applies")
                           .arg(*dropped);
                return;
            }
        }
        qCWarning(tamselDesignLog).noquote()
            << "preference file" << path << "could not be read;" << keptCopy
            << "the defaults apply until a choice replaces it";
        damagedFiles().insert(path, DamagedFile{digestOfFile(path), false});
        m_readable = false;
        return;
    }
    // The probe may have been handed a copy parsed earlier, with the damage already reported.
    const DamagedFile *damaged = stillDamaged(path);
    m_readable = damaged == nullptr || damaged->replaced;
}

QCoro::Task<std::unique_ptr<TamselPreferenceStore>> TamselPreferenceStore::obtain() {
    auto nextTurn = nextEventLoopTurn();
    co_await nextTurn;
    co_return std::make_unique<TamselPreferenceStore>();
}

QCoro::Task<std::unique_ptr<TamselPreferenceStore>>
TamselPreferenceStore::obtainFor(const QObject *owner) {
    const QPointer<const QObject> guard(owner);
    auto obtaining = obtain();
    auto store = co_await obtaining;
    if (!guard)
        co_return std::unique_ptr<TamselPreferenceStore>();
    co_return store;
}

QVariant TamselPreferenceStore::read(const QString &key) const {
    if (!m_readable)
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

void TamselPreferenceStore::replaceDamagedFile() {
    // Nothing was read from the damaged file, so nothing of it is carried into the file that
    // replaces it: Qt would otherwise write back whatever keys it could make out. From here on
    // the store reads what is written, kept in memory if the disk refuses it.
    const QMutexLocker lock(&damagedFilesMutex);
    if (DamagedFile *damaged = stillDamaged(m_settings->fileName());
        damaged != nullptr && !damaged->replaced) {
        m_settings->clear();
        damaged->replaced = true;
    }
    m_readable = true;
}

QCoro::Task<bool> TamselPreferenceStore::write(QString key, QVariant value) {
    if (!m_readable)
        replaceDamagedFile();
    m_settings->setValue(key, value);
    m_settings->sync();
    const bool stored = m_settings->status() == QSettings::NoError;
    if (!stored)
        qCInfo(tamselDesignLog).noquote()
            << "preference" << key << "could not be written to" << m_settings->fileName()
            << "- it is kept until the application ends";
    auto nextTurn = nextEventLoopTurn();
    co_await nextTurn;
    co_return stored;
}
