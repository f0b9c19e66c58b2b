#include "sign_in_start.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTest>

namespace {

const QString runKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");

QVariant runValue() {
    return QSettings(runKey, QSettings::NativeFormat).value(QStringLiteral("Lumora"));
}

} // namespace

// Start at sign-in on Windows: the Lumora value under the user's Run key, in the registry of the
// Wine prefix the test runs in.
class TestSignInStart : public QObject {
    Q_OBJECT

private slots:
    void init() { QCOMPARE(SignInStart::setOn(false), QString()); }
    void theRunValueIsWrittenAndRemoved();
    void aValueRemovedElsewhereReadsAsOff();
};

void TestSignInStart::theRunValueIsWrittenAndRemoved() {
    QVERIFY(!SignInStart::isOn());
    QCOMPARE(SignInStart::setOn(true), QString());
    QVERIFY(SignInStart::isOn());
    // The whole path, quoted, since it may hold spaces, with Windows' separators.
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    QCOMPARE(runValue().toString(), u'"' + program + QStringLiteral("\" --hidden"));

    QCOMPARE(SignInStart::setOn(false), QString());
    QVERIFY(!SignInStart::isOn());
    QVERIFY(!runValue().isValid());
}

void TestSignInStart::aValueRemovedElsewhereReadsAsOff() {
    QCOMPARE(SignInStart::setOn(true), QString());
    QSettings(runKey, QSettings::NativeFormat).remove(QStringLiteral("Lumora"));
    QVERIFY(!SignInStart::isOn());
}

QTEST_GUILESS_MAIN(TestSignInStart)
#include "tst_sign_in_start_windows.moc"
