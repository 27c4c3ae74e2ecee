#pragma once
// Selection window: the requirements of the data file in use that match the search the main window set.

#include "DataFileRecords.h"
#include "USelectList.h"

#include "ui/Form.h"

#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace ui {
class CheckBox;
class CheckListBox;
class HintLabel;
class Timer;
} // namespace ui

class TSelect_Form : public ui::Form {
    Q_OBJECT
public:
    TSelect_Form();

    ui::CheckListBox *Select_CB;
    ui::CheckBox *only_cb;
    ui::HintLabel *msg_lbl;
    ui::Timer *Timer1;

    // Rebuilds the list and select_tbl from the data file file_1 for the search the main window set (kensaku_tbl,
    // And_flag, off_flag).
    void data_Get(const QString &file_1);
    // The same for the items, and/or and hiding of done ones that rule gives.
    void listItems(const QString &file_1, const ListingRule &rule);
    // Lists the requirements of file_1 whose title or detail lines hold every word; gives their number.
    int data_Search(const QString &file_1, const QStringList &words);
    // Lists the requirements of file_1 that belong in the dated listing (期限一覧), by due; gives their number.
    int data_Dated(const QString &file_1);
    // Lists the requirements of file_1 numbered first to last (those an import stored); gives their number.
    int data_Numbers(const QString &file_1, int first, int last);
    // After the input window stored, deleted or restored requirement Youken_1: updates the chosen row
    // (Rep_No set) or appends a row for the new requirement (Rep_No 0).
    void Select_Add(int Youken_1, int del_1, const QString &Youken_d);
    // Empties the list together with select_tbl.
    void Select_Clear();
    // Lists again as the last listing did (the same search, the same file), once an undo or a restore has
    // changed that file; the chosen requirement stays chosen when it is still listed.
    void Relist(const QStringList &changed);

    // How the main window asked for a listing. The colour of the rows tells the user: black for the check
    // marks and for a search, blue for one item.
    enum class Listing { ByMarks, ByWords, OneItem };
    // Begins a listing before its rows are read: no requirement is chosen any more (Rep_No, Rep_ix 0) and
    // the rows take the colour of how. A listing by the marks or by words also ends the tag-update mode; one
    // item is listed in that mode too (by a key in the item list), and its list is emptied at once.
    void Listing_Begin(Listing how);
    // Ends the tag-update mode: only_cb is unchecked, and the timer stops at its next tick.
    void TagUpdate_End();
    bool TagUpdating() const;
    // Sets the face of the list to Font_name; an empty name leaves the designed font.
    void Font_Set();

    // Tag-update mode: gives requirement N the tag line check_str in the data file in use.
    void only_update(int N);

    void FormCreate();
    void FormMouseMove(const ui::MouseArgs &args);
    void Select_CBClickCheck();
    void Select_CBMouseUp(const ui::MouseArgs &args);
    void Select_CBKeyUp(int key);
    void only_cbClick();
    void Timer1Timer();

private:
    void addStored(const QByteArray &record);
    void chooseCurrentRow();
    // Appends the rows with their entries.
    void showRows(std::vector<ListedRow> &found);
    void sayIfNotCodePage(records::DataFile &file);
};

extern TSelect_Form *Select_Form;

// Row table: entry r+1 describes row r of Select_CB (requirement number, done mark, deleted mark);
// entry 0 is not used. It grows with the list: there is no limit on the rows.
extern std::vector<std::array<int, 3>> select_tbl;
extern int select_tbl_last;

void USelect_Reset();

// Logs, once in a run for each requirement of the data file in use, that its date fields named in bad do not
// read and that it is taken as undated (or without them) and left as it is.
void SayBadDates(int No_1, const QString &bad);
