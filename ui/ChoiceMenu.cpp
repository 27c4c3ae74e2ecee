/*
 * Builds checkable menu commands, exclusive ones through an action group, and hands each back
 * wrapped in a MenuItem.
 */
#include "ui/ChoiceMenu.h"

#include <QActionGroup>

namespace ui {

ChoiceMenu::ChoiceMenu(const QString &caption, QMenu *parent) : QMenu(caption, parent)
{
    parent->addMenu(this);
    // No member keeps it: AddChoice finds it by type, so it must stay the menu's only group.
    new QActionGroup(this);
}

MenuItem *ChoiceMenu::AddChoice(const QString &caption)
{
    QAction *action = addAction(caption);
    action->setCheckable(true);
    findChild<QActionGroup *>()->addAction(action);
    return new MenuItem(action, this);
}

MenuItem *ChoiceMenu::AddToggle(const QString &caption)
{
    addSeparator();
    return ui::AddToggle(this, caption);
}

MenuItem *AddToggle(QMenu *menu, const QString &caption)
{
    QAction *action = menu->addAction(caption);
    action->setCheckable(true);
    return new MenuItem(action, menu);
}

} // namespace ui
