#include "lumora_app.h"

#include <QQmlEngineExtensionPlugin>
#include <QUrl>

#include <utility>

Q_IMPORT_QML_PLUGIN(LumoraPlugin)
Q_IMPORT_QML_PLUGIN(Tamsel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tamsel_UpdateCheckerPlugin)

LumoraApp::LumoraApp(std::unique_ptr<KeepAwakeController> controller)
    : m_controller(std::move(controller)) {}

bool LumoraApp::run() {
    // The QML modules are compiled in; their qmldir files sit at the root of the resources.
    m_engine.addImportPath(QStringLiteral("qrc:/"));
    m_engine.setInitialProperties(
        {{QStringLiteral("controller"), QVariant::fromValue(m_controller.get())}});
    m_engine.load(QUrl(QString::fromLatin1(rootUrl)));
    return !m_engine.rootObjects().isEmpty();
}
