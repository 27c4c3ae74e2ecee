/*
 * Turns a triggered menu action into a click() signal emitted through Dispatch; the menu is parent
 * to the items it hands out.
 */
#include "ui/PopupMenu.h"
#include "ui/Dispatch.h"

namespace ui {

MenuItem::MenuItem(QAction *action, QObject *parent) : QObject(parent), action_(action)
{
    connect(action, &QAction::triggered, this, [this] { Dispatch([this] { emit click(); }); });
}

PopupMenu::PopupMenu(QWidget *parent) : QMenu(parent) {}

MenuItem *PopupMenu::AddItem(const QString &caption) { return new MenuItem(addAction(caption), this); }

} // namespace ui
