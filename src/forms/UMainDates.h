#pragma once
// The main window's menu commands of the due dates (UMainDates.cpp): 期限一覧 (the dated listing), 並べ替え (the
// order of every listing, kept in Velm's own settings file Velm.ini beside the three files, never in Kanri1)
// and ログオン時に起動 (the entry that starts Velm when the user logs on, os/Autostart.h: reminders need Velm
// running). They follow 読み込み... in the item list's menu.

#include <QString>

class TMain_Form;
namespace ui {
class PopupMenu;
}

// Adds the commands to the menu and connects them; the order is read from Velm.ini once the main window has
// set the folder of the files.
void UMainDates_Create(TMain_Form *form, ui::PopupMenu *menu);

// Velm's own settings file beside the three: Velm.ini, private to the user.
QString VelmIni_Path();

void pop_dueListClick();
void pop_sortClick();
void pop_autostartClick();
