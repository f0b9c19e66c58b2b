#pragma once

#include "bus_service.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QString>

// A logind inhibitor lock that keeps the computer from sleeping or going idle ("sleep:idle",
// mode "block"). logind answers the request with a file descriptor that is the lock itself:
// the lock holds for as long as any copy of that descriptor is open. This object owns the only
// copy in this process, marked close-on-exec so that no child process keeps the lock alive, and
// closes it on release and when it is destroyed.
class LogindInhibitor : public QObject {
    Q_OBJECT

public:
    explicit LogindInhibitor(QDBusConnection systemBus, QObject *parent = nullptr);
    ~LogindInhibitor() override;

    // Asks the bus which logind is there now. A held lock that came from a logind that has left
    // the bus since is void: it is closed here, and the answer is false. Otherwise answers
    // whether a logind is there.
    QCoro::Task<bool> revalidate();
    // Takes the lock from the logind that revalidate() found last, unless the lock is already
    // held. Answers whether it is held now.
    QCoro::Task<bool> hold();
    // Takes a new lock from the logind there now, held or not, and only then closes the one
    // held before: a logind that started again knows nothing of the locks it gave before.
    // Where none is there or it refuses, the lock held before is closed all the same. A lock
    // held, or being asked for, from the logind there now is kept as it is. Answers whether a
    // lock is held now (or is being asked for).
    QCoro::Task<bool> renew();
    // Closes the lock's descriptor, if any.
    void release();
    [[nodiscard]] bool isHeld() const { return m_descriptor >= 0; }
    // Whether the last revalidate() found a logind on the bus.
    [[nodiscard]] bool found() const { return !m_source.isEmpty(); }

private:
    // Asks `source` for a lock; answers its descriptor, close-on-exec, or -1.
    [[nodiscard]] static QCoro::Task<int> inhibit(BusService logind, QString source);

    BusService m_logind;
    // The unique bus name of the logind that revalidate() found last; while the lock is held,
    // the one that gave it.
    QString m_source;
    int m_descriptor = -1;
    // The logind that hold() is asking now, if any.
    QString m_asking;
};
