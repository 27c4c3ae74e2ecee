#pragma once
// Velm's units and how a request travels between them:
//
//   UMain   (this unit) the main window with the management items, and the state all windows share.
//   USelect the selection window: the requirements that match the checked items.
//   UInput  the input window: shows, stores, deletes and restores one requirement.
//   UAlog   the log window, plus the settings-file operations, message catalog and definition store.
//   DataFile  the data files' rules under every window: how a file is read and its records walked, and
//           (DataFileRecords) the record operations the windows call.
//   ClassU  the field splitter of the window positions.
//   UMainLock  one Velm per data folder; UMainWatch  the files watched for other writers' changes.
//
// The windows are not layered: each calls the others' operations and sets their controls directly, and
// all of them read and write the shared variables below. A listing travels main window (check marks ->
// search table) -> selection window (reads the data file, one row per match) -> input window (a clicked
// row is shown) -> main window (the shown requirement's items are checked).

#include "ClassU.h"
#include "UMainItems.h"
#include "UMainState.h"

#include "ui/Form.h"

#include <QStringList>

namespace ui {
class Button;
class CheckListBox;
class Edit;
class FontDialog;
class HintLabel;
class Label;
class MenuItem;
class PopupMenu;
} // namespace ui

class TMain_Form : public ui::Form {
    Q_OBJECT
public:
    TMain_Form();
    ~TMain_Form() override;

    ui::Label *Label1;
    ui::Button *Or_Select_btn;
    ui::Button *And_Select_btn;
    ui::CheckListBox *kanri_CB;
    ui::Edit *kanri_in;
    ui::Button *kanri_btn;
    ui::Button *del_btn;
    ui::Button *Ido_btn;
    ui::HintLabel *msg_lbl;
    ui::FontDialog *FontDialog1;
    ui::PopupMenu *PopupMenu1;
    ui::MenuItem *pop_Font;
    ui::MenuItem *pop_check_off;
    ui::MenuItem *pop_del_check;
    ui::MenuItem *pop_del_show;
    ui::MenuItem *pop_search;

    void FormCreate();
    void FormActivate();
    void FormClose();
    void FormMouseMove(const ui::MouseArgs &args);
    void FormMouseUp(const ui::MouseArgs &args);

    void kanri_btnMouseDown(const ui::MouseArgs &args);
    void del_btnMouseDown(const ui::MouseArgs &args);
    void Or_Select_btnMouseDown(const ui::MouseArgs &args);
    void And_Select_btnMouseDown(const ui::MouseArgs &args);
    void kanri_CBMouseDown(const ui::MouseArgs &args);

    void kanri_btnMouseMove(const ui::MouseArgs &args);
    void del_btnMouseMove(const ui::MouseArgs &args);
    void Ido_btnMouseMove(const ui::MouseArgs &args);
    void kanri_CBMouseMove(const ui::MouseArgs &args);
    void Or_Select_btnMouseMove(const ui::MouseArgs &args);
    void And_Select_btnMouseMove(const ui::MouseArgs &args);

    // Item commands.
    void kanri_btnMouseUp(const ui::MouseArgs &args);
    void del_btnMouseUp(const ui::MouseArgs &args);
    void Ido_btnMouseUp(const ui::MouseArgs &args);
    void pop_FontClick();

    // Listing and the management list's reactions.
    void Or_Select_btnMouseUp(const ui::MouseArgs &args);
    void And_Select_btnMouseUp(const ui::MouseArgs &args);
    void kanri_CBClickCheck();
    void kanri_CBMouseUp(const ui::MouseArgs &args);
    void kanri_CBKeyUp(int key);
    void kanri_CBMenuKey(const QPoint &globalPos);
    void pop_check_offClick();
    void pop_del_checkClick();
    void pop_del_showClick();
    // Finding requirements by their words: the menu's "検索..." and Ctrl+F in any of the four windows.
    void pop_searchClick();
    void FormFindKey();

    // The tag line check_str and the search table from the check marks.
    void Check_tbl_Set();
    // Checks the items that the tag line d1 names, and only those.
    void check_on_data(const QString &d1);
    // Lists the requirements of the selected item.
    void kanri_disp1();
    // Rebuilds the selection list from data_file; no requirement is chosen afterwards.
    void Select_call();

    // Another writer changed the settings file: the item sections are read again when they differ from
    // the list shown.
    void kanri_watchChanged();
    // A second start on the same folder asked for this program's windows.
    void folderLockRaiseRequested();
    // Whether the item sections on disk are still the ones read; when they are not, the list is read
    // again (see reloadItems) and the command that asked is not applied.
    bool itemsUnchanged();

private:
    void loadItems();
    // Shows the item sections read now, keeping the check marks and the selection of the items that remain,
    // and logs why.
    void reloadItems(Kanri_Loaded now, const QString &why);
    void loadPositions();
    void savePositions();
    void listButton(bool andMode);
};

// Creates the four windows in their order over the folder of the files (the executable's folder);
// DestroyAllForms closes them and resets every unit's state, so that the next creation is a true start.
void CreateAllForms();
void DestroyAllForms();

// Takes the lock of the data folder for this process, before any window is created. A folder in use by
// another Velm, or a lock that cannot be made, is told to the user (a second start also brings the running
// one to the front): false then, and the program ends.
bool ClaimDataFolder();
