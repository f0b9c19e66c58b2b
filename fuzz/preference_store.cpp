// The settings file as the preference store reads it: the input is the whole INI file.
#include "fuzz_check.h"
#include "tamsel_preference_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSettings>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// The store needs an application object for its event-loop turns, and its file goes to a
// folder of this run's own.
struct Environment {
    int argc = 1;
    char name[5] = "fuzz";
    char *argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    QTemporaryDir folder;
    QString file;
    QDateTime written = QDateTime::currentDateTimeUtc().addYears(-1);

    Environment() {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
        file = folder.path() + QLatin1Char('/') +
               QLatin1String(TamselPreferenceStore::organisation) + QLatin1Char('/') +
               QLatin1String(TamselPreferenceStore::application) + QStringLiteral(".ini");
        QDir().mkpath(QFileInfo(file).path());
    }
};

Environment &environment() {
    static Environment instance;
    return instance;
}

// The keys worth asking for: the app's own, and whatever stands before an "=" in the file,
// below the section it follows. Collected from the bytes, without asking Qt to parse them first.
QStringList candidateKeys(const QByteArray &file) {
    QStringList keys{QStringLiteral("keepDisplayOn"), QStringLiteral("autoReleaseDuration"),
                     QStringLiteral("themeMode")};
    QString section;
    for (const QByteArray &rawLine : file.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            const QString name = QString::fromLatin1(line.mid(1, line.size() - 2)).trimmed();
            section = name.compare(u"general", Qt::CaseInsensitive) == 0 ? QString() : name + u'/';
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        const QString key = QString::fromLatin1(line.left(equals)).trimmed();
        if (equals > 0 && !key.isEmpty() && !key.contains(u'/') && keys.size() < 24)
            keys.append(section + key);
    }
    return keys;
}

struct Answer {
    std::optional<bool> flag;
    std::optional<QString> text;
    friend bool operator==(const Answer &, const Answer &) = default;
};

QList<Answer> readAll(const TamselPreferenceStore &store, const QStringList &keys) {
    QList<Answer> answers;
    for (const QString &key : keys)
        answers.append(Answer{store.readBool(key), store.readText(key)});
    return answers;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Environment &env = environment();
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    {
        QFile file(env.file);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
        // Qt reads a file again only if its size or time changed: every input gets a time of
        // its own, so no input is judged by the copy Qt kept of the one before.
        env.written = env.written.addSecs(1);
        FUZZ_CHECK(file.setFileTime(env.written, QFileDevice::FileModificationTime));
    }
    const QStringList keys = candidateKeys(bytes);

    // Every read of one file gives the same answers: twice in one store, in a second store
    // opened alongside, and in a third opened after both are gone.
    auto first = std::make_unique<TamselPreferenceStore>();
    const QList<Answer> answers = readAll(*first, keys);
    FUZZ_CHECK(readAll(*first, keys) == answers);
    auto second = std::make_unique<TamselPreferenceStore>();
    FUZZ_CHECK(readAll(*second, keys) == answers);
    second.reset();
    first.reset();
    TamselPreferenceStore later;
    FUZZ_CHECK(readAll(later, keys) == answers);

    // A write keeps every value the store could read, and a store opened afterwards reads them
    // as before. (From an unreadable file it could read none, so none are kept.)
    const QString written = QStringLiteral("fuzzWritten");
    auto write = later.writeText(written, QStringLiteral("yes"));
    FUZZ_CHECK(QCoro::waitFor(write));
    TamselPreferenceStore reopened;
    FUZZ_CHECK(reopened.readText(written) == QStringLiteral("yes"));
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys[i] != written)
            FUZZ_CHECK(readAll(reopened, {keys[i]}).constFirst() == answers[i]);
    }
    return 0;
}
