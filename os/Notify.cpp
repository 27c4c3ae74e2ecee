/*
 * Shows desktop notifications over D-Bus and turns a click on one back into the caller's key.
 * show() sends the request without waiting; its reply carries the id the service gave, which
 * replied() ties to the key for actionInvoked() to look up. Click and reply may arrive in either
 * order, so keys_ and earlyClicks_ keep whichever came first. Built without VELM_DBUS, the same
 * methods do nothing and available() is false.
 */
#include "Notify.h"

#ifdef VELM_DBUS
#include <QDBusAbstractInterface>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#endif

namespace os {

namespace {

QString testBus;

} // namespace

// Must run before a notifier is constructed: the address is read once, when its Bus is made.
void SetNotifyBusForTests(const QString &address) { testBus = address; }

#ifdef VELM_DBUS

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString actionDefault = QStringLiteral("default");

QDBusConnection busInUse()
{
    if (testBus.isEmpty())
        return QDBusConnection::sessionBus();
    return QDBusConnection::connectToBus(testBus, QStringLiteral("velm-notify-test"));
}

} // namespace

// The service's interface; its signals of the same name as the bus's are connected to them by the interface
// class itself, so that the notifier connects to them by pointer.
class DesktopNotifier::Bus : public QDBusAbstractInterface {
    Q_OBJECT
public:
    explicit Bus(QObject *parent)
        : QDBusAbstractInterface(serviceName, objectPath, "org.freedesktop.Notifications", busInUse(), parent)
    {
    }

signals:
    void ActionInvoked(uint id, const QString &actionKey);
};

DesktopNotifier::DesktopNotifier(QObject *parent) : QObject(parent), bus_(new Bus(this))
{
    connect(bus_, &Bus::ActionInvoked, this, &DesktopNotifier::actionInvoked);
}

DesktopNotifier::~DesktopNotifier() = default;

bool DesktopNotifier::available() const { return bus_->connection().isConnected(); }

void DesktopNotifier::show(const QString &summary, const QString &body, int key)
{
    if (!available())
        return;
    // A click on the notification itself is its "default" action.
    const QList<QVariant> args{QStringLiteral("Velm"),
                               uint(0),
                               QStringLiteral("velm"),
                               summary,
                               body,
                               QStringList{actionDefault, QStringLiteral("表示")},
                               QVariantMap{},
                               int(-1)};
    // The 0 in args asks for a new notification instead of replacing one, and -1 leaves its
    // lifetime to the service. As a child of this, the watcher reports nothing once the notifier
    // is gone.
    auto *watcher = new QDBusPendingCallWatcher(bus_->asyncCallWithArgumentList(QStringLiteral("Notify"), args), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        // A failed call gives no id, so its key is dropped silently.
        if (!reply.isError())
            replied(reply.value(), key);
    });
}

void DesktopNotifier::replied(uint id, int key)
{
    // If a click on id 7 came first, replied(7, 3) finds 7 in earlyClicks_, removes it and emits
    // clicked(3) at once. The key stays stored for later clicks.
    keys_.insert(id, key);
    if (earlyClicks_.remove(id))
        emit clicked(key);
}

void DesktopNotifier::actionInvoked(uint id, const QString &action)
{
    if (action != actionDefault)
        return;
    // The service may tell the click before its reply to Notify has been read here.
    if (const auto key = keys_.constFind(id); key != keys_.cend())
        emit clicked(*key);
    else
        earlyClicks_.insert(id);
}

#else

class DesktopNotifier::Bus {};

DesktopNotifier::DesktopNotifier(QObject *parent) : QObject(parent) {}
DesktopNotifier::~DesktopNotifier() = default;
bool DesktopNotifier::available() const { return false; }
// Drops the notification, so no click ever follows.
void DesktopNotifier::show(const QString &, const QString &, int) {}
void DesktopNotifier::replied(uint, int) {}
void DesktopNotifier::actionInvoked(uint, const QString &) {}

#endif

} // namespace os

#ifdef VELM_DBUS
#include "Notify.moc"
#endif
