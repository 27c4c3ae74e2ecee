#include "USelect.h"
#include "UMain.h"

#include "ui/CheckBox.h"
#include "ui/CheckListBox.h"
#include "ui/Fonts.h"
#include "ui/Label.h"
#include "ui/Timer.h"

TSelect_Form *Select_Form = nullptr;

namespace {

Tcsv csv1;
QStringList Data_SL; // the tag-update mode's copy of the data file
bool upd_flag = false;

} // namespace

void USelect_Reset()
{
    Select_Form = nullptr;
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
    msg_lbl = new ui::Label(QStringLiteral(">Message"), this);
    msg_lbl->setGeometry(8, 475, 377, 14);
    msg_lbl->setFont(ui::DesignFont(QStringLiteral("Meiryo UI"), 11));
    msg_lbl->setStyleSheet(QStringLiteral("color: red"));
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
