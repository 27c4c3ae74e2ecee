#pragma once
// Velm's units and how a request travels between them:
//
//   Velm       the entry point: the application, the data folder's lock, the four windows, the event loop.
//   VelmForms  above the windows: creates the four in their order, ties what concerns more than one (Ctrl+F,
//              Ctrl+Z and Ctrl+Y in any window, the font name, a second start asking for the windows), and ends
//              them with a reset of every unit, so that a new creation is a true start. FolderClaim: one Velm
//              per data folder.
//   UMain      (this unit) the main window: the management items (UMainItems: their rules; SettingsWatch: the
//              settings file watched for other writers) and the listings asked for by them (UMainListing.cpp),
//              its controls and hints (UMainLayout.cpp), undo, redo and the backups (UMainHistory.cpp), export,
//              print and import (UMainExport.cpp: Export, Import), the dated listing, the order and the start
//              at logon (UMainDates.cpp), and the variables all windows share (UMainState).
//   USelect    the selection window: the requirements of a listing, one row each, and the tag-update mode
//              (USelectList: the filter of a listing; USelectSearch: finding requirements by their words).
//   UInput     the input window: shows, stores, deletes and restores one requirement (UInputLayout.cpp: its
//              controls and hints).
//   Requirements  the one door of every requirement write: the counter of the numbers, the stores, the marks
//              and the re-tags, each a step of the history with its log line, and what the windows last saw of
//              each record; it tells the reminders of each write.
//   DataFile   the data files' rules under every window: how a file is read and its records walked, and
//              (DataFileRecords) the record operations; Dates: the due, repeat and reminder fields.
//   Reminders  the reminders of a run (RemindScan: which ones a data file holds), shown at their moments.
//   UAlog      the log window, plus the settings file (UAlogIni), message catalog and definition store.
//   History    the undo history: every save of the three files is a step, taken back by undo and redo;
//              Backup: the daily copies and their restore.
//   ClassU     the field splitter Tcsv, with which the main window reads and writes the window positions.
//
// The three window units call each other's operations, never each other's controls, and read and write the
// shared variables of UMainState. The calls between them:
//   main -> selection   Listing_Begin, then data_Get (Select_call), data_Search, data_Dated or data_Numbers (an
//                       import's); Select_Clear; TagUpdating; Relist (after an undo, a redo or a restore)
//   main -> input       Fields_Clear (one item listed), Fields_Disable (the archive browsed), Reshow (after an
//                       undo, a redo or a restore)
//   selection -> input  Data_Get (a row shows a requirement)
//   input -> selection  Select_Add (a store adds a row), TagUpdate_End (before a store)
//   input -> main       check_on_data (a requirement checks its items)
// and the reminders show a requirement in the input window (Data_Get) when its notification is clicked.
// A store, a delete or a restore from the input window, and a done tick or a re-tag from the selection window,
// go through Requirements; the archiving, an import, undo and redo write through their own units (DataFileRecords,
// Import, History), and each of them and a restore tell Requirements what they wrote (an import numbers its
// requirements through its counter too). Every window
// logs through Alog; the main window places the log window and, when it closes, reads every window's place. A
// listing travels main window (check marks -> search table, Listing_Begin) -> selection window (reads the data
// file, one row per match) -> input window (a clicked row is shown) -> main window (the shown requirement's items
// are checked).

#include "UMainItems.h"
#include "UMainState.h"

#include "ui/Form.h"

#include <QStringList>
#include <functional>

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
    ui::MenuItem *pop_undo;
    ui::MenuItem *pop_redo;
    ui::MenuItem *pop_restore;
    ui::MenuItem *pop_export;
    ui::MenuItem *pop_print;
    ui::MenuItem *pop_import;

    void FormCreate();
    void FormActivate();
    void FormClose();
    void FormMouseMove(const ui::MouseArgs &args);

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
    // Sets the face of this window's text controls (the item list and the name field) to Font_name, and their
    // size to Font_pixels(); an empty name leaves the designed faces.
    void Font_Set();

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
    // Undo and redo of the steps of the run (History.h), from the menu or by Ctrl+Z and Ctrl+Y (Ctrl+Shift+Z)
    // in any window; the backups of the files (Backup.h). UMainHistory.cpp.
    void pop_undoClick();
    void pop_redoClick();
    void pop_restoreClick();
    void FormUndoKey();
    void FormRedoKey();
    // The menu greys the commands that have nothing to do.
    void PopupMenu1Show();
    // Export, print and import (UMainExport.cpp): the requirements the selection list showed when the menu
    // was opened, or all of the data file in use, into a file of another program or onto paper, and
    // requirements from such a file into the data file.
    void pop_exportClick();
    void pop_printClick();
    void pop_importClick();
    // Keeps the listing shown as the menu opens, before the right click that opens it lists the item under
    // it: the export and print commands offer this listing (UMainExport.cpp).
    void keepListingForMenu();
    // The items as the settings file holds them, and what the listing shown asked for, in words.
    const Kanri_Items &Items() const;
    QString ListingQuery() const;
    // Lists the requirements an import stored, numbered first to last.
    void ListImported(int first, int last);

    // The tag line check_str and the search table from the check marks.
    void Check_tbl_Set();
    // Checks the items that the tag line d1 names, and only those; in the tag-update mode the checks stay.
    void check_on_data(const QString &d1);
    // Lists the requirements of the selected item.
    void kanri_disp1();
    // Rebuilds the selection list from data_file, in the listing that the selection window's Listing_Begin
    // started (no requirement is chosen).
    void Select_call();

    // Another writer changed the settings file: the item sections are read again when they differ from
    // the list shown.
    void kanri_watchChanged();
    // A second start on the same folder asked for this program's windows.
    void folderLockRaiseRequested();
    // Puts the log window at its place before it is first shown: the system shows a window where it stands, and
    // a log line at the start shows the log window before the main window is first active.
    void placeLog();
    // What the start found beside the files and left alone (a copy or a marker that is not Velm's), for the
    // log once the log window exists.
    QStringList startNotes;
    // Whether the item sections on disk are still the ones read; when they are not, the list is read
    // again (see reloadItems) and the command that asked is not applied.
    bool itemsUnchanged();

signals:
    // Font_name and Font_size were changed by the font command: every window sets its own controls to them
    // (Font_Set).
    void fontNameChanged();

private:
    // The folder of the three files, as the start found it (with its trailing separator).
    static const QString &execDir();
    void finishInterruptedWrites();
    void loadItems();
    // Shows the item sections read now, keeping the check marks and the selection of the items that remain,
    // and logs why (nothing when why is empty).
    void reloadItems(Kanri_Loaded now, const QString &why);
    // After an undo, a redo or a restore wrote the files: every window shows them as they are now.
    void showFilesAgain(const QStringList &written);
    void historyStep(bool back);
    void loadPositions();
    void savePositions();
    void listButton(bool andMode, bool hideDone);
    // Keeps and shows the items a command wrote: rows of new items are appended, the others keep their checks.
    void itemsWritten(Kanri_Items written);
    // The one filler of the item list's rows: those of the items from row from on (from 0: the list emptied
    // first; else appended), checked where checked says so of the item's number.
    void showItems(int from, const std::function<bool(int number)> &checked = {});
};

// Back to the state before the main window's creation: the shared variables and the unit's own.
void UMain_Reset();
void UMainListing_Reset();

// The character height in pixels of the text controls of every window: Font_size, or the designed height.
int Font_pixels();
