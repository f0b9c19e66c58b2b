#include "status_notifier_item.h"

#include "bus_service.h"

#include <QCoreApplication>
#include <QDBusMetaType>
#include <QDebug>
#include <QPointer>
#include <QtEndian>

#include <utility>

namespace {

// The sizes panels draw icons at; they pick the nearest and scale it.
constexpr int pictureSizes[] = {16, 22, 24, 32, 48, 64};

// RequestName's flag and its answers that mean the name is this connection's.
constexpr uint doNotQueue = 4;
constexpr uint primaryOwner = 1;
constexpr uint alreadyOwner = 4;

BusService busDaemon(const QDBusConnection &bus) {
    return BusService(bus, QStringLiteral("org.freedesktop.DBus"),
                      QStringLiteral("/org/freedesktop/DBus"),
                      QStringLiteral("org.freedesktop.DBus"));
}

BusService watcher(const QDBusConnection &bus) {
    return BusService(bus, QString::fromLatin1(StatusNotifierItem::watcherName),
                      QStringLiteral("/StatusNotifierWatcher"),
                      QStringLiteral("org.kde.StatusNotifierWatcher"));
}

} // namespace

QDBusArgument &operator<<(QDBusArgument &argument, const ItemPixmap &pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ItemPixmap &pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const ItemToolTip &tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ItemToolTip &tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QMenu *menu, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)),
      m_serviceName(QStringLiteral("org.kde.StatusNotifierItem-%1-1")
                        .arg(QCoreApplication::applicationPid())),
      m_watcher(QString::fromLatin1(watcherName), m_bus, QDBusServiceWatcher::WatchForOwnerChange),
      m_menu(menu) {
    qDBusRegisterMetaType<ItemPixmap>();
    qDBusRegisterMetaType<ItemPixmaps>();
    qDBusRegisterMetaType<ItemToolTip>();
    connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                if (!m_started)
                    return;
                // A watcher that restarts forgets its items: the new one is asked again.
                withdraw();
                if (!newOwner.isEmpty())
                    enroll();
            });
}

StatusNotifierItem::~StatusNotifierItem() {
    if (m_exported) {
        m_bus.unregisterObject(QString::fromLatin1(objectPath));
        m_bus.unregisterObject(QString::fromLatin1(menuPath));
    }
    if (m_ownsName)
        busDaemon(m_bus).post(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReleaseName"),
                              {m_serviceName});
}

void StatusNotifierItem::start() {
    if (m_started)
        return;
    m_started = true;
    // A watcher that came before the watch began is found by asking.
    enroll();
}

QCoro::Task<> StatusNotifierItem::enroll() {
    QPointer guard(this);
    const int attempt = ++m_attempt;
    auto askedOwner = watcher(m_bus).owner();
    const QString owner = co_await askedOwner;
    if (!guard || attempt != m_attempt || owner.isEmpty())
        co_return;

    if (!m_exported)
        m_exported = m_bus.registerObject(QString::fromLatin1(objectPath), this,
                                          QDBusConnection::ExportScriptableContents) &&
                     m_bus.registerObject(QString::fromLatin1(menuPath), &m_menu,
                                          QDBusConnection::ExportScriptableContents);
    if (!m_ownsName) {
        auto requested =
            busDaemon(m_bus).call(QStringLiteral("org.freedesktop.DBus"),
                                  QStringLiteral("RequestName"), {m_serviceName, doNotQueue});
        const QDBusMessage answer = co_await requested;
        if (!guard || attempt != m_attempt)
            co_return;
        const uint outcome = answer.arguments().value(0).toUInt();
        if (answer.type() != QDBusMessage::ReplyMessage ||
            (outcome != primaryOwner && outcome != alreadyOwner)) {
            qWarning().noquote() << "the notification area's item could not take the name"
                                 << m_serviceName;
            co_return;
        }
        m_ownsName = true;
    }

    auto registration =
        watcher(m_bus).call(owner, QStringLiteral("RegisterStatusNotifierItem"), {m_serviceName});
    const QDBusMessage reply = co_await registration;
    if (!guard || attempt != m_attempt)
        co_return;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qWarning().noquote() << "the panel did not take Lumora's icon:" << reply.errorMessage();
        co_return;
    }
    setRegistered(true);
}

void StatusNotifierItem::withdraw() {
    ++m_attempt;
    // Also where a request for the name is still on its way: the bus answers the two in order,
    // and the stale answer is not taken as owning it.
    m_ownsName = false;
    busDaemon(m_bus).post(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReleaseName"),
                          {m_serviceName});
    setRegistered(false);
}

void StatusNotifierItem::setRegistered(bool registered) {
    if (registered == m_registered)
        return;
    m_registered = registered;
    emit registeredChanged(registered);
}

void StatusNotifierItem::setIcon(const QIcon &icon) {
    m_pixmaps = pixmaps(icon);
    emit NewIcon();
}

void StatusNotifierItem::setToolTip(const QString &text) {
    if (text == m_toolTip)
        return;
    m_toolTip = text;
    emit NewToolTip();
}

ItemToolTip StatusNotifierItem::toolTip() const {
    return {QString(), {}, m_toolTip, QString()};
}

ItemPixmaps StatusNotifierItem::pixmaps(const QIcon &icon) {
    ItemPixmaps list;
    for (const int size : pictureSizes) {
        const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
        if (!image.isNull())
            list.append(pixmap(image));
    }
    return list;
}

ItemPixmap StatusNotifierItem::pixmap(const QImage &image) {
    // Straight alpha, one 32-bit value per pixel in the machine's order; the bus wants A first.
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    ItemPixmap pixmap{straight.width(), straight.height(), {}};
    pixmap.bytes.resize(qsizetype(straight.width()) * straight.height() * 4);
    auto *out = reinterpret_cast<uchar *>(pixmap.bytes.data());
    for (int y = 0; y < straight.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(straight.constScanLine(y));
        for (int x = 0; x < straight.width(); ++x, out += 4)
            qToBigEndian(line[x], out);
    }
    return pixmap;
}

void StatusNotifierItem::Activate(int, int) {
    emit activated();
}

void StatusNotifierItem::SecondaryActivate(int, int) {
    // A middle click does nothing on Lumora's icon.
}

void StatusNotifierItem::ContextMenu(int x, int y) {
    emit menuRequested(QPoint(x, y));
}

void StatusNotifierItem::Scroll(int, const QString &) {
    // Scrolling over the icon changes nothing.
}
