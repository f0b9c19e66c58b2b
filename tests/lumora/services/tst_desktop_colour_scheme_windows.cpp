#include "desktop_colour_scheme.h"

#include <QCoro/QCoroTask>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using Preference = DesktopColourScheme::Preference;

// "Follow the system" on Windows: AppsUseLightTheme under the user's Personalize key, read at
// the start and followed when it changes, in the registry of the Wine prefix the test runs in.
class TestDesktopColourScheme : public QObject {
    Q_OBJECT

private slots:
    void followsAppsUseLightTheme();
};

void TestDesktopColourScheme::followsAppsUseLightTheme() {
    QSettings personalize(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"
                                         "CurrentVersion\\Themes\\Personalize"),
                          QSettings::NativeFormat);
    personalize.setValue(QStringLiteral("AppsUseLightTheme"), 1);
    personalize.sync();

    DesktopColourScheme scheme;
    QCoro::waitFor(scheme.start());
    QCOMPARE(scheme.preference(), Preference::light);

    // No event of Qt's says that the user switched: only the key's own change can.
    QSignalSpy changed(&scheme, &DesktopColourScheme::changed);
    personalize.setValue(QStringLiteral("AppsUseLightTheme"), 0);
    personalize.sync();
    QTRY_COMPARE(scheme.preference(), Preference::dark);
    personalize.remove(QStringLiteral("AppsUseLightTheme"));
    personalize.sync();
    QTRY_COMPARE(scheme.preference(), Preference::none);
    personalize.setValue(QStringLiteral("AppsUseLightTheme"), 1);
    personalize.sync();
    QTRY_COMPARE(scheme.preference(), Preference::light);
    QCOMPARE(changed.size(), 3);
}

QTEST_GUILESS_MAIN(TestDesktopColourScheme)
#include "tst_desktop_colour_scheme_windows.moc"
