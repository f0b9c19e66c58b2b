/*
 * Answers a panel's questions about a QMenu over D-Bus and turns its clicks back into QAction
 * triggers. Layouts and properties are built from the live actions at each call, so no copy of the
 * menu can go stale. What is kept is the pair of tables between actions and ids, filled as
 * layoutOf() walks the menu; a panel therefore learns an id from GetLayout before it can use it
 * elsewhere. An event filter on the menu and its submenus notices changes and announces a new
 * revision, which tells the panel to read again.
 */
#include "dbus_menu.h"

#include <QAction>
#include <QActionEvent>
#include <QActionGroup>
#include <QDBusMetaType>
#include <QMenu>
#include <QTimer>

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuLayout &layout) {
    argument.beginStructure();
    argument << layout.id << layout.properties;
    // D-Bus signatures cannot be recursive, so each child travels inside a variant and the array
    // is declared as one of variants. That also gives a childless entry the right array type.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayout &child : layout.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuLayout &layout) {
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    argument.beginArray();
    // The caller may pass a layout that has been used before; its old children must not mix with
    // the ones read here.
    layout.children.clear();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        DBusMenuLayout entry;
        // A structure inside a variant arrives as a QDBusArgument still to be read, so this
        // operator calls itself once for each level of the tree.
        child.variant().value<QDBusArgument>() >> entry;
        layout.children.append(entry);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuProperties &entry) {
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuProperties &entry) {
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuRemovedProperties &entry) {
    argument.beginStructure();
    argument << entry.id << entry.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuRemovedProperties &entry) {
    argument.beginStructure();
    argument >> entry.id >> entry.names;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuEvent &event) {
    argument.beginStructure();
    // The order is the wire format (isvu); the reading operator below has to take the fields in
    // the same order.
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuEvent &event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

DBusMenu::DBusMenu(QMenu *menu, QObject *parent) : QObject(parent), m_menu(menu) {
    // QtDBus can only marshal types it has been told of, so this comes before the object is
    // registered on a connection.
    qDBusRegisterMetaType<DBusMenuLayout>();
    qDBusRegisterMetaType<DBusMenuProperties>();
    qDBusRegisterMetaType<DBusMenuPropertiesList>();
    qDBusRegisterMetaType<DBusMenuRemovedProperties>();
    qDBusRegisterMetaType<DBusMenuRemovedPropertiesList>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<DBusMenuEventList>();
    qDBusRegisterMetaType<QList<int>>();
    // The bus reads the methods' types by the names moc wrote down, the aliases among them:
    // without these, EventGroup (what libdbusmenu's panels call) and ItemsPropertiesUpdated are
    // left out of the interface.
    QMetaType::registerNormalizedTypedef("DBusMenuEventList",
                                         QMetaType::fromType<DBusMenuEventList>());
    QMetaType::registerNormalizedTypedef("DBusMenuPropertiesList",
                                         QMetaType::fromType<DBusMenuPropertiesList>());
    QMetaType::registerNormalizedTypedef("DBusMenuRemovedPropertiesList",
                                         QMetaType::fromType<DBusMenuRemovedPropertiesList>());
    watch(menu);
}

// Walks the text once and rewrites marks as it goes: "&Save_as && quit" becomes "_Save__as &
// quit".
QString DBusMenu::label(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // On the bus a single underscore marks the mnemonic, so a literal one is doubled.
        if (c == u'_') {
            out += QStringLiteral("__");
        } else if (c == u'&') {
            // The bounds check comes first, so an ampersand at the very end is not read past; it
            // is written as an underscore.
            if (i + 1 < text.size() && text.at(i + 1) == u'&') {
                out += u'&';
                // Skips the second ampersand of the pair, which would otherwise be taken for a
                // mnemonic mark.
                ++i;
            } else {
                out += u'_';
            }
        } else {
            out += c;
        }
    }
    return out;
}

// Goes down through all submenus present now; null, which an action without a submenu gives, ends
// the descent.
void DBusMenu::watch(QMenu *menu) {
    if (!menu)
        return;
    // Installing the same filter on a menu again only moves it to the front, so watching a menu
    // twice does not double its events.
    menu->installEventFilter(this);
    for (QAction *action : menu->actions())
        watch(action->menu());
}

bool DBusMenu::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::ActionAdded:
        // A submenu that comes with a new entry has to be watched too, or changes inside it would
        // go unannounced.
        watch(static_cast<QActionEvent *>(event)->action()->menu());
        [[fallthrough]];
    case QEvent::ActionChanged:
    case QEvent::ActionRemoved:
        // A panel reads the whole layout again; many changes at once make one update.
        if (!m_updatePending) {
            // Set until the timer fires. Clearing a menu and adding five entries in one turn of
            // the event loop thus sends one signal, with the revision raised by one.
            m_updatePending = true;
            QTimer::singleShot(0, this, [this] {
                // Cleared before the signal, so a change made in answer to it starts a new update.
                // Parent 0 stands for the whole menu.
                m_updatePending = false;
                emit LayoutUpdated(++m_revision, 0);
            });
        }
        break;
    default:
        break;
    }
    // The events are only observed; the menu still has to handle them itself.
    return QObject::eventFilter(watched, event);
}

// Gives an action its id on first sight. The counter only grows, so the id of a destroyed action
// does not pass to another one that a panel might then click by mistake.
int DBusMenu::idOf(QAction *action) {
    if (const auto found = m_ids.constFind(action); found != m_ids.cend())
        return *found;
    const int id = m_nextId++;
    m_ids.insert(action, id);
    m_actions.insert(id, action);
    // By now only the QObject part of the action is left, so the pointer serves as a key and is
    // not dereferenced. Removing it matters because a later action may be allocated at the same
    // address.
    connect(action, &QObject::destroyed, this, [this, action, id] {
        m_ids.remove(action);
        m_actions.remove(id);
    });
    return id;
}

// Null has three causes: an id not in the table, an action that is gone, or an entry without a
// submenu.
QMenu *DBusMenu::menuOf(int id) const {
    if (id == 0)
        return m_menu;
    const QAction *action = m_actions.value(id);
    return action ? action->menu() : nullptr;
}

QVariantMap DBusMenu::propertiesOf(int id) const {
    if (id == 0)
        return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
    const QAction *action = m_actions.value(id);
    // An unknown id gives an empty map rather than an error, and the callers pass that on.
    if (!action)
        return {};
    if (action->isSeparator())
        return {{QStringLiteral("type"), QStringLiteral("separator")},
                {QStringLiteral("visible"), action->isVisible()}};
    QVariantMap properties{{QStringLiteral("label"), label(action->text())},
                           {QStringLiteral("enabled"), action->isEnabled()},
                           {QStringLiteral("visible"), action->isVisible()}};
    if (action->isCheckable()) {
        // Only an exclusive group makes radio buttons; a checkable action alone or in a
        // non-exclusive group shows a check mark.
        const bool radio = action->actionGroup() && action->actionGroup()->isExclusive();
        properties.insert(QStringLiteral("toggle-type"),
                          radio ? QStringLiteral("radio") : QStringLiteral("checkmark"));
        properties.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
    }
    if (action->menu())
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    return properties;
}

// A negative depth is passed down unchanged and so means no limit. Depth 0 gives the entry alone,
// and depth 1 its direct entries with their own children left out.
DBusMenuLayout DBusMenu::layoutOf(int id, int depth) {
    DBusMenuLayout layout{id, propertiesOf(id), {}};
    const QMenu *menu = menuOf(id);
    if (!menu || depth == 0)
        return layout;
    for (QAction *action : menu->actions())
        layout.children.append(layoutOf(idOf(action), depth < 0 ? depth : depth - 1));
    return layout;
}

uint DBusMenu::GetLayout(int parentId, int recursionDepth, const QStringList &,
                         DBusMenuLayout &layout) {
    // The requested property names are not used: each entry comes with its full set. If a change
    // is still waiting for its timer, the revision returned is the older one, and the signal that
    // follows makes the panel read again.
    layout = layoutOf(parentId, recursionDepth);
    return m_revision;
}

DBusMenuPropertiesList DBusMenu::GetGroupProperties(const QList<int> &ids, const QStringList &) {
    DBusMenuPropertiesList list;
    for (const int id : ids)
        list.append({id, propertiesOf(id)});
    return list;
}

QDBusVariant DBusMenu::GetProperty(int id, const QString &name) {
    return QDBusVariant(propertiesOf(id).value(name));
}

void DBusMenu::Event(int id, const QString &eventId, const QDBusVariant &, uint) {
    handle(id, eventId);
}

// Handles every event even when some fail, and answers with the ids that no longer name an action.
QList<int> DBusMenu::EventGroup(const DBusMenuEventList &events) {
    QList<int> errors;
    for (const DBusMenuEvent &event : events) {
        if (!handle(event.id, event.eventId))
            errors.append(event.id);
    }
    return errors;
}

bool DBusMenu::handle(int id, const QString &eventId) {
    if (id == 0) {
        // The menu opens in the panel: whatever the menu reads as it opens is read now.
        if (eventId == u"opened" && m_menu)
            emit m_menu->aboutToShow();
        return true;
    }
    // The table holds guarded pointers, so a destroyed action reads as null here, just like an
    // unknown id.
    QAction *action = m_actions.value(id);
    if (!action)
        return false;
    // After the answer: the action may take a while, or end Lumora.
    if (eventId == u"clicked" && action->isEnabled())
        QTimer::singleShot(0, action, [action] { action->trigger(); });
    // Other events on a known entry, and clicks on a disabled one, are accepted without effect.
    return true;
}

bool DBusMenu::AboutToShow(int id) {
    if (id == 0 && m_menu)
        emit m_menu->aboutToShow();
    // False says that the panel need not read again because of this call. Entries changed by
    // whatever listens to aboutToShow are announced through the event filter instead.
    return false;
}

QList<int> DBusMenu::AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors) {
    idErrors.clear();
    for (const int id : ids) {
        // Id 0 is the menu itself and never stands in the table, so it must be let through
        // separately.
        if (id != 0 && !m_actions.contains(id))
            idErrors.append(id);
        else
            AboutToShow(id);
    }
    return {};
}
