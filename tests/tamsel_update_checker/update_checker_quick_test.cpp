// Runs the update checker's Qt Quick tests (tst_*.qml).
#include <QQmlEngineExtensionPlugin>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Tamsel_UpdateCheckerPlugin)

QUICK_TEST_MAIN(tamsel_update_checker)
