// Runs the design package's Qt Quick tests (tst_*.qml) in the Material style.
#include <QObject>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Tamsel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(TamselDesignTestPlugin)

class DesignTestSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Material")); }
};

QUICK_TEST_MAIN_WITH_SETUP(tamsel_design, DesignTestSetup)

#include "design_quick_test.moc"
