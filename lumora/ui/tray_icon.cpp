/*
 * Builds the tray menu once, then redraws its ticks, the icon and the tooltip from current state.
 * Clicks on the choices go to the controller, the appearance or the sign-in setting; the first two
 * answer through their changed signals, which run the refresh methods, and the last is read back
 * at once. On Linux two icons may exist, Qt's and m_item: both get each new picture and tooltip,
 * and registration with the watcher decides which one shows. Ticks are set with setChecked, which
 * does not emit triggered, so a refresh never acts as a click.
 */
#include "tray_icon.h"

#include "appearance.h"
#include "keep_awake_controller.h"
#include "keep_awake_duration.h"
#include "keep_awake_rules.h"
#include "rules_card_text.h"
#include "sign_in_start.h"
#include "status_card_text.h"
#include "status_wording.h"

#include <QDebug>
#include <QGuiApplication>

#ifdef Q_OS_LINUX
#include "status_notifier_item.h"

#include <QDBusConnection>
#include <QtWidgets/private/qsystemtrayicon_p.h>
#endif

#include <utility>

#ifdef Q_OS_LINUX
namespace {

// Whether Qt made `icon` an item for a StatusNotifierItem host, rather than an icon of its own
// drawing for an XEmbed tray: it did where the platform gave it a tray icon of its own. (The
// private class's type information is not exported, so the sanitizer may not check the cast.)
__attribute__((no_sanitize("vptr"))) bool isStatusNotifierItem(QSystemTrayIcon &icon) {
    // The downcast holds because a QSystemTrayIcon creates its private part as a
    // QSystemTrayIconPrivate. It relies on Qt's private headers, so a change of Qt version can
    // break it.
    return static_cast<QSystemTrayIconPrivate *>(QObjectPrivate::get(&icon))->qpa_sys != nullptr;
}

} // namespace
#endif

// Passes null rules on, so addRulesMenu does not run and m_pauseRules stays null, which refresh
// tests for.
TrayIcon::TrayIcon(KeepAwakeController *controller, Appearance *appearance,
                   Availability availability, QObject *parent)
    : TrayIcon(controller, appearance, nullptr, std::move(availability), parent) {}

// `controller` must not be null. The actions are made first and refresh runs last, since it uses
// m_toggle and m_keepDisplayOn without a null test.
TrayIcon::TrayIcon(KeepAwakeController *controller, Appearance *appearance, KeepAwakeRules *rules,
                   Availability availability, QObject *parent)
    : QObject(parent), m_controller(controller), m_appearance(appearance),
      m_availability(std::move(availability)), m_rules(rules),
      m_notices([this](const QString &title, const QString &text) {
          // m_icon is declared after m_notices, so it does not exist yet when this function is
          // stored; it may be called only once the members are built.
          m_icon.showMessage(title, text, iconOf(m_picture));
      }) {
    // The text stays empty until refresh at the end of the constructor supplies the label.
    m_toggle = m_menu.addAction(QString());
    connect(m_toggle, &QAction::triggered, m_controller, &KeepAwakeController::toggle);

    m_keepDisplayOn = m_menu.addAction(QStringLiteral("Keep the screen on too"));
    m_keepDisplayOn->setCheckable(true);
    connect(m_keepDisplayOn, &QAction::triggered, m_controller,
            &KeepAwakeController::chooseKeepDisplayOn);

    m_durationMenu.setTitle(QStringLiteral("Auto-release after"));
    m_durations.setExclusive(true);
    for (const auto value : KeepAwakeDuration::values) {
        QAction *choice = m_durationMenu.addAction(KeepAwakeDuration(value).label());
        choice->setCheckable(true);
        // refresh finds the choice to tick by comparing this number with the controller's
        // duration.
        choice->setData(int(value));
        m_durations.addAction(choice);
        connect(choice, &QAction::triggered, m_controller,
                [this, value] { m_controller->chooseDuration(value); });
    }
    m_menu.addMenu(&m_durationMenu);
    if (m_rules)
        addRulesMenu();

    m_menu.addSeparator();
    m_signInStart = m_menu.addAction(QStringLiteral("Start Lumora when I sign in"));
    m_signInStart->setCheckable(true);
    connect(m_signInStart, &QAction::triggered, this, [this](bool on) {
        if (const QString failure = SignInStart::setOn(on); !failure.isEmpty())
            qWarning().noquote() << "start at sign-in not changed:" << failure;
        // The click has already flipped the tick, so the setting is read back: if turning it on
        // failed and isOn still answers false, the tick goes away again.
        m_signInStart->setChecked(SignInStart::isOn());
    });
    // Read where the system keeps it each time the menu opens: it may change elsewhere.
    connect(&m_menu, &QMenu::aboutToShow, this,
            [this] { m_signInStart->setChecked(SignInStart::isOn()); });
    m_signInStart->setChecked(SignInStart::isOn());

    if (m_appearance) {
        m_appearanceMenu.setTitle(QStringLiteral("Appearance"));
        m_appearances.setExclusive(true);
        for (const auto choice : Appearance::choices) {
            QAction *item = m_appearanceMenu.addAction(Appearance::label(choice));
            item->setCheckable(true);
            item->setData(int(choice));
            m_appearances.addAction(item);
            connect(item, &QAction::triggered, m_appearance,
                    [this, choice] { auto chosen = m_appearance->choose(choice); });
        }
        m_menu.addMenu(&m_appearanceMenu);
        connect(m_appearance, &Appearance::changed, this, &TrayIcon::refreshAppearance);
        // Sets the first tick, as the changed signal only covers later choices.
        refreshAppearance();
    }

    m_menu.addSeparator();
    connect(m_menu.addAction(QStringLiteral("Show Lumora")), &QAction::triggered, this,
            &TrayIcon::showRequested);
    connect(m_menu.addAction(QStringLiteral("Quit Lumora")), &QAction::triggered, this,
            &TrayIcon::quitRequested);

    m_icon.setContextMenu(&m_menu);
    // Only a plain click is passed on; double and middle clicks and the context menu's reason are
    // dropped. The item of Lumora's own has its click relayed in followWatcher.
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](auto reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit activated();
    });
    connect(m_controller, &KeepAwakeController::changed, this, &TrayIcon::refresh);
    // Needed before refresh, which sets an icon only when the picture differs from m_picture: with
    // the lock released both are normal, and the icon would stay empty.
    m_icon.setIcon(iconOf(m_picture));
    // Comes before refresh so that m_item exists when the first tooltip is handed out. A later
    // item would miss it, as an unchanged tooltip is not sent again.
    followWatcher();
    refresh();
}

// Defaulted here, where StatusNotifierItem is a complete type: the header only declares it, and
// the unique_ptr to it could not be destroyed there.
TrayIcon::~TrayIcon() = default;

void TrayIcon::followWatcher() {
#ifdef Q_OS_LINUX
    // m_item then stays null, and the tests for it elsewhere leave Qt's icon to work alone.
    if (isStatusNotifierItem(m_icon))
        return;
    m_item = std::make_unique<StatusNotifierItem>(QDBusConnection::sessionBus(), &m_menu);
    m_item->setIcon(iconOf(m_picture));
    connect(m_item.get(), &StatusNotifierItem::activated, this, &TrayIcon::activated);
    connect(m_item.get(), &StatusNotifierItem::menuRequested, this,
            [this](QPoint position) { m_menu.popup(position); });
    // One icon at a time: Qt's would show as well in a panel that has an XEmbed tray too.
    connect(m_item.get(), &StatusNotifierItem::registeredChanged, this, [this](bool registered) {
        // When a panel goes on X11 after show was called, Qt's icon comes back; before show, or on
        // Wayland, losing the registration brings nothing up.
        if (registered)
            m_icon.hide();
        else if (m_shown && canShowQtIcon())
            m_icon.show();
    });
#endif
}

#ifdef Q_OS_LINUX
bool TrayIcon::canShowQtIcon() {
    // Qt's icon of its own drawing docks in an XEmbed tray, which only an X server has; elsewhere
    // (Wayland) Lumora's own item is the only icon there can be.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}
#endif

bool TrayIcon::inNotificationArea() const {
#ifdef Q_OS_LINUX
    if (m_item && m_item->isRegistered())
        return true;
#endif
    // An empty std::function would throw here, so a caller that passes its own availability must
    // pass one that can be called.
    return m_availability();
}

// Run at most once, from the constructor. "Pause rules" and the separator must stay the first two
// actions, because refreshRules keeps exactly those and replaces the rest.
void TrayIcon::addRulesMenu() {
    m_rulesMenu.setTitle(QStringLiteral("Rules"));
    m_pauseRules = m_rulesMenu.addAction(QStringLiteral("Pause rules"));
    m_pauseRules->setCheckable(true);
    connect(m_pauseRules, &QAction::triggered, m_controller, &KeepAwakeController::pauseRules);
    m_rulesMenu.addSeparator();
    m_menu.addMenu(&m_rulesMenu);
    connect(m_rules, &KeepAwakeRules::changed, this, &TrayIcon::refreshRules);
    refreshRules();
}

void TrayIcon::refreshRules() {
    // Everything below the separator is the list; it is made again whole, as it is short.
    const QList<QAction *> actions = m_rulesMenu.actions();
    // Index 0 is "Pause rules" and 1 the separator. The list was copied before the loop, so
    // removals shift nothing: with three entries it holds five actions, and i runs over 2, 3 and
    // 4. removeAction does not delete, so without the delete old entries would pile up with every
    // change.
    for (qsizetype i = 2; i < actions.size(); ++i) {
        m_rulesMenu.removeAction(actions.at(i));
        delete actions.at(i);
    }
    QStringList entries;
    for (const ProgramRule &rule : m_rules->programs())
        entries.append(RulesCardText::programEntry(rule.name, rule.keepDisplayOn));
    if (m_rules->fullScreen())
        entries.append(QStringLiteral("While a window is full screen"));
    if (entries.isEmpty())
        entries.append(QStringLiteral("No rules"));
    // Disabled because the entries only inform; rules are not changed from this menu. as_const
    // keeps the loop from detaching the list.
    for (const QString &entry : std::as_const(entries))
        m_rulesMenu.addAction(entry)->setEnabled(false);
}

bool TrayIcon::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// `keepDisplayOn` counts only while active: pictureFor(false, true) is still normal.
TrayIcon::Picture TrayIcon::pictureFor(bool active, bool keepDisplayOn) {
    if (!active)
        return Picture::normal;
    return keepDisplayOn ? Picture::awakeWithDisplay : Picture::awake;
}

// The enumerator is the index into m_icons, so a new Picture needs a larger array, or at() throws.
// A null icon marks one not made yet. The reference lives as long as this object.
const QIcon &TrayIcon::iconOf(Picture picture) {
    QIcon &made = m_icons.at(std::size_t(picture));
    if (made.isNull())
        made = icon(picture);
    return made;
}

QIcon TrayIcon::icon(Picture picture) {
    switch (picture) {
    case Picture::normal:
        return QIcon(QStringLiteral(":/Lumora/ui/tray/normal.svg"));
    case Picture::awake:
        return QIcon(QStringLiteral(":/Lumora/ui/tray/awake.svg"));
    case Picture::awakeWithDisplay:
        return QIcon(QStringLiteral(":/Lumora/ui/tray/awake-display.svg"));
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets the
    // compiler warn when a new one has no picture.
    return {};
}

QString TrayIcon::toolTip(bool active, std::optional<std::chrono::microseconds> remaining,
                          const std::optional<QDateTime> &releaseAt, const QString &ruleReason) {
    // A rule's reason replaces the whole text, including any countdown.
    if (!ruleReason.isEmpty())
        return QStringLiteral("Lumora — ") + ruleReason;
    QString text = QStringLiteral("Lumora — ") + StatusCardText::title(active);
    // A release moment is shown only together with the time left; `releaseAt` alone adds nothing,
    // and neither counts while released.
    if (active && remaining && releaseAt)
        text += QStringLiteral(" · releases at ") +
                StatusCardText::releaseMoment(*releaseAt, QDateTime::currentDateTime()) +
                QStringLiteral(", in ") + StatusCardText::formatRemainingMinutes(*remaining);
    else if (active && remaining)
        text +=
            QStringLiteral(" · releases in ") + StatusCardText::formatRemainingMinutes(*remaining);
    return text;
}

void TrayIcon::show() {
    // Remembered for the registration handler, which must not bring Qt's icon up before this call.
    m_shown = true;
#ifdef Q_OS_LINUX
    if (m_item) {
        // Qt's icon stands in until the watcher takes the item, when the handler in followWatcher
        // hides it. Once registered, a repeated call leaves it hidden.
        if (!m_item->isRegistered() && canShowQtIcon())
            m_icon.show();
        m_item->start();
        return;
    }
#endif
    m_icon.show();
}

void TrayIcon::showMessage(const QString &text) {
    m_notices.show(text);
}

void TrayIcon::refreshAppearance() {
    for (QAction *item : m_appearances.actions())
        item->setChecked(item->data().toInt() == int(m_appearance->choice()));
}

void TrayIcon::refresh() {
    // Only what changed is handed on: every change travels to the panel, and the countdown
    // changes the state every second.
    const auto reason = m_controller->reason();
    const bool ruleHolds = reason == KeepAwakeController::Reason::rule ||
                           reason == KeepAwakeController::Reason::fullScreen;
    // A rule's hold keeps the screen on as the rule says, whatever the switch.
    const bool keepsDisplayOn =
        ruleHolds ? m_controller->holdsDisplay() : m_controller->keepDisplayOn();
    // The display picture needs the display to be really held: with the switch on but displayHeld
    // false, an active lock shows awake.
    const auto picture =
        pictureFor(m_controller->isActive(), keepsDisplayOn && m_controller->displayHeld());
    if (picture != m_picture) {
        m_picture = picture;
        m_icon.setIcon(iconOf(picture));
#ifdef Q_OS_LINUX
        if (m_item)
            m_item->setIcon(iconOf(picture));
#endif
    }
    // What holds the lock, or, released, that the rules wait: said where the pointer rests.
    QString ruleReason;
    // The first match wins: a rule's hold, then paused rules while released, then a hold kept
    // back. With rules paused but the lock held by hand, the second is passed over; if nothing is
    // held back either, the reason stays empty and toolTip shows the usual state and countdown.
    if (ruleHolds)
        ruleReason = StatusWording::ruleReason(m_controller->rule(),
                                               reason == KeepAwakeController::Reason::fullScreen,
                                               m_controller->ruleEnded());
    else if (!m_controller->isActive() && m_controller->rulesPaused())
        ruleReason = StatusWording::pausedTitle(m_controller->rule());
    else if (const QString why = m_controller->heldBack(); !why.isEmpty())
        ruleReason = StatusWording::heldBackTitle(m_controller->rule(), why);
    const QString tip = toolTip(m_controller->isActive(), m_controller->remaining(),
                                m_controller->releaseAt(), ruleReason);
    // Qt's icon keeps the last tooltip even while hidden, so it serves as the record of what was
    // sent to both.
    if (tip != m_icon.toolTip()) {
        m_icon.setToolTip(tip);
#ifdef Q_OS_LINUX
        if (m_item)
            m_item->setToolTip(tip);
#endif
    }

    const auto pending = m_controller->pending();
    const QString label =
        pending == KeepAwakeController::Pending::none
            ? StatusCardText::buttonLabel(m_controller->isActive())
            : StatusCardText::pendingTitle(pending == KeepAwakeController::Pending::turningOn);
    if (label != m_toggle->text())
        m_toggle->setText(label);
    // While a change is pending the entry tells which way it goes and cannot be clicked, so no
    // second toggle starts from here.
    m_toggle->setEnabled(m_controller->supported() &&
                         pending == KeepAwakeController::Pending::none);
    // No comparison is needed as for the text above: QAction signals nothing when the tick is
    // unchanged.
    m_keepDisplayOn->setChecked(m_controller->keepDisplayOn());
    // A hold of its own from the command line has no choice checked.
    for (QAction *choice : m_durations.actions())
        choice->setChecked(!m_controller->oneOffHold() &&
                           choice->data().toInt() == m_controller->duration().value());
    if (m_pauseRules) {
        // Something to pause only while a rule matches, held or paused.
        m_pauseRules->setChecked(m_controller->rulesPaused());
        // A full-screen match is asked for separately, so it enables the entry even when rule() is
        // empty.
        m_pauseRules->setEnabled(!m_controller->rule().isEmpty() ||
                                 m_controller->ruleIsFullScreen());
    }
}
