#pragma once

#include <QObject>
#include <QString>

class QSystemTrayIcon;
namespace os {
class DesktopNotifier;
}

namespace ui {

// A desktop notification with a click that comes back: the system's notification service where it has one
// (os/Notify.h), else a tray icon's message where there is a tray (Windows), else none (available() false).
class Notifier : public QObject {
    Q_OBJECT
public:
    explicit Notifier(QObject *parent = nullptr);

    bool available() const;
    void show(const QString &summary, const QString &body, int key);

signals:
    void clicked(int key);

private:
    void trayMessageClicked();

    os::DesktopNotifier *desktop_ = nullptr;
    QSystemTrayIcon *tray_ = nullptr;
    int trayKey_ = 0; // a tray shows one message at a time: the key of the last
};

} // namespace ui
