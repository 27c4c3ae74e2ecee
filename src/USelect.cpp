#include "USelect.h"
#include "UInputRecords.h"
#include "UMain.h"
#include "USelectList.h"

#include "os/TextFile.h"

#include "ui/CheckBox.h"
#include "ui/CheckListBox.h"
#include "ui/Fonts.h"
#include "ui/Label.h"
#include "ui/Timer.h"

TSelect_Form *Select_Form = nullptr;
std::vector<std::array<int, 3>> select_tbl(1);
int select_tbl_last = 0;

namespace {

Tcsv csv1;
QStringList Data_SL; // the tag-update mode's copy of the data file
bool upd_flag = false;

} // namespace

void USelect_Reset()
{
    Select_Form = nullptr;
    select_tbl.assign(1, {0, 0, 0});
    select_tbl_last = 0;
    csv1 = Tcsv();
    Data_SL.clear();
    upd_flag = false;
}

TSelect_Form::TSelect_Form() : ui::Form(QStringLiteral("選択項目"), 393, 494)
{
    setFont(ui::DesignFont(QStringLiteral("Tahoma"), 11));

    Select_CB = new ui::CheckListBox(13, this);
    Select_CB->setGeometry(8, 8, 377, 441);
    only_cb = new ui::CheckBox(QStringLiteral("管理項目の更新のみ"), this);
    only_cb->setGeometry(8, 452, 129, 17);
    only_cb->setFont(ui::DesignFont(QStringLiteral("Meiryo UI"), 11));
    msg_lbl = new ui::HintLabel(QStringLiteral("Meiryo UI"), this);
    msg_lbl->setGeometry(8, 475, 377, 14);
    Timer1 = new ui::Timer(this);
    setTabOrder(Select_CB, only_cb);

    connect(this, &ui::Form::created, this, &TSelect_Form::FormCreate);
    connect(this, &ui::Form::mouseMoved, this, &TSelect_Form::FormMouseMove);
}

void TSelect_Form::FormCreate()
{
    csv1 = Tcsv();
    move(form_xy[select_xy][xa], form_xy[select_xy][ya]);
    if (!Font_name.isEmpty())
        ui::SetFontName(Select_CB, Font_name);
    show();
    Data_SL.clear();
}

void TSelect_Form::FormMouseMove(const ui::MouseArgs &) { msg_lbl->clear(); }

void TSelect_Form::data_Get(const QString &file_1)
{
    if (!os::FileExists(file_1))
        return;
    const QByteArray bytes = records::ReadDataFile(file_1); // the list is emptied only once the file is read
    Select_Clear();
    std::vector<ListedRow> found;
    // The rows found before an error stay listed, each with its entry.
    auto show = [&] {
        std::vector<ui::Row> rows;
        rows.reserve(found.size());
        select_tbl.reserve(found.size() + 1);
        for (ListedRow &r : found) {
            select_tbl.push_back(r.entry);
            rows.push_back({std::move(r.text), r.checked});
        }
        select_tbl_last = static_cast<int>(select_tbl.size()) - 1;
        Select_CB->AddRows(std::move(rows));
    };
    try {
        ListRecords(bytes, kugiri_len, kensaku_tbl + 1, kensaku_tbl_last, And_flag, off_flag, found);
    } catch (...) {
        show();
        throw;
    }
    show();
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
