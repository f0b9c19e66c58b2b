#include "sign_in_start.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The arguments of an entry's Exec line, read as the desktop entry format reads them: first
// the escapes of a string value, then the quoting of the Exec key, then %% as a plain %.
// Empty where the line is not there or cannot be read.
QStringList execArguments(const QByteArray &entry) {
    QString value;
    for (const QByteArray &line : entry.split('\n')) {
        if (line.startsWith("Exec="))
            value = QString::fromUtf8(line.mid(5));
    }
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            unescaped += value[i];
            continue;
        }
        const QChar next = value[++i];
        unescaped += next == u's'   ? u' '
                     : next == u'n' ? u'\n'
                     : next == u't' ? u'\t'
                     : next == u'r' ? u'\r'
                                    : next;
    }
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool started = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted && c == u'\\' && i + 1 < unescaped.size()) {
            current += unescaped[++i];
        } else if (c == u'"') {
            quoted = !quoted;
            started = true;
        } else if (c == u' ' && !quoted) {
            if (started || !current.isEmpty())
                arguments.append(current);
            current.clear();
            started = false;
        } else if (c == u'%' && i + 1 < unescaped.size() && unescaped[i + 1] == u'%') {
            current += u'%';
            ++i;
        } else {
            current += c;
        }
    }
    if (quoted)
        return {};
    if (started || !current.isEmpty())
        arguments.append(current);
    return arguments;
}

} // namespace

// Start at sign-in on Linux: the XDG autostart entry, read back from the file every time.
class TestSignInStart : public QObject {
    Q_OBJECT

private slots:
    void init();
    void theEntryIsWrittenValidAndRemoved();
    void anEntryRemovedElsewhereReadsAsOff();
    void anUnwritableFolderIsReported();
    void everyPathIsWrittenSoThatItReadsBack_data();
    void everyPathIsWrittenSoThatItReadsBack();

private:
    std::unique_ptr<QTemporaryDir> m_config;
};

void TestSignInStart::init() {
    m_config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
}

void TestSignInStart::theEntryIsWrittenValidAndRemoved() {
    QVERIFY(!SignInStart::isOn());
    QCOMPARE(SignInStart::setOn(true), QString());
    QVERIFY(SignInStart::isOn());
    QCOMPARE(SignInStart::entryPath(), m_config->filePath("autostart/lumora.desktop"));

    QFile entry(SignInStart::entryPath());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    QVERIFY(text.contains("\nExec=" + SignInStart::command().value()->toUtf8() + "\n"));
    QVERIFY(SignInStart::command().value()->endsWith(" --hidden"));

    QProcess validate;
    validate.start(QStringLiteral(DESKTOP_FILE_VALIDATE), {SignInStart::entryPath()});
    QVERIFY(validate.waitForFinished(30000));
    const QByteArray said = validate.readAll();
    QVERIFY2(validate.exitCode() == 0 && said.isEmpty(), said.constData());

    // Twice on, twice off: each is what was asked, never an error.
    QCOMPARE(SignInStart::setOn(true), QString());
    QCOMPARE(SignInStart::setOn(false), QString());
    QVERIFY(!SignInStart::isOn());
    QVERIFY(!QFile::exists(SignInStart::entryPath()));
    QCOMPARE(SignInStart::setOn(false), QString());
}

void TestSignInStart::anEntryRemovedElsewhereReadsAsOff() {
    QCOMPARE(SignInStart::setOn(true), QString());
    QVERIFY(QFile::remove(SignInStart::entryPath()));
    QVERIFY(!SignInStart::isOn());
}

void TestSignInStart::anUnwritableFolderIsReported() {
    // A plain file stands where the autostart folder would go.
    QFile blocker(m_config->filePath("autostart"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString failure = SignInStart::setOn(true);
    QVERIFY2(failure.startsWith(QStringLiteral("cannot create")), qPrintable(failure));
    QVERIFY(!SignInStart::isOn());
}

void TestSignInStart::everyPathIsWrittenSoThatItReadsBack_data() {
    QTest::addColumn<QString>("program");
    // Empty where the path is to be refused.
    QTest::addColumn<QString>("refusal");

    QTest::newRow("on the PATH") << QStringLiteral("lumora") << QString();
    QTest::newRow("plain") << QStringLiteral("/opt/lumora/bin/lumora") << QString();
    QTest::newRow("spaces") << QStringLiteral("/home/me/My Programs/lumora") << QString();
    QTest::newRow("quotes") << QStringLiteral("/home/me/\"x\" 'y'/lumora") << QString();
    QTest::newRow("dollar and backquote") << QStringLiteral("/home/$USER/`id`/lumora") << QString();
    QTest::newRow("backslash") << QStringLiteral("/home/me/a\\b\\n/lumora") << QString();
    QTest::newRow("percent") << QStringLiteral("/home/me/100%u/lumora") << QString();
    QTest::newRow("not ASCII") << QStringLiteral("/home/jürgen/Programme/lumora") << QString();
    const QString control = QStringLiteral("holds a control character");
    QTest::newRow("newline and a second Exec")
        << QStringLiteral("/tmp/x\nExec=/usr/bin/touch /tmp/owned\n/lumora") << control;
    QTest::newRow("a group") << QStringLiteral("/tmp/x\n[Desktop Entry]\nHidden=true") << control;
    QTest::newRow("tab") << QStringLiteral("/tmp/a\tb/lumora") << control;
    QTest::newRow("carriage return") << QStringLiteral("/tmp/a\rb/lumora") << control;
    QTest::newRow("not UTF-8") << QFile::decodeName("/tmp/caf\xe9/lumora")
                               << QStringLiteral("is not UTF-8");
    // What canonicalFilePath() gives for a path it cannot read back.
    QTest::newRow("no path at all") << QString() << QStringLiteral("cannot tell where");
}

void TestSignInStart::everyPathIsWrittenSoThatItReadsBack() {
    QFETCH(QString, program);
    QFETCH(QString, refusal);

    const auto entry = SignInStart::entryFor(program);
    if (!refusal.isEmpty()) {
        QVERIFY(!entry.ok());
        QVERIFY2(entry.reason().contains(refusal), qPrintable(entry.reason()));
        return;
    }
    QVERIFY2(entry.ok(), qPrintable(entry.reason()));
    QCOMPARE(execArguments(*entry.value()), (QStringList{program, QStringLiteral("--hidden")}));
    QCOMPARE(entry.value()->count("\nExec="), 1);

    QFile file(m_config->filePath(QStringLiteral("lumora.desktop")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(*entry.value());
    file.close();
    QProcess validate;
    validate.start(QStringLiteral(DESKTOP_FILE_VALIDATE), {file.fileName()});
    QVERIFY(validate.waitForFinished(30000));
    const QByteArray said = validate.readAll();
    QVERIFY2(validate.exitCode() == 0 && said.isEmpty(), said.constData());
}

QTEST_GUILESS_MAIN(TestSignInStart)

#include "tst_sign_in_start.moc"
