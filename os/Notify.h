#pragma once
// Desktop notifications through the freedesktop notification service on the session bus (D-Bus), where the
// system has one. Where it has none (Windows, a build without Qt DBus, no session bus) available() is false and
// the caller shows its message another way: the toolkit layer's notifier takes a tray icon there (ui/Notifier.h).

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

namespace os {

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject *parent = nullptr);
    ~DesktopNotifier() override;

    bool available() const;
    // Sends the notification, without waiting for the service: a service that is missing or fails shows
    // nothing. key comes back with clicked when the user clicks it.
    void show(const QString &summary, const QString &body, int key);

signals:
    void clicked(int key);

private:
    void replied(uint id, int key);
    void actionInvoked(uint id, const QString &action);

    class Bus;
    Bus *bus_ = nullptr;
    QHash<uint, int> keys_;  // the service's id of each notification shown, and its key
    QSet<uint> earlyClicks_; // clicks that came before the id was known
};

// Tests send the notifications to a bus of their own (its address) instead of the session's; empty for the
// session's again.
void SetNotifyBusForTests(const QString &address);

} // namespace os
