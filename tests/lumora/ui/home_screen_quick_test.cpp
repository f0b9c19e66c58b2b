// Runs the home screen's Qt Quick tests (tst_*.qml) in the Material style the application uses.
#include <QObject>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(LumoraPlugin)
Q_IMPORT_QML_PLUGIN(Tamsel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(LumoraTestPlugin)

class HomeScreenTestSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Material")); }
};

QUICK_TEST_MAIN_WITH_SETUP(home_screen, HomeScreenTestSetup)

#include "home_screen_quick_test.moc"
