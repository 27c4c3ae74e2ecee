#pragma once

#include "ui/PopupMenu.h"

#include <QMenu>

namespace ui {

// A submenu whose commands are choices that show a check mark: one of a group (the others lose theirs), or
// one alone that the user turns on and off. Each still reports its click as a menu command.
class ChoiceMenu : public QMenu {
    Q_OBJECT
public:
    ChoiceMenu(const QString &caption, QMenu *parent);

    // A choice of the one group: choosing it checks it alone.
    MenuItem *AddChoice(const QString &caption);
    // A choice of its own, turned on and off, after a separator line.
    MenuItem *AddToggle(const QString &caption);
};

// A command of a menu that shows a check mark, turned on and off by the user.
MenuItem *AddToggle(QMenu *menu, const QString &caption);

} // namespace ui
