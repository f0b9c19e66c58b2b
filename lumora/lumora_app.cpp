#include "lumora_app.h"

#include "resident_window.h"
#include "tray_icon.h"

#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QUrl>

#include <utility>

Q_IMPORT_QML_PLUGIN(LumoraPlugin)
Q_IMPORT_QML_PLUGIN(Tamsel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tamsel_UpdateCheckerPlugin)

LumoraApp::LumoraApp(std::unique_ptr<KeepAwakeController> controller,
                     std::unique_ptr<Appearance> appearance, std::unique_ptr<KeepAwakeRules> rules)
    : m_rules(std::move(rules)), m_controller(std::move(controller)),
      m_appearance(std::move(appearance)) {}

LumoraApp::~LumoraApp() = default;

bool LumoraApp::run(Start start) {
    // The QML modules are compiled in; their qmldir files sit at the root of the resources.
    m_engine.addImportPath(QStringLiteral("qrc:/"));
    m_engine.setInitialProperties(
        {{QStringLiteral("controller"), QVariant::fromValue(m_controller.get())},
         {QStringLiteral("rules"), QVariant::fromValue(m_rules.get())}});
    if (start == Start::hidden)
        return true;
    QQuickWindow *const shown = makeWindow();
    if (!shown)
        return false;
    shown->show();
    return true;
}

void LumoraApp::stayResident() {
    // Made whatever the desktop has now: a panel that starts later shows it then.
    m_tray = std::make_unique<TrayIcon>(m_controller.get(), m_appearance.get(), m_rules.get());
    m_tray->show();
    m_resident = std::make_unique<ResidentWindow>(
        window(), [this] { return makeWindow(); }, m_controller.get(), m_tray.get());
    m_resident->init();
}

QQuickWindow *LumoraApp::makeWindow() {
    m_engine.load(QUrl(QString::fromLatin1(rootUrl)));
    return window();
}

QQuickWindow *LumoraApp::window() const {
    // The engine forgets a window once it is destroyed; the newest is the one there is.
    const auto roots = m_engine.rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.last());
}
