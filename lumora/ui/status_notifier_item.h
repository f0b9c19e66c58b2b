#pragma once

#include "dbus_menu.h"

#include <QCoro/QCoroTask>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPoint>
#include <QString>

// One picture of an item's icon as the panel reads it: its size, and its pixels as ARGB32 in
// big-endian byte order (A, R, G, B), not premultiplied.
struct ItemPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;
};
using ItemPixmaps = QList<ItemPixmap>;

// The tooltip as the panel reads it: an icon name, pictures, a title and a text.
struct ItemToolTip {
    QString iconName;
    ItemPixmaps pixmaps;
    QString title;
    QString text;
};

Q_DECLARE_METATYPE(ItemPixmap)
Q_DECLARE_METATYPE(ItemToolTip)

QDBusArgument &operator<<(QDBusArgument &argument, const ItemPixmap &pixmap);
const QDBusArgument &operator>>(const QDBusArgument &argument, ItemPixmap &pixmap);
QDBusArgument &operator<<(QDBusArgument &argument, const ItemToolTip &tip);
const QDBusArgument &operator>>(const QDBusArgument &argument, ItemToolTip &tip);

// Lumora's own StatusNotifierItem, for when Qt's icon cannot be one: Qt makes its icon an item
// only where a StatusNotifierWatcher is on the session bus when the icon is made, and otherwise
// an XEmbed icon for good. This item follows the watcher instead: whenever one is on the bus,
// it owns `org.kde.StatusNotifierItem-<pid>-1`, exports itself at /StatusNotifierItem and asks
// the watcher to show it; when the watcher goes, it leaves the bus until the next one comes.
// Every call to the bus is sent without waiting.
//
// It shows a picture and a tooltip handed to it, and the menu handed to it over the bus
// (dbus_menu.h), as panels such as xfce4-panel show menus; a click, and a panel's request to pop
// the menu up itself at a point, come out as signals.
class StatusNotifierItem : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category SCRIPTABLE true)
    Q_PROPERTY(QString Id READ id SCRIPTABLE true)
    Q_PROPERTY(QString Title READ title SCRIPTABLE true)
    Q_PROPERTY(QString Status READ status SCRIPTABLE true)
    Q_PROPERTY(int WindowId READ windowId SCRIPTABLE true)
    Q_PROPERTY(QString IconThemePath READ noName SCRIPTABLE true)
    Q_PROPERTY(QString IconName READ noName SCRIPTABLE true)
    Q_PROPERTY(ItemPixmaps IconPixmap READ iconPixmap SCRIPTABLE true)
    Q_PROPERTY(QString OverlayIconName READ noName SCRIPTABLE true)
    Q_PROPERTY(ItemPixmaps OverlayIconPixmap READ noPixmap SCRIPTABLE true)
    Q_PROPERTY(QString AttentionIconName READ noName SCRIPTABLE true)
    Q_PROPERTY(ItemPixmaps AttentionIconPixmap READ noPixmap SCRIPTABLE true)
    Q_PROPERTY(QString AttentionMovieName READ noName SCRIPTABLE true)
    Q_PROPERTY(ItemToolTip ToolTip READ toolTip SCRIPTABLE true)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu SCRIPTABLE true)
    Q_PROPERTY(QDBusObjectPath Menu READ menu SCRIPTABLE true)

public:
    static constexpr auto watcherName = "org.kde.StatusNotifierWatcher";
    static constexpr auto objectPath = "/StatusNotifierItem";
    static constexpr auto menuPath = "/MenuBar";

    StatusNotifierItem(QDBusConnection bus, QMenu *menu, QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    // Starts following the watcher: shows the item now if one is on the bus, and whenever one
    // comes.
    void start();
    // Whether a watcher has taken the item in, so that a panel shows it.
    [[nodiscard]] bool isRegistered() const { return m_registered; }
    [[nodiscard]] QString serviceName() const { return m_serviceName; }

    void setIcon(const QIcon &icon);
    void setToolTip(const QString &text);

    // The icon's pictures at the sizes panels draw, smallest first.
    [[nodiscard]] static ItemPixmaps pixmaps(const QIcon &icon);
    [[nodiscard]] static ItemPixmap pixmap(const QImage &image);

    [[nodiscard]] QString category() const { return QStringLiteral("ApplicationStatus"); }
    [[nodiscard]] QString id() const { return QStringLiteral("lumora"); }
    [[nodiscard]] QString title() const { return QStringLiteral("Lumora"); }
    [[nodiscard]] QString status() const { return QStringLiteral("Active"); }
    [[nodiscard]] int windowId() const { return 0; }
    [[nodiscard]] QString noName() const { return {}; }
    [[nodiscard]] ItemPixmaps noPixmap() const { return {}; }
    [[nodiscard]] ItemPixmaps iconPixmap() const { return m_pixmaps; }
    [[nodiscard]] ItemToolTip toolTip() const;
    [[nodiscard]] bool itemIsMenu() const { return false; }
    [[nodiscard]] QDBusObjectPath menu() const { return QDBusObjectPath(menuPath); }

public slots:
    Q_SCRIPTABLE void Activate(int x, int y);
    Q_SCRIPTABLE void SecondaryActivate(int x, int y);
    Q_SCRIPTABLE void ContextMenu(int x, int y);
    Q_SCRIPTABLE void Scroll(int delta, const QString &orientation);

signals:
    Q_SCRIPTABLE void NewIcon();
    Q_SCRIPTABLE void NewToolTip();
    Q_SCRIPTABLE void NewStatus(const QString &status);

    // Taken in by a watcher, or withdrawn.
    void registeredChanged(bool registered);
    // A click on the item, as a left click on an icon.
    void activated();
    // The panel asks for the menu at `position`, in screen coordinates.
    void menuRequested(QPoint position);

private:
    QCoro::Task<> enroll();
    void withdraw();
    void setRegistered(bool registered);

    QDBusConnection m_bus;
    QString m_serviceName;
    QDBusServiceWatcher m_watcher;
    DBusMenu m_menu;
    ItemPixmaps m_pixmaps;
    QString m_toolTip;
    // Counts the watchers seen: an answer for an earlier one is stale.
    int m_attempt = 0;
    bool m_started = false;
    bool m_exported = false;
    bool m_ownsName = false;
    bool m_registered = false;
};
