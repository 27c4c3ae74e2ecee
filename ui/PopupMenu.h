#pragma once

#include <QMenu>

namespace ui {

// One command of a popup menu.
class MenuItem : public QObject {
    Q_OBJECT
public:
    MenuItem(QAction *action, QObject *parent);
    QAction *action() const { return action_; }

signals:
    void click();

private:
    QAction *action_;
};

// A popup menu opened by the program at a screen point. The chosen command runs as its own event,
// after the handler that opened the menu.
class PopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit PopupMenu(QWidget *parent);

    MenuItem *AddItem(const QString &caption);
    void Popup(const QPoint &screenPoint) { popup(screenPoint); }
};

} // namespace ui
