/*
 * Sends a message through the desktop service or, failing that, a tray icon; a click on either
 * comes out as clicked() with the message's key.
 */
#include "Notifier.h"

#include "os/Notify.h"

#include <QApplication>
#include <QIcon>
#include <QSystemTrayIcon>

namespace ui {

Notifier::Notifier(QObject *parent) : QObject(parent), desktop_(new os::DesktopNotifier(this))
{
    connect(desktop_, &os::DesktopNotifier::clicked, this, &Notifier::clicked);
    // On this return tray_ stays null, which available() and show() test for.
    if (desktop_->available() || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    tray_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
    tray_->setToolTip(QStringLiteral("Velm"));
    connect(tray_, &QSystemTrayIcon::messageClicked, this, &Notifier::trayMessageClicked);
}

bool Notifier::available() const { return desktop_->available() || tray_; }

void Notifier::show(const QString &summary, const QString &body, int key)
{
    if (desktop_->available())
        return desktop_->show(summary, body, key);
    if (!tray_)
        return;
    // The icon stands in the tray while it has messages to show.
    trayKey_ = key;
    tray_->show();
    tray_->showMessage(summary, body, QSystemTrayIcon::Information);
}

// The tray's click signal carries no key, so the one stored by the latest show() is sent.
void Notifier::trayMessageClicked() { emit clicked(trayKey_); }

} // namespace ui
