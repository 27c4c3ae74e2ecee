#include "USelect.h"
#include "DataFileRecords.h"
#include "UMain.h"
#include "USelectList.h"
#include "USelectSearch.h"
#include "UAlog.h"
#include "UInput.h"

#include "os/Convert.h"
#include "os/Errors.h"
#include "os/TextFile.h"

#include "ui/CheckBox.h"
#include "ui/Dialogs.h"
#include "ui/CheckListBox.h"
#include "ui/Fonts.h"
#include "ui/Label.h"
#include "ui/Timer.h"

#include <QSet>

TSelect_Form *Select_Form = nullptr;
std::vector<std::array<int, 3>> select_tbl(1);
int select_tbl_last = 0;

namespace {

QSet<QString> notCodePageSaid; // the data files said to be not in the code page during this run

} // namespace

void USelect_Reset()
{
    Select_Form = nullptr;
    select_tbl.assign(1, {0, 0, 0});
    select_tbl_last = 0;
    notCodePageSaid.clear();
}

TSelect_Form::TSelect_Form() : ui::Form(QStringLiteral("選択項目"), 393, 494)
{
    setFont(ui::DesignFont(QStringLiteral("Tahoma"), 11));

    Select_CB = new ui::CheckListBox(13, this);
    Select_CB->setGeometry(8, 8, 377, 441);
    Select_CB->setAccessibleName(QStringLiteral("選択項目"));
    only_cb = new ui::CheckBox(QStringLiteral("管理項目の更新のみ"), this);
    only_cb->setGeometry(8, 452, 129, 17);
    only_cb->setFont(ui::DesignFont(QStringLiteral("Meiryo UI"), 11));
    msg_lbl = new ui::HintLabel(QStringLiteral("Meiryo UI"), this);
    msg_lbl->setGeometry(8, 475, 377, 14);
    Timer1 = new ui::Timer(this);
    setTabOrder(Select_CB, only_cb);

    connect(this, &ui::Form::created, this, &TSelect_Form::FormCreate);
    connect(this, &ui::Form::mouseMoved, this, &TSelect_Form::FormMouseMove);
    connect(Select_CB, &ui::CheckListBox::clickCheck, this, &TSelect_Form::Select_CBClickCheck);
    connect(Select_CB, &ui::CheckListBox::mouseUp, this, &TSelect_Form::Select_CBMouseUp);
    connect(Select_CB, &ui::CheckListBox::keyUp, this, &TSelect_Form::Select_CBKeyUp);
    connect(only_cb, &ui::CheckBox::click, this, &TSelect_Form::only_cbClick);
    connect(Timer1, &ui::Timer::tick, this, &TSelect_Form::Timer1Timer);
}

void TSelect_Form::FormCreate()
{
    move(form_xy[select_xy][xa], form_xy[select_xy][ya]);
    Font_Set();
    show();
}

void TSelect_Form::Font_Set() { ui::SetFontName(Select_CB, Font_name); }

void TSelect_Form::FormMouseMove(const ui::MouseArgs &) { msg_lbl->clear(); }

void TSelect_Form::data_Get(const QString &file_1)
{
    if (!os::FileExists(file_1))
        return;
    const QByteArray bytes = records::ReadDataFile(file_1, kugiri_len); // the list is emptied only once the file is read
    sayIfNotCodePage(bytes, file_1);
    Select_Clear();
    std::vector<ListedRow> found;
    // The rows found before an error stay listed, each with its entry.
    try {
        records::NamingFile(file_1, bytes, [&] {
            ListRecords(bytes, kugiri_len, kensaku_tbl + 1, kensaku_tbl_last, And_flag, off_flag, found);
        });
    } catch (...) {
        showRows(found);
        throw;
    }
    showRows(found);
}

// A file that is not in the code page is listed as it reads, garbled; the user is told once in a run which
// file it is and that nothing is written into it (every writer refuses it).
void TSelect_Form::sayIfNotCodePage(QByteArrayView bytes, const QString &file_1)
{
    if (notCodePageSaid.contains(file_1))
        return;
    try {
        records::CheckCodePageText(bytes, file_1);
    } catch (const os::FileError &e) {
        notCodePageSaid.insert(file_1);
        ui::ShowMessage(e.message());
    }
}

void TSelect_Form::showRows(std::vector<ListedRow> &found)
{
    std::vector<ui::Row> rows;
    rows.reserve(found.size());
    select_tbl.reserve(select_tbl.size() + found.size());
    for (ListedRow &r : found) {
        select_tbl.push_back(r.entry);
        rows.push_back({std::move(r.text), r.checked});
    }
    select_tbl_last = static_cast<int>(select_tbl.size()) - 1;
    Select_CB->AddRows(std::move(rows));
}

int TSelect_Form::data_Search(const QString &file_1, const QStringList &words)
{
    std::vector<ListedRow> found;
    if (os::PathExists(file_1))
        SearchDataFile(file_1, kugiri_len, words, found);
    Select_Clear();
    showRows(found);
    return static_cast<int>(found.size());
}

void TSelect_Form::Select_Add(int Youken_1, int del_1, const QString &Youken_d)
{
    const QString text = RowText(Youken_d, del_1 != 0);
    if (Rep_No != 0 && Rep_ix >= 0 && Rep_ix < Select_CB->Count()) {
        select_tbl[Rep_ix + 1][0] = Youken_1;
        Select_CB->SetItem(Rep_ix, text);
        return;
    }
    // A new requirement, or a chosen one whose row the list no longer has (it was emptied since): a row
    // at the end, which becomes the chosen row.
    select_tbl.push_back({Youken_1, 0, Rep_No != 0 && del_1 != 0 ? 1 : 0});
    select_tbl_last = static_cast<int>(select_tbl.size()) - 1;
    Select_CB->Add(Rep_No != 0 ? text : Youken_d);
    Rep_No = Youken_1;
    Rep_ix = Select_CB->Count() - 1;
}

void TSelect_Form::Select_Clear()
{
    Select_CB->Clear();
    select_tbl.assign(1, {0, 0, 0});
    select_tbl_last = 0;
}

void TSelect_Form::Listing_Begin(Listing how)
{
    if (how == Listing::OneItem) {
        Select_CB->SetTextColor(Qt::blue);
        Select_Clear();
    } else {
        TagUpdate_End();
        Select_CB->SetTextColor(Qt::black);
    }
    Rep_No = 0;
    Rep_ix = 0;
}

void TSelect_Form::TagUpdate_End() { only_cb->setChecked(false); }

bool TSelect_Form::TagUpdating() const { return only_cb->isChecked(); }

void TSelect_Form::Select_CBClickCheck()
{
    const int r = Select_CB->ItemIndex();
    if (r < 0)
        return;
    if (eturan_flag) {
        // The archive is not written: the box goes back to what it showed.
        Alog->msglb_log(QStringLiteral("削除分閲覧中です!"));
        Select_CB->SetChecked(r, !Select_CB->Checked(r));
        return;
    }
    // A mark that could not be written is not shown either, nor one of a record that is gone.
    const bool checked = Select_CB->Checked(r);
    const int number = select_tbl[r + 1][0];
    records::Marks marks;
    try {
        marks = Input_Form->Data_checked(number, checked ? 1 : 0, 0);
    } catch (...) {
        Select_CB->SetChecked(r, !checked);
        throw;
    }
    if (!marks.found) {
        Select_CB->SetChecked(r, !checked);
        Alog->msglb_log(RecordGone(number));
    }
}

void TSelect_Form::chooseCurrentRow()
{
    Rep_ix = Select_CB->ItemIndex();
    Rep_No = select_tbl[Rep_ix + 1][0];
}

void TSelect_Form::Select_CBMouseUp(const ui::MouseArgs &)
{
    if (Select_CB->ItemIndex() < 0)
        return;
    chooseCurrentRow();
    if (only_cb->isChecked())
        only_update(Rep_No);
    else
        Input_Form->Data_Get(Rep_No);
}

void TSelect_Form::Select_CBKeyUp(int)
{
    if (Select_CB->ItemIndex() < 0)
        return;
    Alog->msglb_log(QStringLiteral("CB keyup"));
    chooseCurrentRow();
    Input_Form->Data_Get(Rep_No);
}

void TSelect_Form::only_update(int N)
{
    if (records::Retag(data_file, N, check_str, kugiri_len))
        Alog->msglb_log(QStringLiteral("要件番号:") + os::IntToStr(N) + QStringLiteral(" 管理項目変更"));
    else
        Alog->msglb_log(RecordGone(N));
}

void TSelect_Form::only_cbClick()
{
    if (!only_cb->isChecked())
        return; // the next tick stops the timer
    // The mode works on the file in use; one that cannot be read is reported now, and the timer is not
    // started.
    records::ReadDataFile(data_file, kugiri_len);
    Timer1->SetEnabled(true);
}

// Every tag change is written at once, straight into its record (only_update), so a tick has nothing to
// write: the timer runs from the window's creation and from each switch into the mode, and its first tick
// with the mode off stops it.
void TSelect_Form::Timer1Timer()
{
    if (!only_cb->isChecked())
        Timer1->SetEnabled(false);
}
