#include "sign_in_start.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Start at sign-in on Linux: the XDG autostart entry, read back from the file every time.
class TestSignInStart : public QObject {
    Q_OBJECT

private slots:
    void init();
    void theEntryIsWrittenValidAndRemoved();
    void anEntryRemovedElsewhereReadsAsOff();
    void anUnwritableFolderIsReported();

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
    QVERIFY(text.contains("\nExec=" + SignInStart::command().toUtf8() + "\n"));
    QVERIFY(SignInStart::command().endsWith(" --hidden"));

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

QTEST_GUILESS_MAIN(TestSignInStart)

#include "tst_sign_in_start.moc"
