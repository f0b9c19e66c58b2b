/*
 * Runs each test against a fresh private session bus with a mocked portal, and checks which page
 * colour, theme mode and stored settings result. init() builds the sandbox, bus, portal and
 * DesktopColourScheme in that order, and cleanup() takes the last three down in reverse. The tests
 * change the scheme through setScheme() and build the object under test with makeAppearance().
 * TamselThemeService and TamselActiveTheme are singletons that outlive a test, so init() puts them
 * back to a known state.
 */
#include "appearance.h"
#include "bus_mock.h"
#include "private_bus.h"
#include "settings_sandbox.h"
#include "tamsel_active_theme.h"
#include "tamsel_theme_service.h"

#include <QDBusMessage>
#include <QGuiApplication>
#include <QTest>

#include <memory>

namespace {

// The digits are alpha, red, green, blue: 0xFFFAF8FF is opaque with red FA, green F8 and blue FF.
const QColor lightPage = QColor::fromRgba(0xFFFAF8FF);
const QColor darkPage = QColor::fromRgba(0xFF121318);

} // namespace

// "Follow the system" against a desktop portal of the test's own: the page follows the
// desktop's light or dark, and the stored theme keeps its meaning.
class TestAppearance : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void followsTheDesktop_data();
    void followsTheDesktop();
    void followsChangesWhileRunning();
    void aChosenThemeStopsFollowingAndIsStored();
    void withoutAPortalDarkApplies();

private:
    // The portal's colour scheme: 0 no preference, 1 dark, 2 light.
    void setScheme(uint scheme);
    std::unique_ptr<Appearance> makeAppearance();

    // The members are declared in order of dependence, so even without cleanup() the bus would
    // outlive the mock and the colour scheme that use it.
    std::unique_ptr<SettingsSandbox> m_settings;
    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<BusMock> m_portal;
    std::unique_ptr<DesktopColourScheme> m_desktop;
};

void TestAppearance::init() {
    m_settings = std::make_unique<SettingsSandbox>();
    m_bus = std::make_unique<PrivateBus>();
    QVERIFY(m_bus->isRunning());
    m_portal = std::make_unique<BusMock>(*m_bus, BusMock::session, QStringLiteral(PORTAL_TEMPLATE),
                                         QStringLiteral("org.freedesktop.portal.Desktop"));
    QVERIFY(m_portal->start());
    m_desktop = std::make_unique<DesktopColourScheme>(m_bus->connect(QStringLiteral("lumora")));
    // With no blend the page has no in-between colours to pass through.
    TamselActiveTheme::instance()->setBlendDuration(0);
    QCoro::waitFor(TamselThemeService::instance()->init());
    QCoro::waitFor(TamselThemeService::instance()->setMode(TamselThemeMode::classic));
}

// The portal must go before the bus: its destructor calls stop(), which asks the bus whether the
// name has gone.
void TestAppearance::cleanup() {
    m_desktop.reset();
    m_portal.reset();
    m_bus.reset();
}

// The parameter is a uint so that the value travels as D-Bus type u. The call blocks for up to 5
// seconds, and an error reply or a timeout fails the comparison.
void TestAppearance::setScheme(uint scheme) {
    const QDBusMessage reply = m_portal->probe().call(
        QDBusMessage::createMethodCall(
            m_portal->name(), QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("SetColorScheme"))
            << scheme,
        QDBus::Block, 5000);
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
}

// The result holds a plain pointer to m_desktop, so it must be gone before cleanup(); the tests
// keep it in a local variable.
std::unique_ptr<Appearance> TestAppearance::makeAppearance() {
    auto appearance = std::make_unique<Appearance>(TamselThemeService::instance(), m_desktop.get());
    QCoro::waitFor(appearance->init());
    return appearance;
}

void TestAppearance::followsTheDesktop_data() {
    QTest::addColumn<uint>("scheme");
    QTest::addColumn<QColor>("page");

    QTest::newRow("prefers light") << 2u << lightPage;
    QTest::newRow("prefers dark") << 1u << darkPage;
    // Without a preference the dark page is expected, the same as for scheme 1.
    QTest::newRow("no preference") << 0u << darkPage;
}

void TestAppearance::followsTheDesktop() {
    QFETCH(uint, scheme);
    QFETCH(QColor, page);

    setScheme(scheme);
    auto appearance = makeAppearance();
    QCOMPARE(appearance->choice(), Appearance::Choice::classic);
    QCoro::waitFor(appearance->choose(Appearance::Choice::system));
    QCOMPARE(appearance->choice(), Appearance::Choice::system);
    QTRY_COMPARE(TamselActiveTheme::instance()->pageBackground(), page);

    // The stored theme keeps its meaning; following is remembered by itself, and a start
    // follows again.
    QCOMPARE(m_settings->readFile().contains("tamsel_theme_mode=classic"), true);
    QCOMPARE(m_settings->readFile().contains("followSystemTheme=true"), true);
    // Loading the service again plays the part of a restart. choose() is not called on the second
    // Appearance, so its choice has to come from init().
    QCoro::waitFor(TamselThemeService::instance()->init());
    auto restarted = makeAppearance();
    QCOMPARE(restarted->choice(), Appearance::Choice::system);
    QTRY_COMPARE(TamselActiveTheme::instance()->pageBackground(), page);
}

void TestAppearance::followsChangesWhileRunning() {
    setScheme(1);
    auto appearance = makeAppearance();
    QCoro::waitFor(appearance->choose(Appearance::Choice::system));
    QTRY_COMPARE(TamselActiveTheme::instance()->pageBackground(), darkPage);
    setScheme(2);
    QTRY_COMPARE(TamselActiveTheme::instance()->pageBackground(), lightPage);
    setScheme(1);
    QTRY_COMPARE(TamselActiveTheme::instance()->pageBackground(), darkPage);
}

// Following is switched on first, so that choosing highContrast has something to end; the setting
// is then stored as false, not merely left out.
void TestAppearance::aChosenThemeStopsFollowingAndIsStored() {
    setScheme(2);
    auto appearance = makeAppearance();
    QCoro::waitFor(appearance->choose(Appearance::Choice::system));
    QCoro::waitFor(appearance->choose(Appearance::Choice::highContrast));
    QCOMPARE(appearance->choice(), Appearance::Choice::highContrast);
    QCOMPARE(TamselThemeService::instance()->mode(), TamselThemeMode::highContrast);
    setScheme(1);
    // Nothing follows any more: the portal's change goes by.
    QCoro::waitFor(appearance->choose(Appearance::Choice::highContrast));
    QCOMPARE(TamselThemeService::instance()->mode(), TamselThemeMode::highContrast);
    QVERIFY(m_settings->readFile().contains("tamsel_theme_mode=highContrast"));
    QVERIFY(m_settings->readFile().contains("followSystemTheme=false"));
}

void TestAppearance::withoutAPortalDarkApplies() {
    // stop() returns after the name has left the bus or its wait has run out. The later stop()
    // from cleanup() finds no process and only checks the name again.
    m_portal->stop();
    QCoro::waitFor(TamselThemeService::instance()->setMode(TamselThemeMode::light));
    auto appearance = makeAppearance();
    QCoro::waitFor(appearance->choose(Appearance::Choice::system));
    QTRY_COMPARE(TamselActiveTheme::instance()->pageBackground(), darkPage);
}

QTEST_MAIN(TestAppearance)

#include "tst_appearance.moc"
