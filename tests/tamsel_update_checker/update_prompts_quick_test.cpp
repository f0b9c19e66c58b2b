// Runs the update prompts' Qt Quick tests in the Material style the application uses.
#include <QObject>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Tamsel_UpdateCheckerPlugin)
Q_IMPORT_QML_PLUGIN(UpdatePromptsTestPlugin)

class UpdatePromptsTestSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Material")); }
};

QUICK_TEST_MAIN_WITH_SETUP(update_prompts, UpdatePromptsTestSetup)

#include "update_prompts_quick_test.moc"
